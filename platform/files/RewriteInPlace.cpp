#include "platform/files/RewriteInPlace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.known = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

bool sameVersion(const FileIdentity& a, const FileIdentity& b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size
        && a.mtimeNs == b.mtimeNs;
}

// A file over the size limit raises SIGXFSZ, which ends the program unless
// it is ignored; ignored, the write fails with EFBIG and is reported.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal() { m_old = std::signal(SIGXFSZ, SIG_IGN); }
    ~IgnoreFileSizeSignal() { std::signal(SIGXFSZ, m_old); }

private:
    void (*m_old)(int) = SIG_DFL;
};

// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes it now, for the close's own error number (0 when it went well).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd = -1;
};

// A path (bytes) split into its folder and last part; the folder is "/" for
// a file in the root folder, "." for a bare name.
struct PathParts {
    QByteArray folder;
    QByteArray name;
};
PathParts partsOf(const QByteArray& native)
{
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0)
        return { QByteArrayLiteral("."), native };
    return { slash == 0 ? QByteArrayLiteral("/") : native.left(slash), native.mid(slash + 1) };
}
QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Where the open file lies, links resolved: the kernel's own record of it,
// else the path resolved now.
QByteArray reachedPath(int fd, const QByteArray& native)
{
    QByteArray out(4096, '\0');
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(self.constData(), out.data(), size_t(out.size()));
    if (n > 0 && n < out.size()) {
        out.truncate(n);
        return out;
    }
    char resolved[PATH_MAX];
    return ::realpath(native.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// Six letters or digits for a name no one can guess.
QByteArray randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out += letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)];
    return out;
}

// The copy of the edit made before the file is touched.
struct Backup {
    Descriptor folder; // where it lies, so that it is removed there
    QByteArray name;
    QByteArray path; // for the message
};

// A new private file in the folder open as folderFd (reached as folderPath)
// holding bytes. The error number on failure.
int writeBackup(int folderFd, const QByteArray& folderPath, const QByteArray& name,
    const QByteArray& bytes, Backup& out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Room for the suffix within a name's 255 bytes.
        const QByteArray leaf = name.left(200) + ".edit-" + randomSuffix();
        const int fd = ::openat(
            folderFd, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        int err = WriteAllAt(fd, bytes, 0);
        if (!err && ::fsync(fd) != 0)
            err = errno;
        if (::close(fd) != 0 && !err)
            err = errno;
        if (err) {
            ::unlinkat(folderFd, leaf.constData(), 0);
            return err;
        }
        out.folder = Descriptor(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
        out.name = leaf;
        out.path = joined(folderPath, leaf);
        return 0;
    }
    return EEXIST;
}

} // namespace

