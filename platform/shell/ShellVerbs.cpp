#include "platform/shell/ShellVerbs.h"

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/files/Trash.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShPropertiesDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <ftw.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kGnomeFormat[] = "x-special/gnome-copied-files";
const char kKdeCutFormat[] = "application/x-kde-cutselection";

fs::path toFs(const QString& p)
{
    return fs::path(EncodeFileName(p).toStdString());
}

bool lexists(const QString& p)
{
    struct stat st;
    return ::lstat(EncodeFileName(p).constData(), &st) == 0;
}

bool isRealDir(const QString& p)
{
    struct stat st;
    return ::lstat(EncodeFileName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Whether the folder `inner` is the folder `outer` or lies inside it, on the
// disk and not in the spelling: links and ".." in either path count as what
// they lead to. Each real ancestor of `inner` is compared by device and inode.
bool isInside(const QString& inner, const QString& outer)
{
    struct stat o;
    if (::stat(EncodeFileName(outer).constData(), &o) != 0)
        return false;
    char* real = ::realpath(EncodeFileName(inner).constData(), nullptr);
    if (!real)
        return false;
    QByteArray path(real);
    ::free(real);
    for (;;) {
        struct stat a;
        if (::stat(path.constData(), &a) == 0 && a.st_dev == o.st_dev && a.st_ino == o.st_ino)
            return true;
        if (path == "/")
            return false;
        const qsizetype slash = path.lastIndexOf('/');
        path.truncate(slash > 0 ? slash : 1);
    }
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + DisplayFileName(QFileInfo(path).fileName()) + QLatin1Char('"');
}

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// How many of the items not copied a message names; the rest are counted.
constexpr int kNamedInMessage = 20;

// The first lines of a long list, then how many more there are.
QStringList boundedLines(const QStringList& lines)
{
    if (lines.size() <= kNamedInMessage)
        return lines;
    QStringList out = lines.mid(0, kNamedInMessage - 1);
    out << QStringLiteral("... and %L1 more.").arg(lines.size() - kNamedInMessage + 1);
    return out;
}

qint64 treeSize(const QString& path, qint64* files, qint64* folders, OperationProgress* progress);

// One copy or move run: its answers to "replace?" and to failures, what it
// could not do, and its progress.
class Transfer {
public:
    Transfer(QWidget* parent, bool move)
        : m_parent(parent)
        , m_move(move)
        , m_progress(parent, move ? QStringLiteral("Move") : QStringLiteral("Copy"),
              move ? QStringLiteral("Moving...") : QStringLiteral("Copying..."))
    {
    }

    VerbResult run(const QStringList& sources, const QString& destFolder, QStringList* created);

private:
    enum class Answer { Replace, Skip, Cancel };
    Answer askReplace(const QString& dest);
    bool copyTree(const QString& src, const QString& dest);
    bool copyFile(const QString& src, const QString& dest, const struct stat& st, bool replace);
    bool tick(qint64 bytes);
    bool fail(const QString& text);
    QString report(const QStringList& sources, qsizetype stoppedAt) const;
    QString title() const { return m_move ? QStringLiteral("Move") : QStringLiteral("Copy"); }

    QPointer<QWidget> m_parent;
    bool m_move;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    bool m_cancelled = false;
    bool m_goOnAll = false; // "Yes to All" after a failure: the rest go on without asking
    bool m_stopped = false; // the user stopped the run after a failure
    bool m_skipped = false; // an item was kept by a "No": its source must stay
    QStringList m_failures; // every item not copied, with why
    QStringList m_partial; // folders whose copy the stop left unfinished
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_totalItems = 0; // files and folders: progress when the bytes are few
    qint64 m_itemsDone = 0;
    OperationProgress m_progress;
};

Transfer::Answer Transfer::askReplace(const QString& dest)
{
    if (m_replaceAll)
        return Answer::Replace;
    if (m_skipAll) {
        m_skipped = true;
        return Answer::Skip;
    }
    const auto b = Prompts::instance().messageBox(m_parent, QMessageBox::Question, title(),
        QStringLiteral("The folder already holds an item named %1.\n\nDo you want to replace it?")
            .arg(quoted(dest)),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll
            | QMessageBox::Cancel,
        QMessageBox::No);
    switch (b) {
    case QMessageBox::YesToAll:
        m_replaceAll = true;
        return Answer::Replace;
    case QMessageBox::Yes:
        return Answer::Replace;
    case QMessageBox::NoToAll:
        m_skipAll = true;
        m_skipped = true;
        return Answer::Skip;
    case QMessageBox::No:
        m_skipped = true;
        return Answer::Skip;
    default:
        m_cancelled = true;
        return Answer::Cancel;
    }
}

// An item that is not copied is named, and the user decides whether the
// others still go; the end of the run names every such item again.
bool Transfer::fail(const QString& text)
{
    m_failures << text;
    if (m_goOnAll || m_cancelled || m_itemsDone >= m_totalItems)
        return false;
    const auto b = Prompts::instance().messageBox(m_parent, QMessageBox::Warning, title(),
        text + QStringLiteral("\n\nGo on with the other items?"),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::Cancel, QMessageBox::Yes);
    if (b == QMessageBox::YesToAll) {
        m_goOnAll = true;
    } else if (b != QMessageBox::Yes) {
        m_stopped = true;
        m_cancelled = true;
    }
    return false;
}

bool Transfer::tick(qint64 bytes)
{
    m_done += bytes;
    // Each block written lets the events run; between small files the time decides.
    const bool on = m_total > 0 ? m_progress.step(m_done, m_total, bytes > 0)
                                : m_progress.step(m_itemsDone, m_totalItems);
    if (!on)
        m_cancelled = true;
    return !m_cancelled;
}

bool Transfer::copyFile(
    const QString& src, const QString& dest, const struct stat& st, bool replace)
{
    const int in = ::open(EncodeFileName(src).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return fail(QStringLiteral("%1 cannot be read: %2").arg(quoted(src), errnoText()));
    // Write beside the target and rename over it at the end, so a failed or
    // cancelled copy never leaves a broken file where a good one was. The part
    // file is new (never a planted link or file), private to what the source
    // allows from the start, and has a short name that fits beside any target.
    const QString folder = QFileInfo(dest).path();
    QString part;
    int out = -1;
    for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
        part = joinPath(folder,
            QStringLiteral(".corvane-part-")
                + QString::number(QRandomGenerator::global()->generate64(), 36));
        out = ::open(EncodeFileName(part).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const QString why = errnoText();
        ::close(in);
        return fail(QStringLiteral("%1 cannot be written: %2").arg(quoted(dest), why));
    }
    const QByteArray nativePart = EncodeFileName(part);
    auto abandon = [&](const QString& text) {
        ::close(in);
        ::close(out);
        ::unlink(nativePart.constData());
        return text.isEmpty() ? false : fail(text);
    };
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(QStringLiteral("%1 cannot be read: %2").arg(quoted(src), errnoText()));
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return abandon(
                    QStringLiteral("%1 cannot be written: %2").arg(quoted(dest), errnoText()));
            done += w;
        }
        if (!tick(n))
            return abandon(QString());
    }
    ::fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = { st.st_atim, st.st_mtim };
    ::futimens(out, times);
    if (::close(out) != 0) {
        const QString why = errnoText();
        ::close(in);
        ::unlink(nativePart.constData());
        return fail(QStringLiteral("%1 cannot be written: %2").arg(quoted(dest), why));
    }
    ::close(in);
    // Replace only what the user agreed to replace; anything that turned up
    // under the name in the meantime stays.
    const int err = replace
        ? (::rename(nativePart.constData(), EncodeFileName(dest).constData()) == 0 ? 0 : errno)
        : RenameNoReplace(part, dest);
    if (err != 0) {
        ::unlink(nativePart.constData());
        return fail(QStringLiteral("%1 cannot be written: %2")
                        .arg(quoted(dest), QString::fromLocal8Bit(strerror(err))));
    }
    return true;
}

// Copies src to dest (dest may exist: a folder is merged, anything else is
// replaced after asking). Symlinks are copied as links, never followed.
bool Transfer::copyTree(const QString& src, const QString& dest)
{
    // Many small files are long work too: the progress may show (and be
    // cancelled) between any two of them.
    ++m_itemsDone;
    if (!tick(0))
        return false;
    struct stat st;
    if (::lstat(EncodeFileName(src).constData(), &st) != 0)
        return fail(QStringLiteral("%1 no longer exists.").arg(quoted(src)));
    const bool destExists = lexists(dest);
    if (S_ISDIR(st.st_mode)) {
        if (destExists && !isRealDir(dest)) {
            const Answer a = askReplace(dest);
            if (a != Answer::Replace)
                return a == Answer::Skip;
            std::error_code ec;
            fs::remove(toFs(dest), ec);
            if (ec)
                return fail(QStringLiteral("%1 cannot be replaced.").arg(quoted(dest)));
        }
        // Private while it fills; it takes the source's mode at the end.
        if (!isRealDir(dest) && ::mkdir(EncodeFileName(dest).constData(), 0700) != 0)
            return fail(QStringLiteral("The folder %1 cannot be created: %2")
                            .arg(quoted(dest), errnoText()));
        int readError = 0;
        QStringList names = FolderNames(src, {}, &readError);
        std::sort(names.begin(), names.end());
        bool ok = true;
        if (readError != 0) {
            // What a folder holds cannot be named when it cannot be read: the
            // folder is named for it.
            ok = fail((names.isEmpty() ? QStringLiteral("The content of %1 cannot be read: %2; "
                                                        "its copy is empty.")
                                       : QStringLiteral("The content of %1 cannot be read "
                                                        "whole: %2"))
                          .arg(quoted(src), QString::fromLocal8Bit(strerror(readError))));
        }
        const bool stoppedAtItsContent = m_stopped;
        for (const QString& name : names) {
            if (m_cancelled)
                break;
            if (!copyTree(joinPath(src, name), joinPath(dest, name)))
                ok = false;
        }
        ::chmod(EncodeFileName(dest).constData(), st.st_mode & 07777);
        if (m_stopped && !stoppedAtItsContent)
            m_partial.prepend(quoted(src));
        return ok && !m_cancelled;
    }
    if (destExists) {
        if (isRealDir(dest)) {
            // A folder is never replaced by a file.
            return fail(
                QStringLiteral("%1 cannot replace the folder of the same name.").arg(quoted(src)));
        }
        const Answer a = askReplace(dest);
        if (a != Answer::Replace)
            return a == Answer::Skip;
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(toFs(src), ec);
        if (ec)
            return fail(QStringLiteral("%1 cannot be read.").arg(quoted(src)));
        if (destExists)
            fs::remove(toFs(dest), ec);
        fs::create_symlink(target, toFs(dest), ec);
        if (ec)
            return fail(QStringLiteral("%1 cannot be created.").arg(quoted(dest)));
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("%1 is not a regular file and is not copied.").arg(quoted(src)));
    return copyFile(src, dest, st, destExists);
}

// What the user is told at the end: every item not copied, and when the
// user stopped the run, what it left undone.
QString Transfer::report(const QStringList& sources, qsizetype stoppedAt) const
{
    QStringList lines;
    const QString done = m_move ? QStringLiteral("moved") : QStringLiteral("copied");
    if (m_stopped)
        lines << QStringLiteral("The %1 stopped.")
                     .arg(m_move ? QStringLiteral("move") : QStringLiteral("copy"));
    if (!m_failures.isEmpty()) {
        lines << (m_failures.size() == 1
                ? QStringLiteral("This item was not %1:").arg(done)
                : QStringLiteral("These %L1 items were not %2:").arg(m_failures.size()).arg(done));
        lines << boundedLines(m_failures);
    }
    if (m_stopped) {
        for (const QString& folder : m_partial)
            lines << QStringLiteral("%1 was %2 only in part.").arg(folder, done);
        QStringList left;
        for (qsizetype i = stoppedAt + 1; i < sources.size(); ++i)
            left << quoted(sources.at(i));
        if (!left.isEmpty()) {
            lines << QStringLiteral("Not %1, as it stopped before them:").arg(done);
            lines << boundedLines(left);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

VerbResult Transfer::run(
    const QStringList& sources, const QString& destFolder, QStringList* created)
{
    const QString folder = QDir::cleanPath(destFolder);
    if (!isRealDir(folder))
        return VerbResult::Failed(QStringLiteral("The folder \"%1\" does not exist.").arg(folder));
    QList<qint64> itemsOf; // what each source counts for in m_totalItems
    for (const QString& s : sources) {
        qint64 files = 0, folders = 0;
        m_total += treeSize(s, &files, &folders, &m_progress);
        itemsOf << files + folders + (isRealDir(s) ? 1 : 0);
        m_totalItems += itemsOf.last();
        if (m_progress.cancelled())
            return VerbResult::Cancelled();
    }
    m_progress.setShowAtOnce(m_total >= ShellVerbs::kProgressBytes);

    qsizetype at = 0;
    for (; at < sources.size() && !m_cancelled; ++at) {
        const QString src = QDir::cleanPath(sources.at(at));
        // An item passed over as a whole is done with, for the progress and
        // for knowing whether any work is left after a failure.
        const qint64 itemsEnd = m_itemsDone + itemsOf.at(at);
        const auto passOver = [&] { m_itemsDone = std::max(m_itemsDone, itemsEnd); };
        if (!lexists(src)) {
            passOver();
            fail(QStringLiteral("%1 no longer exists.").arg(quoted(src)));
            continue;
        }
        const QString name = QFileInfo(src).fileName();
        QString dest = joinPath(folder, name);
        const bool samePlace = QDir::cleanPath(QFileInfo(src).absolutePath()) == folder;
        if (samePlace) {
            if (m_move)
                continue; // moving onto itself changes nothing
            dest = ShellVerbs::CopyName(folder, name);
        }
        if (isRealDir(src) && isInside(folder, src)) {
            passOver();
            fail(
                QStringLiteral("%1 cannot be %2 into itself.")
                    .arg(quoted(src), m_move ? QStringLiteral("moved") : QStringLiteral("copied")));
            continue;
        }
        bool done = false;
        if (m_move && !lexists(dest)) {
            // Same file system: a rename. Elsewhere the copy below, then the source goes.
            const int err = RenameNoReplace(src, dest);
            if (err == 0) {
                done = true;
                passOver();
            } else if (err != EXDEV) {
                passOver();
                fail(QStringLiteral("%1 cannot be moved: %2")
                         .arg(quoted(src), QString::fromLocal8Bit(strerror(err))));
                continue;
            }
        }
        if (!done) {
            const qsizetype failuresBefore = m_failures.size();
            m_skipped = false;
            const bool copied = copyTree(src, dest);
            passOver();
            if (m_cancelled)
                break;
            if (!copied)
                continue;
            if (m_move && m_failures.size() == failuresBefore && !m_skipped) {
                // Only a complete copy lets the source go.
                std::error_code ec;
                fs::remove_all(toFs(src), ec);
                if (ec)
                    fail(QStringLiteral("%1 was copied but cannot be removed.").arg(quoted(src)));
            }
            done = lexists(dest) && !(m_skipped && !isRealDir(src));
        }
        if (done && created)
            *created << dest;
    }
    m_progress.finish();
    // A stop comes after a failure: what was not done is told.
    if (m_stopped || !m_failures.isEmpty())
        return VerbResult::Failed(report(sources, at));
    if (m_cancelled)
        return VerbResult::Cancelled();
    return VerbResult::Done();
}

// nftw has no context argument; one walk runs at a time on our one thread
// (a walk started while another yields keeps the outer one's totals aside).
struct WalkTotals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    OperationProgress* progress = nullptr;
};
WalkTotals* gWalk = nullptr;

int walkEntry(const char*, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_F || type == FTW_SL || type == FTW_SLN) {
        ++gWalk->files;
        if (type == FTW_F)
            gWalk->bytes += qint64(st->st_size);
    } else if (type == FTW_D || type == FTW_DNR) {
        ++gWalk->folders;
    }
    if (gWalk->progress) {
        WalkTotals* mine = gWalk;
        const bool on = mine->progress->yield();
        gWalk = mine;
        if (!on)
            return 1; // cancelled: the walk stops
    }
    return 0;
}

qint64 treeSize(const QString& path, qint64* files, qint64* folders, OperationProgress* progress)
{
    struct stat st;
    const QByteArray native = EncodeFileName(path);
    if (::lstat(native.constData(), &st) != 0)
        return 0;
    WalkTotals totals;
    totals.progress = progress;
    if (!S_ISDIR(st.st_mode)) {
        totals.files = 1;
        totals.bytes = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    } else {
        WalkTotals* outer = gWalk;
        gWalk = &totals;
        ::nftw(native.constData(), walkEntry, 32, FTW_PHYS | FTW_MOUNT);
        gWalk = outer;
        --totals.folders; // the folder itself
    }
    if (files)
        *files = totals.files;
    if (folders)
        *folders = totals.folders;
    return totals.bytes;
}

// Removes an item for good, a folder with everything in it, by names
// relative to open folders so that no link is ever followed. Pending events
// run between items. 0, or the errno of the first step that failed
// (ECANCELED when the user stopped it).
int removeItemAt(int dirFd, const QByteArray& name, OperationProgress& progress)
{
    if (!progress.yield())
        return ECANCELED;
    if (::unlinkat(dirFd, name.constData(), 0) == 0)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return errno;
    const int fd
        = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOTDIR ? EPERM : errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    // The names first: removing while reading could skip some.
    QList<QByteArray> names;
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (!de) {
            err = errno;
            break;
        }
        const char* n = de->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names << QByteArray(n);
    }
    for (const QByteArray& n : std::as_const(names)) {
        if (err != 0)
            break;
        err = removeItemAt(::dirfd(dir), n, progress);
    }
    ::closedir(dir);
    if (err != 0)
        return err;
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removeForGood(const QString& path, OperationProgress& progress)
{
    const QByteArray native = EncodeFileName(QDir::cleanPath(path));
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0 || slash + 1 >= native.size())
        return EINVAL;
    const QByteArray folder = slash == 0 ? QByteArray("/") : native.left(slash);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;
    const int err = removeItemAt(dirFd, native.mid(slash + 1), progress);
    ::close(dirFd);
    return err;
}

} // namespace

