#include "platform/shell/Transfer.h"

#include "platform/files/FileData.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/files/PartFile.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"
#include "platform/shell/VerbPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace VerbPaths;

namespace {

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

// The names in an open folder, in the folder's own order (which is also the
// order its volume adds them fastest to the copy); 0 or the errno of a
// listing that could not be read (whole). Read through "." opened afresh,
// which takes the right to reach the folder's items: a folder whose names
// can be read but none of its items is told once, as unreadable, and not
// item by item.
int listNames(int dirFd, QList<QByteArray>* names)
{
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = FolderNamesAt(fd, names);
    ::close(fd);
    return err;
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Still the item that was read: device, inode, size and modification time.
bool sameAsRead(const struct stat& now, const struct stat& read)
{
    return now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size
        && sameTime(now.st_mtim, read.st_mtim);
}

// The source's mode for its copy; set-user and set-group bits only where the
// copy has the same owner, as the copy is the copier's and not the source
// owner's (a root copy of someone's set-user file would run as root).
mode_t modeFor(const struct stat& st)
{
    static const uid_t me = ::geteuid();
    static const gid_t myGroup = ::getegid();
    mode_t mode = st.st_mode & 07777;
    if (st.st_uid != me)
        mode &= ~mode_t(S_ISUID);
    if (st.st_gid != myGroup)
        mode &= ~mode_t(S_ISGID);
    return mode;
}

QByteArray joinNative(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// What the questions say of an item: its size and when it changed.
QString describe(const struct stat& st)
{
    const QString when = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec))
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString what;
    if (S_ISDIR(st.st_mode)) {
        what = QStringLiteral("a folder");
    } else if (S_ISLNK(st.st_mode)) {
        what = QStringLiteral("a link");
    } else {
        const qint64 bytes = qint64(st.st_size);
        what = ShellFormat::DiskSize(bytes);
        if (bytes >= 1024)
            what += QStringLiteral(" (%1 bytes)").arg(ShellFormat::GroupDigits(bytes));
    }
    return QStringLiteral("%1, modified %2").arg(what, when);
}

// Open folders of one level, closed when the level is done with.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Transfer::Transfer(QWidget* parent, bool move)
    : m_parent(parent)
    , m_move(move)
    , m_progress(parent, move ? QStringLiteral("Move") : QStringLiteral("Copy"),
          move ? QStringLiteral("Moving...") : QStringLiteral("Copying..."))
{
}

Transfer::Answer Transfer::askReplace(const Item& item, const struct stat& there)
{
    if (m_replaceAll)
        return Answer::Yes;
    if (m_skipAll) {
        m_skipped = true;
        return Answer::Skip;
    }
    const auto b = Prompts::instance().messageBox(m_parent, QMessageBox::Question, title(),
        QStringLiteral("The folder already holds an item named %1.\n\n"
                       "The one there: %2\nThe one coming: %3\n\n"
                       "Do you want to replace it?")
            .arg(quotedBelow(item.destName), describe(there), describe(item.listed)),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll
            | QMessageBox::Cancel,
        QMessageBox::No);
    return answerOf(b, &m_replaceAll, &m_skipAll);
}

Transfer::Answer Transfer::askMerge(const Item& item, const struct stat& there)
{
    if (m_mergeAll)
        return Answer::Yes;
    const auto b = Prompts::instance().messageBoxWithTexts(m_parent, QMessageBox::Question, title(),
        QStringLiteral("The folder already holds a folder named %1.\n\n"
                       "The one there: %2\nThe one coming: %3\n\n"
                       "Do you want to merge the folder into it? Items of the same name are "
                       "replaced only after asking.")
            .arg(quotedBelow(item.destName), describe(there), describe(item.listed)),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes, { { QMessageBox::No, QStringLiteral("Skip") } });
    return answerOf(b, &m_mergeAll, nullptr);
}

// A "to All" answer stands for the rest of the run: it sets *yesToAll or
// *noToAll. Without noToAll the question offers no "No to All", and that
// button, like any other not offered, stops the run.
Transfer::Answer Transfer::answerOf(
    QMessageBox::StandardButton button, bool* yesToAll, bool* noToAll)
{
    switch (button) {
    case QMessageBox::YesToAll:
        *yesToAll = true;
        return Answer::Yes;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::NoToAll:
        if (!noToAll)
            break;
        *noToAll = true;
        m_skipped = true;
        return Answer::Skip;
    case QMessageBox::No:
        m_skipped = true;
        return Answer::Skip;
    default:
        break;
    }
    m_cancelled = true;
    return Answer::Cancel;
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

// Events run on the progress's time budget, not per file or per block.
bool Transfer::tick(qint64 bytes)
{
    m_done += bytes;
    m_progress.setItems(m_itemsDone, m_totalItems);
    const bool on = m_total > 0 ? m_progress.step(m_done, m_total)
                                : m_progress.step(m_itemsDone, m_totalItems);
    if (!on)
        m_cancelled = true;
    return !m_cancelled;
}

void Transfer::count(int dirFd, const QByteArray& name, Totals* totals)
{
    struct stat st;
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    ++totals->items;
    if (!m_progress.counting(m_totalItems + totals->items))
        return;
    if (S_ISREG(st.st_mode)) {
        // A file of several names is copied once, and its other names are links.
        const QPair<quint64, quint64> file { quint64(st.st_dev), quint64(st.st_ino) };
        if (st.st_nlink > 1 && m_counted.contains(file))
            return;
        if (st.st_nlink > 1)
            m_counted.insert(file);
        totals->bytes += qint64(st.st_size);
        totals->allocated += qint64(st.st_blocks) * 512;
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    FdCloser dir { ::openat(
        dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    if (dir.fd < 0)
        return;
    QList<QByteArray> names;
    listNames(dir.fd, &names);
    for (const QByteArray& n : std::as_const(names)) {
        if (m_progress.cancelled())
            return;
        count(dir.fd, n, totals);
    }
}

// Copies one listed item to its place; a folder is merged into a folder of
// the same name (asked first for the items the user chose), anything else
// is replaced after asking. True when all of it was copied; *copied then
// tells what was read.
bool Transfer::copyItem(const Item& item, bool destMayExist, bool topLevel, Copied* copied)
{
    // Many small files are long work too: the progress may show (and be
    // cancelled) between any two of them.
    ++m_itemsDone;
    if (!tick(0))
        return false;
    struct stat there { };
    const bool exists = destMayExist
        && ::fstatat(item.dstDir, item.destName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (S_ISDIR(item.listed.st_mode)) {
        const bool merge = exists && S_ISDIR(there.st_mode);
        if (exists && !merge) {
            if (askReplace(item, there) != Answer::Yes)
                return false;
            if (::unlinkat(item.dstDir, item.destName.constData(), 0) != 0)
                return fail(QStringLiteral("%1 cannot be replaced: %2")
                                .arg(quotedBelow(item.destName), errnoText()));
        }
        if (merge && topLevel && askMerge(item, there) != Answer::Yes)
            return false;
        return copyFolder(item, merge, copied);
    }
    if (exists) {
        if (S_ISDIR(there.st_mode)) {
            // A folder is never replaced by a file.
            return fail(QStringLiteral("%1 cannot replace the folder of the same name.")
                            .arg(quotedBelow(item.told)));
        }
        if (askReplace(item, there) != Answer::Yes)
            return false;
    }
    if (S_ISLNK(item.listed.st_mode))
        return copyLink(item, exists, copied);
    if (!S_ISREG(item.listed.st_mode))
        return fail(QStringLiteral("%1 is not a regular file and is not copied.")
                        .arg(quotedBelow(item.told)));
    return copyFile(item, exists, copied);
}

bool Transfer::copyFolder(const Item& item, bool merge, Copied* copied)
{
    // A folder that cannot be opened is copied empty, and named for it.
    FdCloser src { ::openat(item.srcDir, item.name.constData(),
        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) };
    const int openError = src.fd < 0 ? errno : 0;
    struct stat st = item.listed;
    if (src.fd >= 0 && ::fstat(src.fd, &st) == 0
        && (st.st_ino != item.listed.st_ino || st.st_dev != item.listed.st_dev))
        return fail(QStringLiteral("%1 was replaced while it was copied and is not copied.")
                        .arg(quotedBelow(item.told)));
    if (src.fd < 0 && openError != EACCES)
        return fail(QStringLiteral("%1 cannot be read: %2")
                        .arg(quotedBelow(item.told), errnoText(openError)));
    // Private while it fills; it takes the source's mode at the end.
    bool made = false;
    if (!merge) {
        if (::mkdirat(item.dstDir, item.destName.constData(), 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            return fail(QStringLiteral("The folder %1 cannot be created: %2")
                            .arg(quotedBelow(item.destName), errnoText()));
    }
    FdCloser dst { ::openat(
        item.dstDir, item.destName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) };
    if (dst.fd < 0)
        return fail(QStringLiteral("The folder %1 cannot be created: %2")
                        .arg(quotedBelow(item.destName), errnoText()));
    dev_t dstDev = item.dstDev;
    if (!made) {
        RemoveStalePartFiles(dst.fd); // a folder that was there may hold a killed copy's
        struct stat there { };
        if (::fstat(dst.fd, &there) == 0)
            dstDev = there.st_dev; // it may be another volume mounted there
    }

    QList<QByteArray> names;
    const int readError = src.fd >= 0 ? listNames(src.fd, &names) : openError;
    bool ok = true;
    if (readError != 0) {
        // What a folder holds cannot be named when it cannot be read: the
        // folder is named for it.
        ok = fail((names.isEmpty() ? QStringLiteral("The content of %1 cannot be read: %2; "
                                                    "its copy is empty.")
                                   : QStringLiteral("The content of %1 cannot be read "
                                                    "whole: %2"))
                      .arg(quotedBelow(item.told), errnoText(readError)));
    }
    const bool stoppedAtItsContent = m_stopped;
    QList<Copied> done;
    QSet<QByteArray> kept; // names left in the source for a reason already told
    for (const QByteArray& name : std::as_const(names)) {
        if (m_cancelled)
            break;
        Item child { src.fd, name, {}, dst.fd, dstDev, name, joinNative(item.destPath, name),
            item.told + '/' + name };
        if (::fstatat(src.fd, name.constData(), &child.listed, AT_SYMLINK_NOFOLLOW) != 0) {
            ++m_itemsDone;
            if (errno != ENOENT) // gone since the listing: nothing of it to copy
                ok = fail(QStringLiteral("%1 cannot be read: %2")
                              .arg(quotedBelow(child.told), errnoText()));
            continue;
        }
        Copied c;
        if (copyItem(child, !made, false, &c)) {
            done << c;
        } else {
            ok = false;
            kept.insert(name);
        }
    }
    ::fchmod(dst.fd, modeFor(item.listed));
    const struct timespec times[2] = { item.listed.st_atim, item.listed.st_mtim };
    ::futimens(dst.fd, times);
    if (m_stopped && !stoppedAtItsContent)
        m_partial.prepend(quotedBelow(item.told));
    if (m_move && !m_cancelled && src.fd >= 0) {
        removeCopied(src.fd, done, item.told, &kept);
        // Whatever is still there and was not named came in during the move
        // (unless the listing could not be read whole: the folder is named).
        QList<QByteArray> left;
        listNames(src.fd, &left);
        for (const QByteArray& name : std::as_const(left)) {
            if (readError == 0 && !kept.contains(name))
                keep(QStringLiteral("%1 appeared during the move and stays where it was.")
                         .arg(quotedBelow(item.told + '/' + name)));
        }
    }
    copied->name = item.name;
    copied->folder = true;
    copied->st = st;
    return ok && !m_cancelled;
}

bool Transfer::copyLink(const Item& item, bool replace, Copied* copied)
{
    // A link's target is at most a page; a longer size is not a link's.
    const qint64 length = std::min<qint64>(qint64(item.listed.st_size), 1 << 16);
    QByteArray target(length + 1, Qt::Uninitialized);
    const ssize_t n
        = ::readlinkat(item.srcDir, item.name.constData(), target.data(), size_t(target.size()));
    if (n < 0 || n > length)
        return fail(QStringLiteral("%1 cannot be read.").arg(quotedBelow(item.told)));
    target.truncate(n);
    QByteArray name = item.destName;
    if (replace) {
        // Made beside it and renamed over it: the old link goes in the same step.
        name = PartFile::linkName();
        ::unlinkat(item.dstDir, name.constData(), 0);
    }
    if (::symlinkat(target.constData(), item.dstDir, name.constData()) != 0)
        return fail(QStringLiteral("%1 cannot be created: %2")
                        .arg(quotedBelow(item.destName), errnoText()));
    const struct timespec times[2] = { item.listed.st_atim, item.listed.st_mtim };
    ::utimensat(item.dstDir, name.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (replace
        && ::renameat(item.dstDir, name.constData(), item.dstDir, item.destName.constData()) != 0) {
        const QString why = errnoText();
        ::unlinkat(item.dstDir, name.constData(), 0);
        return fail(
            QStringLiteral("%1 cannot be created: %2").arg(quotedBelow(item.destName), why));
    }
    copied->name = item.name;
    copied->st = item.listed;
    return true;
}

bool Transfer::copyFile(const Item& item, bool replace, Copied* copied)
{
    // Taken only as the regular file that was listed: what became a pipe or
    // a device since is never opened for good or read without end.
    const RegularOpen in = OpenRegularAt(item.srcDir, item.name.constData(), false, &item.listed);
    switch (in.fault) {
    case RegularOpen::None:
        break;
    case RegularOpen::NotRegular:
        return fail(QStringLiteral("%1 is not a regular file and is not copied.")
                        .arg(quotedBelow(item.told)));
    case RegularOpen::NotListed:
        return fail(QStringLiteral("%1 was replaced while it was copied and is not copied.")
                        .arg(quotedBelow(item.told)));
    case RegularOpen::CannotOpen:
        return fail(QStringLiteral("%1 cannot be read: %2")
                        .arg(quotedBelow(item.told), errnoText(in.error)));
    }
    FdCloser source { in.fd };
    const QPair<quint64, quint64> key { quint64(in.st.st_dev), quint64(in.st.st_ino) };
    copied->name = item.name;
    copied->st = in.st;
    if (in.st.st_nlink > 1 && !replace) {
        // Another name of a file already copied: the copy is another name
        // too, once it is known to be that copy (a folder on the path may
        // have been swapped for a link since).
        const auto first = m_linked.constFind(key);
        if (first != m_linked.cend()
            && ::linkat(
                   AT_FDCWD, first->path.constData(), item.dstDir, item.destName.constData(), 0)
                == 0) {
            struct stat made { };
            if (::fstatat(item.dstDir, item.destName.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0
                && made.st_dev == first->dev && made.st_ino == first->ino)
                return tick(0);
            ::unlinkat(item.dstDir, item.destName.constData(), 0);
        }
    }
    PartFile part;
    if (const int err = part.open(item.dstDir); err != 0)
        return fail(QStringLiteral("%1 cannot be written: %2")
                        .arg(quotedBelow(item.destName), errnoText(err)));
    // The way the kernel copies between these two volumes, found once.
    DataCopyWay& way
        = m_ways[QPair<quint64, quint64> { quint64(in.st.st_dev), quint64(item.dstDev) }];
    const DataCopied data = CopyFileData(
        in.fd, part.fd(), in.st, [this](qint64 bytes) { return tick(bytes); }, &way);
    if (data.error == ECANCELED)
        return false;
    if (data.error != 0)
        return fail(
            (data.reading ? QStringLiteral("%1 cannot be read: %2")
                          : QStringLiteral("%1 cannot be written: %2"))
                .arg(quotedBelow(data.reading ? item.told : item.destName), errnoText(data.error)));
    ::fchmod(part.fd(), modeFor(in.st));
    const struct timespec times[2] = { in.st.st_atim, in.st.st_mtim };
    ::futimens(part.fd(), times);
    // What the source holds now against what was read: a move leaves a
    // source that changed meanwhile where it is.
    struct stat after { };
    copied->changed = data.shorter || ::fstat(in.fd, &after) != 0 || !sameAsRead(after, in.st);
    struct stat made { };
    const bool madeKnown = ::fstat(part.fd(), &made) == 0;
    // Replace only what the user agreed to replace; anything that turned up
    // under the name in the meantime stays.
    if (const int err = part.commit(item.destName, replace); err != 0)
        return fail(QStringLiteral("%1 cannot be written: %2")
                        .arg(quotedBelow(item.destName), errnoText(err)));
    if (in.st.st_nlink > 1 && madeKnown)
        m_linked.insert(key, FirstCopy { item.destPath, made.st_dev, made.st_ino });
    return true;
}

void Transfer::removeCopied(
    int srcDir, const QList<Copied>& copied, const QByteArray& toldAbove, QSet<QByteArray>* kept)
{
    for (const Copied& c : copied) {
        const QByteArray told = toldAbove.isEmpty() ? c.name : toldAbove + '/' + c.name;
        if (c.folder) {
            // Only an empty folder goes, and only the one that was copied:
            // what it still holds was named inside.
            struct stat now { };
            if (::fstatat(srcDir, c.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (now.st_dev != c.st.st_dev || now.st_ino != c.st.st_ino) {
                if (kept)
                    kept->insert(c.name);
                keep(QStringLiteral("%1 changed during the move and stays where it was.")
                         .arg(quotedBelow(told)));
                continue;
            }
            if (::unlinkat(srcDir, c.name.constData(), AT_REMOVEDIR) != 0) {
                if (kept)
                    kept->insert(c.name);
                if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
                    keep(QStringLiteral("%1 was moved but cannot be removed: %2")
                             .arg(quotedBelow(told), errnoText()));
            }
            continue;
        }
        struct stat now { };
        if (::fstatat(srcDir, c.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone already: someone else took it away
        if (c.changed || !sameAsRead(now, c.st)) {
            if (kept)
                kept->insert(c.name);
            keep(QStringLiteral("%1 changed during the move and stays where it was.")
                     .arg(quotedBelow(told)));
            continue;
        }
        if (::unlinkat(srcDir, c.name.constData(), 0) != 0) {
            if (kept)
                kept->insert(c.name);
            keep(QStringLiteral("%1 was moved but cannot be removed: %2")
                     .arg(quotedBelow(told), errnoText()));
        }
    }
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
    // The folder the user chose, reached as its path leads (a panel may show
    // a folder through a link) and held open from here on.
    const QString folder = QDir::cleanPath(destFolder);
    FdCloser dest { ::open(
        EncodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    struct stat destSt { };
    if (dest.fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return VerbResult::Failed(
            QStringLiteral("The folder \"%1\" does not exist.").arg(DisplayFileName(folder)));
    if (dest.fd < 0 || ::fstat(dest.fd, &destSt) != 0)
        return VerbResult::Failed(QStringLiteral("The folder \"%1\" cannot be opened: %2")
                                      .arg(DisplayFileName(folder), errnoText()));

    // Each source as an open parent folder and a name in it.
    struct Source {
        QString path;
        FdCloser parent;
        QByteArray name;
        qint64 items = 0;
    };
    std::vector<Source> list(size_t(sources.size()));
    qint64 needed = 0; // the room the copies take on the disk
    for (qsizetype i = 0; i < sources.size(); ++i) {
        Source& s = list[size_t(i)];
        s.path = QDir::cleanPath(sources.at(i));
        const QByteArray native = EncodeFileName(s.path);
        const qsizetype slash = native.lastIndexOf('/');
        s.name = slash < 0 ? native : native.mid(slash + 1);
        const QByteArray parent = slash < 0 ? QByteArray(".")
            : slash == 0                    ? QByteArray("/")
                                            : native.left(slash);
        s.parent.fd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Totals totals;
        struct stat st { };
        if (s.parent.fd >= 0 && !s.name.isEmpty()
            && ::fstatat(s.parent.fd, s.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            count(s.parent.fd, s.name, &totals);
        if (m_progress.cancelled())
            return VerbResult::Cancelled();
        s.items = std::max<qint64>(totals.items, 1);
        m_total += totals.bytes;
        m_totalItems += s.items;
        // A move within the volume is a rename and takes no room.
        if (!m_move || st.st_dev != destSt.st_dev
            || lexists(joinPath(folder, DecodeFileName(s.name))))
            needed += totals.allocated;
    }
    m_progress.setShowAtOnce(m_total >= ShellVerbs::kProgressBytes);
    struct statvfs vfs { };
    if (needed > 0 && ::fstatvfs(dest.fd, &vfs) == 0) {
        const qint64 room = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
        if (needed > room) {
            m_progress.finish();
            return VerbResult::Failed(
                QStringLiteral("There is not enough room in \"%1\": the %2 needs %3 on the "
                               "disk, and %4 is free.")
                    .arg(DisplayFileName(folder),
                        m_move ? QStringLiteral("move") : QStringLiteral("copy"),
                        ShellFormat::DiskSize(needed), ShellFormat::DiskSize(room)));
        }
    }
    RemoveStalePartFiles(dest.fd);

    qsizetype at = 0;
    for (; at < sources.size() && !m_cancelled; ++at) {
        Source& s = list[size_t(at)];
        const QString& src = s.path;
        // An item passed over as a whole is done with, for the progress and
        // for knowing whether any work is left after a failure.
        const qint64 itemsEnd = m_itemsDone + s.items;
        const auto passOver = [&] { m_itemsDone = std::max(m_itemsDone, itemsEnd); };
        Item item { s.parent.fd, s.name, {}, dest.fd, destSt.st_dev, s.name, {}, s.name };
        if (s.parent.fd < 0 || s.name.isEmpty()
            || ::fstatat(s.parent.fd, s.name.constData(), &item.listed, AT_SYMLINK_NOFOLLOW) != 0) {
            passOver();
            fail(QStringLiteral("%1 no longer exists.").arg(quoted(src)));
            continue;
        }
        const QString name = DecodeFileName(s.name);
        QString destPath = joinPath(folder, name);
        // The folder it lies in, however either path spells it.
        struct stat parentSt { };
        const bool samePlace = ::fstat(s.parent.fd, &parentSt) == 0
            && parentSt.st_dev == destSt.st_dev && parentSt.st_ino == destSt.st_ino;
        if (samePlace) {
            if (m_move)
                continue; // moving onto itself changes nothing
            destPath = ShellVerbs::CopyName(folder, name);
            item.destName = EncodeFileName(QFileInfo(destPath).fileName());
        }
        item.destPath = EncodeFileName(destPath);
        if (S_ISDIR(item.listed.st_mode) && isInside(folder, src)) {
            passOver();
            fail(
                QStringLiteral("%1 cannot be %2 into itself.")
                    .arg(quoted(src), m_move ? QStringLiteral("moved") : QStringLiteral("copied")));
            continue;
        }
        bool done = false;
        if (m_move && !lexists(destPath)) {
            // Same file system: a rename. Elsewhere the copy below, then the source goes.
            const int err = RenameNoReplaceAt(s.parent.fd, s.name, dest.fd, item.destName);
            if (err == 0) {
                done = true;
                passOver();
            } else if (err != EXDEV) {
                passOver();
                fail(QStringLiteral("%1 cannot be moved: %2").arg(quoted(src), errnoText(err)));
                continue;
            }
        }
        if (!done) {
            m_skipped = false;
            Copied copied;
            const bool whole = copyItem(item, true, true, &copied);
            passOver();
            // What was copied leaves its old place item by item, each only
            // while it is what was copied; what stays is named.
            if (m_move && !m_cancelled && (whole || copied.folder))
                removeCopied(s.parent.fd, { copied }, {}, nullptr);
            if (m_cancelled)
                break;
            done = lexists(destPath) && !(m_skipped && !S_ISDIR(item.listed.st_mode));
            if (!whole && !copied.folder)
                done = false;
        }
        if (done && created)
            *created << destPath;
    }
    m_progress.finish();
    // A stop comes after a failure: what was not done is told.
    if (m_stopped || !m_failures.isEmpty())
        return VerbResult::Failed(report(sources, at));
    if (m_cancelled)
        return VerbResult::Cancelled();
    return VerbResult::Done();
}