FileIdentity IdentityOfOpenFile(int fd, const QString& path)
{
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    FileIdentity id = identityOf(st);
    const QByteArray native = EncodeFileName(path);
    if (native.isEmpty())
        return id;
    struct stat link { };
    id.viaLink = ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    id.reached = reachedPath(fd, native);
    // A link's file lies in its target's folder.
    if (id.viaLink && id.reached.isEmpty())
        return id;
    const PathParts parts = partsOf(id.viaLink ? id.reached : native);
    // The folder counts only when the name in it is still the file that was read.
    const Descriptor folder(::open(parts.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat in {
    }, there {};
    if (folder.get() >= 0 && ::fstat(folder.get(), &in) == 0
        && ::fstatat(folder.get(), parts.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && there.st_dev == st.st_dev && there.st_ino == st.st_ino) {
        id.folderPath = reachedPath(folder.get(), parts.folder);
        id.folderKnown = !id.folderPath.isEmpty();
        id.folderDevice = quint64(in.st_dev);
        id.folderInode = quint64(in.st_ino);
    }
    return id;
}

namespace {

// Where the path leads now, into a fresh out: the folder the file is to be
// written in, open, and its name there. Empty, or why it is not the folder of
// the load.
struct Destination {
    Descriptor folder;
    PathParts parts;
    QByteArray folderPath; // links resolved
};
QString findDestination(const QByteArray& native, const FileIdentity& loaded, Destination& out)
{
    QByteArray target = native;
    if (loaded.viaLink) {
        char resolved[PATH_MAX];
        if (!::realpath(native.constData(), resolved))
            return errnoText(errno);
        target = resolved;
        // A link that leads elsewhere now is no change to the file read: that
        // other file is never written.
        if (loaded.known && target != loaded.reached)
            return QStringLiteral("It now leads to %1, not to the file that was loaded, and was "
                                  "not written.")
                .arg(DisplayFileName(DecodeFileName(target)));
    }
    out.parts = partsOf(target);
    out.folder = Descriptor(::open(out.parts.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat in { };
    if (out.folder.get() < 0 || ::fstat(out.folder.get(), &in) != 0)
        return errnoText(errno);
    out.folderPath = reachedPath(out.folder.get(), out.parts.folder);
    if (!loaded.known)
        return {};
    if (!loaded.folderKnown)
        return QStringLiteral("Its folder could not be told when it was loaded, and it was not "
                              "written.");
    if (out.folderPath != loaded.folderPath)
        return QStringLiteral("Its path now leads through a link that was not on its way "
                              "when it was loaded, and it was not written.");
    if (quint64(in.st_dev) != loaded.folderDevice || quint64(in.st_ino) != loaded.folderInode)
        return QStringLiteral(
            "Its folder was replaced by another since it was loaded, and it was not written.");
    return {};
}

} // namespace

RewriteOutcome RewriteFileInPlace(const QString& path, const QByteArray& bytes,
    const FileIdentity& loaded, const std::function<QString()>& fallbackFolder,
    const std::function<bool()>& overwrite)
{
    RewriteOutcome out;
    IgnoreFileSizeSignal ignoreSize;
    const QByteArray native = EncodeFileName(path);
    Destination at;
    Backup backup;
    // Beside the file first, where the user looks, once its folder is known
    // to be the right one; else (another folder, or one the user may not
    // write) in the folder of kept edits.
    bool besideAllowed = false;
    auto keepBackup = [&]() -> int {
        if (!backup.path.isEmpty())
            return 0;
        int err = besideAllowed
            ? writeBackup(at.folder.get(), at.parts.folder, at.parts.name, bytes, backup)
            : ENOENT;
        const QString own = err && fallbackFolder ? fallbackFolder() : QString();
        if (err && !own.isEmpty()) {
            const QByteArray ownNative = EncodeFileName(own);
            const Descriptor ownFd(::open(ownNative.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            // Named as the user named the file.
            err = ownFd.get() >= 0
                ? writeBackup(ownFd.get(), ownNative, partsOf(native).name, bytes, backup)
                : errno;
        }
        return err;
    };
    auto fail = [&](const QString& error) {
        out.status = RewriteOutcome::Failed;
        out.error = error;
        keepBackup();
        out.backup = DecodeFileName(backup.path);
        return out;
    };

    if (native.isEmpty())
        return fail(errnoText(ENOENT));
    if (const QString why = findDestination(native, loaded, at); !why.isEmpty())
        return fail(why);
    besideAllowed = true;

    // Never through a link at the last step (a link's target is resolved
    // above), and non-blocking, so a FIFO put in its place cannot hold the open.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    Descriptor file(::openat(at.folder.get(), at.parts.name.constData(), flags));
    if (file.get() < 0) {
        const int err = errno;
        if (err == ELOOP)
            return fail(QStringLiteral("It was replaced by a link since it was loaded and was "
                                       "not written."));
        return fail(errnoText(err));
    }
    const int fd = file.get();
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return fail(errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("It is no longer a plain file and was not written."));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    if (!sameVersion(identityOf(st), loaded)) {
        const bool yes = overwrite && overwrite();
        // The question may have stood open for long: what the path reaches
        // now is checked again, so a change made meanwhile is not written
        // through, nor a copy left where the path no longer leads.
        Destination now;
        const QString why = findDestination(native, loaded, now);
        besideAllowed = why.isEmpty();
        if (!yes) {
            out.status = RewriteOutcome::Declined;
            keepBackup();
            out.backup = DecodeFileName(backup.path);
            return out;
        }
        if (!why.isEmpty())
            return fail(why);
        // The name must still hold the file that is open.
        struct stat there { };
        if (::fstatat(now.folder.get(), now.parts.name.constData(), &there, AT_SYMLINK_NOFOLLOW)
                != 0
            || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
            return fail(QStringLiteral("It was replaced again while it was asked about, and was "
                                       "not written."));
    }
    if (const int err = keepBackup())
        return fail(QStringLiteral("No copy of the edit could be written first, neither beside "
                                   "the file nor in the folder for kept edits (%1); the file was "
                                   "not changed.")
                        .arg(errnoText(err)));

    // Room for the longer text before any byte changes, so a full disk leaves
    // the old text whole.
    if (bytes.size() > st.st_size) {
        const int err = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (err && err != EOPNOTSUPP && err != EINVAL)
            return fail(errnoText(err) + QStringLiteral("; the file was not changed."));
    }
    int err = WriteAllAt(fd, bytes, 0);
    if (!err && ::ftruncate(fd, off_t(bytes.size())) != 0)
        err = errno;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (!err) {
        struct stat after { };
        if (::fstat(fd, &after) == 0) {
            out.identity = loaded;
            const FileIdentity written = identityOf(after);
            out.identity.known = true;
            out.identity.device = written.device;
            out.identity.inode = written.inode;
            out.identity.size = written.size;
            out.identity.mtimeNs = written.mtimeNs;
            if (!loaded.known) {
                struct stat in { };
                out.identity.folderKnown
                    = ::fstat(at.folder.get(), &in) == 0 && !at.folderPath.isEmpty();
                out.identity.folderDevice = quint64(in.st_dev);
                out.identity.folderInode = quint64(in.st_ino);
                out.identity.folderPath = at.folderPath;
                out.identity.reached = reachedPath(fd, native);
            }
        }
    }
    if (const int closeErr = file.close(); closeErr && !err)
        err = closeErr;
    if (err)
        return fail(errnoText(err));
    ::unlinkat(backup.folder.get(), backup.name.constData(), 0);
    out.status = RewriteOutcome::Written;
    return out;
}