qint64 ShellVerbs::TreeSize(const QString& path, qint64* files, qint64* folders)
{
    return treeSize(path, files, folders, nullptr);
}

QString ShellVerbs::CopyName(const QString& folder, const QString& name)
{
    const QFileInfo fi(name);
    // Keep the extension of files; folders and dot files take the suffix at the end.
    const bool hasExt = !fi.suffix().isEmpty() && !name.startsWith(QLatin1Char('.'))
        && !isRealDir(joinPath(folder, name));
    const QString base = hasExt ? name.left(name.size() - fi.suffix().size() - 1) : name;
    const QString ext = hasExt ? QLatin1Char('.') + fi.suffix() : QString();
    for (int n = 1;; ++n) {
        const QString candidate = base
            + (n == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(n)) + ext;
        const QString p = joinPath(folder, candidate);
        if (!lexists(p))
            return p;
    }
}

QString ShellVerbs::NewFolderName(const QString& folder)
{
    for (int n = 1;; ++n) {
        const QString p = joinPath(folder,
            n == 1 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(n));
        if (!lexists(p))
            return p;
    }
}

QMimeData* ShellVerbs::MimeForFiles(const QStringList& paths, bool cut)
{
    auto* data = new QMimeData; // handed to the clipboard or a drag, which own it
    QList<QUrl> urls;
    QStringList lines { cut ? QStringLiteral("cut") : QStringLiteral("copy") };
    QStringList shown;
    // URLs carry each name's own bytes, percent-encoded.
    for (const QString& p : paths) {
        const QByteArray url = FileUrlOf(p);
        urls << QUrl::fromEncoded(url);
        lines << QString::fromLatin1(url);
        shown << DisplayFileName(p);
    }
    data->setUrls(urls);
    data->setData(QLatin1String(kGnomeFormat), lines.join(QLatin1Char('\n')).toUtf8());
    if (cut)
        data->setData(QLatin1String(kKdeCutFormat), "1");
    data->setText(shown.join(QLatin1Char('\n')));
    return data;
}

