#include "platform/shell/ShellVerbs.h"

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShFindDialog.h"
#include "platform/shell/PTxShPropertiesDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// One copy or move run: its answers to "replace?" and its progress.
class Transfer {
public:
    Transfer(QWidget* parent, bool move)
        : m_parent(parent)
        , m_move(move)
    {
    }
    ~Transfer() { delete m_progress.data(); }

    bool run(const QStringList& sources, const QString& destFolder, QString* error,
        QStringList* created);

private:
    enum class Answer { Replace, Skip, Cancel };
    Answer askReplace(const QString& dest);
    bool copyTree(const QString& src, const QString& dest);
    bool copyFile(const QString& src, const QString& dest, const struct stat& st, bool replace);
    bool tick(qint64 bytes);
    bool fail(const QString& text)
    {
        if (m_error.isEmpty())
            m_error = text;
        return false;
    }

    QPointer<QWidget> m_parent;
    bool m_move;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    bool m_cancelled = false;
    bool m_showAtOnce = false;
    bool m_skipped = false; // an item was kept by a "No": its source must stay
    QString m_error;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_totalItems = 0; // files and folders: progress when the bytes are few
    qint64 m_itemsDone = 0;
    // Owned by its parent widget when there is one, which may go while events run.
    QPointer<QProgressDialog> m_progress;
    bool m_progressShown = false;
    QElapsedTimer m_clock;
};