void ShellVerbs::SetClipboardFiles(const QStringList& paths, bool cut)
{
    QGuiApplication::clipboard()->setMimeData(MimeForFiles(paths, cut));
}

QStringList ShellVerbs::FilesFromMime(const QMimeData* data, bool* cut)
{
    if (cut)
        *cut = false;
    QStringList out;
    if (!data)
        return out;
    if (data->hasFormat(QLatin1String(kGnomeFormat))) {
        const QList<QByteArray> lines = data->data(QLatin1String(kGnomeFormat)).split('\n');
        if (!lines.isEmpty() && !lines.first().trimmed().isEmpty()) {
            if (cut)
                *cut = lines.first().trimmed() == "cut";
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QString p = PathOfFileUrl(lines.at(i).trimmed());
                if (!p.isEmpty())
                    out << QDir::cleanPath(p);
            }
            return out;
        }
    }
    if (data->hasUrls()) {
        for (const QUrl& u : data->urls()) {
            const QString p = PathOfFileUrl(u.toEncoded());
            if (!p.isEmpty())
                out << QDir::cleanPath(p);
        }
        if (cut && data->hasFormat(QLatin1String(kKdeCutFormat)))
            *cut = data->data(QLatin1String(kKdeCutFormat)).startsWith('1');
    }
    return out;
}

QStringList ShellVerbs::ClipboardFiles(bool* cut)
{
    return FilesFromMime(QGuiApplication::clipboard()->mimeData(), cut);
}

bool ShellVerbs::ClipboardHasFiles()
{
    return !ClipboardFiles(nullptr).isEmpty();
}

VerbResult ShellVerbs::CopyOrMove(QWidget* parent, const QStringList& sources,
    const QString& destFolder, bool move, QStringList* created)
{
    Transfer t(parent, move);
    return t.run(sources, destFolder, created);
}

VerbResult ShellVerbs::LinkInto(
    QWidget*, const QStringList& sources, const QString& destFolder, QStringList* created)
{
    QString firstError;
    bool ok = true;
    for (const QString& s : sources) {
        QString dest = joinPath(destFolder, QFileInfo(s).fileName());
        if (lexists(dest))
            dest = ShellVerbs::CopyName(destFolder, QFileInfo(s).fileName());
        std::error_code ec;
        fs::create_symlink(toFs(s), toFs(dest), ec);
        if (ec) {
            if (ok)
                firstError = QStringLiteral("%1 cannot be created.").arg(quoted(dest));
            ok = false;
        } else if (created) {
            *created << dest;
        }
    }
    return ok ? VerbResult::Done() : VerbResult::Failed(firstError);
}