Transfer::Answer Transfer::askReplace(const QString& dest)
{
    if (m_replaceAll)
        return Answer::Replace;
    if (m_skipAll) {
        m_skipped = true;
        return Answer::Skip;
    }
    const auto b = Prompts::instance().messageBox(m_parent, QMessageBox::Question,
        m_move ? QStringLiteral("Move") : QStringLiteral("Copy"),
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

bool Transfer::tick(qint64 bytes)
{
    m_done += bytes;
    if (!m_progressShown && (m_showAtOnce || m_clock.elapsed() > 300)) {
        m_progressShown = true;
        m_progress = new QProgressDialog(
            m_move ? QStringLiteral("Moving...") : QStringLiteral("Copying..."),
            QStringLiteral("Cancel"), 0, 1000, m_parent);
        m_progress->setWindowTitle(m_move ? QStringLiteral("Move") : QStringLiteral("Copy"));
        m_progress->setMinimumDuration(0);
        m_progress->setWindowModality(Qt::WindowModal);
    }
    if (m_progressShown) {
        if (m_progress)
            m_progress->setValue(int(m_total > 0 ? qMin<qint64>(1000, m_done * 1000 / m_total)
                    : m_totalItems > 0 ? qMin<qint64>(1000, m_itemsDone * 1000 / m_totalItems)
                                       : 0));
        QCoreApplication::processEvents();
        // A dialog closed with its window counts as a cancel.
        if (!m_progress || m_progress->wasCanceled())
            m_cancelled = true;
    }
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
            return fail(QStringLiteral("The folder %1 cannot be created.").arg(quoted(dest)));
        QStringList names = FolderNames(src);
        std::sort(names.begin(), names.end());
        bool ok = true;
        for (const QString& name : names) {
            if (!copyTree(joinPath(src, name), joinPath(dest, name)))
                ok = false;
            if (m_cancelled)
                return false;
        }
        ::chmod(EncodeFileName(dest).constData(), st.st_mode & 07777);
        return ok;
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

bool Transfer::run(
    const QStringList& sources, const QString& destFolder, QString* error, QStringList* created)
{
    m_clock.start();
    const QString folder = QDir::cleanPath(destFolder);
    if (!isRealDir(folder)) {
        *error = QStringLiteral("The folder \"%1\" does not exist.").arg(folder);
        return false;
    }
    for (const QString& s : sources) {
        qint64 files = 0, folders = 0;
        m_total += ShellVerbs::TreeSize(s, &files, &folders);
        m_totalItems += files + folders + (isRealDir(s) ? 1 : 0);
    }
    m_showAtOnce = m_total >= ShellVerbs::kProgressBytes;

    bool ok = true;
    for (const QString& rawSrc : sources) {
        const QString src = QDir::cleanPath(rawSrc);
        if (!lexists(src)) {
            ok = fail(QStringLiteral("%1 no longer exists.").arg(quoted(src)));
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
            ok = fail(
                QStringLiteral("%1 cannot be %2 into itself.")
                    .arg(quoted(src), m_move ? QStringLiteral("moved") : QStringLiteral("copied")));
            continue;
        }
        bool done = false;
        if (m_move && !lexists(dest)) {
            // Same file system: a rename. Elsewhere the copy below, then the source goes.
            const int err = RenameNoReplace(src, dest);
            if (err == 0)
                done = true;
            else if (err != EXDEV) {
                ok = fail(QStringLiteral("%1 cannot be moved: %2")
                              .arg(quoted(src), QString::fromLocal8Bit(strerror(err))));
                continue;
            }
        }
        if (!done) {
            const QString errBefore = m_error;
            m_skipped = false;
            const bool copied = copyTree(src, dest);
            if (m_cancelled) {
                ok = false;
                break;
            }
            if (!copied) {
                ok = false;
                continue;
            }
            if (m_move && m_error == errBefore && !m_skipped) {
                // Only a complete copy lets the source go.
                std::error_code ec;
                fs::remove_all(toFs(src), ec);
                if (ec)
                    ok = fail(
                        QStringLiteral("%1 was copied but cannot be removed.").arg(quoted(src)));
            }
            done = lexists(dest) && !(m_skipped && !isRealDir(src));
        }
        if (done && created)
            *created << dest;
    }
    if (m_progress)
        m_progress->reset();
    if (m_cancelled && m_error.isEmpty())
        m_error = QStringLiteral("Cancelled.");
    *error = m_error;
    return ok && !m_cancelled;
}

// nftw has no context argument; one walk runs at a time on our one thread.
struct WalkTotals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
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
    return 0;
}

} // namespace

qint64 ShellVerbs::TreeSize(const QString& path, qint64* files, qint64* folders)
{
    struct stat st;
    const QByteArray native = EncodeFileName(path);
    if (::lstat(native.constData(), &st) != 0)
        return 0;
    WalkTotals totals;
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

bool ShellVerbs::CopyOrMove(QWidget* parent, const QStringList& sources, const QString& destFolder,
    bool move, QString* error, QStringList* created)
{
    QString err;
    Transfer t(parent, move);
    const bool ok = t.run(sources, destFolder, &err, created);
    if (error)
        *error = err;
    return ok;
}

bool ShellVerbs::LinkInto(QWidget*, const QStringList& sources, const QString& destFolder,
    QString* error, QStringList* created)
{
    bool ok = true;
    for (const QString& s : sources) {
        QString dest = joinPath(destFolder, QFileInfo(s).fileName());
        if (lexists(dest))
            dest = ShellVerbs::CopyName(destFolder, QFileInfo(s).fileName());
        std::error_code ec;
        fs::create_symlink(toFs(s), toFs(dest), ec);
        if (ec) {
            ok = false;
            if (error && error->isEmpty())
                *error = QStringLiteral("%1 cannot be created.").arg(quoted(dest));
        } else if (created) {
            *created << dest;
        }
    }
    return ok;
}

bool ShellVerbs::DeletePaths(
    QWidget* parent, const QStringList& paths, bool forGood, QString* error, QStringList* deleted)
{
    if (paths.isEmpty())
        return false;
    const QString what = paths.size() == 1 ? quoted(paths.first())
                                           : QStringLiteral("these %1 items").arg(paths.size());
    const QString question = forGood
        ? QStringLiteral("Are you sure you want to delete %1 for good?").arg(what)
        : QStringLiteral("Are you sure you want to move %1 to the trash?").arg(what);
    const auto b = Prompts::instance().messageBox(parent, QMessageBox::Question,
        forGood ? QStringLiteral("Delete") : QStringLiteral("Move to Trash"), question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (b != QMessageBox::Yes) {
        if (error)
            *error = QStringLiteral("Cancelled.");
        return false;
    }
    bool ok = true;
    bool purgeAll = false;
    for (const QString& p : paths) {
        if (!lexists(p))
            continue;
        bool gone = false;
        if (!forGood) {
            // Qt's trash cannot name bytes that are not UTF-8 (it would reach
            // another file): such an item is offered for deleting for good.
            gone = IsPlainFileName(p) && QFile::moveToTrash(p);
            if (!gone) {
                // No trash here (another file system, no rights): ask before deleting for good.
                QMessageBox::StandardButton a = QMessageBox::Yes;
                if (!purgeAll) {
                    a = Prompts::instance().messageBox(parent, QMessageBox::Warning,
                        QStringLiteral("Move to Trash"),
                        QStringLiteral("%1 cannot be moved to the trash.\n\nDelete it for good?")
                            .arg(quoted(p)),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No
                            | QMessageBox::Cancel,
                        QMessageBox::No);
                }
                if (a == QMessageBox::YesToAll)
                    purgeAll = true;
                if (a == QMessageBox::Cancel) {
                    ok = false;
                    break;
                }
                if (a != QMessageBox::Yes && a != QMessageBox::YesToAll) {
                    ok = false;
                    continue;
                }
            }
        }
        if (!gone) {
            std::error_code ec;
            fs::remove_all(toFs(p), ec); // removes links, never what they point to
            gone = !ec && !lexists(p);
            if (!gone && error && error->isEmpty())
                *error = QStringLiteral("%1 cannot be deleted.").arg(quoted(p));
        }
        if (gone) {
            if (deleted)
                *deleted << p;
        } else {
            ok = false;
        }
    }
    return ok;
}

bool ShellVerbs::RunOnPaths(QWidget* parent, const QString& verb, const QStringList& paths,
    const QString& folder, QString* error, QStringList* done)
{
    const QString v = verb.trimmed().toLower();
    QString err;
    bool ok = false;
    if (v == QLatin1String("cut") || v == QLatin1String("copy")) {
        if (paths.isEmpty()) {
            err = QStringLiteral("Nothing is selected.");
        } else {
            SetClipboardFiles(paths, v == QLatin1String("cut"));
            ok = true;
        }
    } else if (v == QLatin1String("paste")) {
        // Pasting on one selected folder pastes into it.
        const QString target
            = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        bool cut = false;
        const QStringList files = ClipboardFiles(&cut);
        if (target.isEmpty()) {
            err = QStringLiteral("Nothing can be pasted here.");
        } else if (files.isEmpty()) {
            err = QStringLiteral("The clipboard holds no files.");
        } else {
            QStringList created;
            ok = CopyOrMove(parent, files, target, cut, &err, &created);
            if (done)
                *done << created;
            if (ok && cut && !created.isEmpty())
                QGuiApplication::clipboard()->clear(); // the cut files are gone from their place
        }
    } else if (v == QLatin1String("delete")) {
        ok = DeletePaths(parent, paths, false, &err, done);
    } else if (v == QLatin1String("deleteforgood") || v == QLatin1String("delete permanently")) {
        ok = DeletePaths(parent, paths, true, &err, done);
    } else if (v == QLatin1String("properties")) {
        const QStringList what = paths.isEmpty() ? QStringList { folder } : paths;
        if (what.first().isEmpty()) {
            err = QStringLiteral("There are no properties to show.");
        } else {
            PTxShPropertiesDialog::showFor(parent, what);
            ok = true;
        }
    } else if (v == QLatin1String("find")) {
        const QString root = paths.size() == 1 && isRealDir(paths.first()) ? paths.first() : folder;
        PTxShFindDialog::showFor(parent, root.isEmpty() ? QStringLiteral("/") : root, {});
        ok = true;
    } else {
        err = QStringLiteral("The command \"%1\" is not known.").arg(verb);
    }
    if (error)
        *error = err;
    return ok;
}