VerbResult ShellVerbs::DeletePaths(
    QWidget* parent, const QStringList& paths, bool forGood, QStringList* deleted)
{
    if (paths.isEmpty())
        return VerbResult::Failed();
    const QString what = paths.size() == 1 ? quoted(paths.first())
                                           : QStringLiteral("these %L1 items").arg(paths.size());
    const QString title = forGood ? QStringLiteral("Delete") : QStringLiteral("Move to Trash");
    const QString question = forGood
        ? QStringLiteral("Are you sure you want to delete %1 for good?").arg(what)
        : QStringLiteral("Are you sure you want to move %1 to the trash?").arg(what);
    const auto b = Prompts::instance().messageBox(parent, QMessageBox::Question, title, question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (b != QMessageBox::Yes)
        return VerbResult::Cancelled();
    QPointer<QWidget> owner(parent);
    OperationProgress progress(parent, title,
        forGood ? QStringLiteral("Deleting...") : QStringLiteral("Moving to the trash..."), true);
    Trash trash;
    QStringList failures;
    bool kept = false; // an item the user chose to keep
    bool purgeAll = false;
    bool cancelled = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& p = paths.at(i);
        if (!progress.step(i, paths.size())) {
            cancelled = true;
            break;
        }
        if (!lexists(p))
            continue;
        bool gone = false;
        if (!forGood) {
            QString why;
            gone = trash.Put(p, &why);
            if (!gone) {
                // No trash for it (another volume without one, no rights):
                // deleting it for good is offered, with the reason.
                QMessageBox::StandardButton a = QMessageBox::YesToAll;
                if (!purgeAll) {
                    a = Prompts::instance().messageBox(owner, QMessageBox::Warning, title,
                        QStringLiteral("%1 cannot be moved to the trash: %2.\n\nDelete it for "
                                       "good?")
                            .arg(quoted(p), why),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No
                            | QMessageBox::Cancel,
                        QMessageBox::No);
                }
                if (a == QMessageBox::YesToAll)
                    purgeAll = true;
                if (a == QMessageBox::Cancel) {
                    cancelled = true;
                    break;
                }
                if (a != QMessageBox::Yes && a != QMessageBox::YesToAll) {
                    kept = true;
                    continue;
                }
            }
        }
        if (!gone) {
            const int err = removeForGood(p, progress);
            if (err == ECANCELED) {
                failures << QStringLiteral("%1 was deleted only in part.").arg(quoted(p));
                cancelled = true;
                break;
            }
            gone = err == 0;
            if (!gone)
                failures << QStringLiteral("%1 cannot be deleted: %2")
                                .arg(quoted(p), QString::fromLocal8Bit(strerror(err)));
        }
        if (gone && deleted)
            *deleted << p;
    }
    progress.finish();
    if (failures.size() == 1)
        return VerbResult::Failed(failures.first());
    if (!failures.isEmpty())
        return VerbResult::Failed((
            QStringList { QStringLiteral("These %L1 items were not deleted:").arg(failures.size()) }
            + boundedLines(failures))
                                      .join(QLatin1Char('\n')));
    if (cancelled)
        return VerbResult::Cancelled();
    // An item the user chose to keep: not all is done, and nothing is to be told.
    return kept ? VerbResult::Failed() : VerbResult::Done();
}

ShellVerb ShellVerbs::VerbNamed(const QString& text)
{
    static constexpr struct {
        const char* name;
        ShellVerb verb;
    } kNames[] = {
        { "open", ShellVerb::Open },
        { "cut", ShellVerb::Cut },
        { "copy", ShellVerb::Copy },
        { "paste", ShellVerb::Paste },
        { "delete", ShellVerb::Delete },
        { "deleteforgood", ShellVerb::DeleteForGood },
        { "delete permanently", ShellVerb::DeleteForGood },
        { "properties", ShellVerb::Properties },
        { "find", ShellVerb::Find },
        { "rename", ShellVerb::Rename },
    };
    const QString v = text.trimmed().toLower();
    for (const auto& n : kNames) {
        if (v == QLatin1String(n.name))
            return n.verb;
    }
    return ShellVerb::Unknown;
}

VerbResult ShellVerbs::RunOnPaths(QWidget* parent, const QString& verb, const QStringList& paths,
    const QString& folder, QStringList* done)
{
    const ShellVerb v = VerbNamed(verb);
    switch (v) {
    case ShellVerb::Cut:
    case ShellVerb::Copy:
        if (paths.isEmpty())
            return VerbResult::Failed(QStringLiteral("Nothing is selected."));
        SetClipboardFiles(paths, v == ShellVerb::Cut);
        return VerbResult::Done();
    case ShellVerb::Paste: {
        // Pasting on one selected folder pastes into it.
        const QString target
            = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        bool cut = false;
        const QStringList files = ClipboardFiles(&cut);
        if (target.isEmpty())
            return VerbResult::Failed(QStringLiteral("Nothing can be pasted here."));
        if (files.isEmpty())
            return VerbResult::Failed(QStringLiteral("The clipboard holds no files."));
        QStringList created;
        const VerbResult result = CopyOrMove(parent, files, target, cut, &created);
        if (done)
            *done << created;
        if (result.ok() && cut && !created.isEmpty())
            QGuiApplication::clipboard()->clear(); // the cut files are gone from their place
        return result;
    }
    case ShellVerb::Delete:
        return DeletePaths(parent, paths, false, done);
    case ShellVerb::DeleteForGood:
        return DeletePaths(parent, paths, true, done);
    case ShellVerb::Properties: {
        const QStringList what = paths.isEmpty() ? QStringList { folder } : paths;
        if (what.first().isEmpty())
            return VerbResult::Failed(QStringLiteral("There are no properties to show."));
        PTxShPropertiesDialog::showFor(parent, what);
        return VerbResult::Done();
    }
    case ShellVerb::Find: {
        const QString root = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        PTxShFindDialog::showFor(parent, root.isEmpty() ? QStringLiteral("/") : root, {});
        return VerbResult::Done();
    }
    case ShellVerb::Open:
    case ShellVerb::Rename:
    case ShellVerb::Unknown:
        break;
    }
    return VerbResult::Failed(QStringLiteral("The command \"%1\" is not known.").arg(verb));
}

void ShellVerbs::Report(QWidget* parent, const QString& title, const VerbResult& result)
{
    if (!result.error().isEmpty())
        Prompts::instance().messageBox(parent, QMessageBox::Warning, title, result.error());
}
