#include "platform/files/RewriteInPlace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// All of bytes at offset, or the error number.
int writeAllAt(int fd, const QByteArray& bytes, off_t offset)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(
            fd, bytes.constData() + done, size_t(bytes.size() - done), offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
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

// A new private file in folder (bytes, no trailing "/") holding bytes; its
// name in out. The error number on failure.
int writeBackup(
    const QByteArray& folder, const QByteArray& name, const QByteArray& bytes, QByteArray& out)
{
    // Room for the suffix within a name's 255 bytes.
    QByteArray path = folder + '/' + name.left(200) + ".edit-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = writeAllAt(fd, bytes, 0);
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(path.constData());
        return err;
    }
    out = path;
    return 0;
}

} // namespace

FileIdentity IdentityOfOpenFile(int fd, const QString& path)
{
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    FileIdentity id = identityOf(st);
    struct stat link { };
    const QByteArray native = EncodeFileName(path);
    id.viaLink
        = !native.isEmpty() && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode);
    return id;
}

RewriteOutcome RewriteFileInPlace(const QString& path, const QByteArray& bytes,
    const FileIdentity& loaded, const QString& fallbackFolder,
    const std::function<bool()>& overwrite)
{
    RewriteOutcome out;
    IgnoreFileSizeSignal ignoreSize;
    const QByteArray native = EncodeFileName(path);
    const qsizetype slash = native.lastIndexOf('/');
    // "" for a file in the root folder.
    const QByteArray folder = slash >= 0 ? native.left(slash) : QByteArray(".");
    const QByteArray name = native.mid(slash + 1);
    QByteArray backup;
    // Beside the file first, where the user looks; a folder the user may not
    // write sends it to the program's own.
    auto keepBackup = [&]() -> int {
        if (!backup.isEmpty())
            return 0;
        int err = writeBackup(folder, name, bytes, backup);
        if (err && !fallbackFolder.isEmpty())
            err = writeBackup(EncodeFileName(fallbackFolder), name, bytes, backup);
        return err;
    };
    auto fail = [&](const QString& error) {
        out.status = RewriteOutcome::Failed;
        out.error = error;
        keepBackup();
        out.backup = DecodeFileName(backup);
        return out;
    };

    // Non-blocking, so a FIFO put in its place cannot hold the open.
    const int flags
        = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | (loaded.viaLink ? 0 : O_NOFOLLOW);
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), flags);
    if (fd < 0) {
        const int err = native.isEmpty() ? ENOENT : errno;
        if (err == ELOOP)
            return fail(QStringLiteral("It was replaced by a link since it was loaded and was "
                                       "not written."));
        return fail(errnoText(err));
    }
    struct CloseFd {
        int fd;
        ~CloseFd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer { fd };
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return fail(errnoText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("It is no longer a plain file and was not written."));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    if (!sameVersion(identityOf(st), loaded) && !(overwrite && overwrite())) {
        out.status = RewriteOutcome::Declined;
        keepBackup();
        out.backup = DecodeFileName(backup);
        return out;
    }
    if (const int err = keepBackup())
        return fail(QStringLiteral("No copy of the edit could be written first (%1); the file was "
                                   "not changed.")
                        .arg(errnoText(err)));

    // Room for the longer text before any byte changes, so a full disk leaves
    // the old text whole.
    if (bytes.size() > st.st_size) {
        const int err = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (err && err != EOPNOTSUPP && err != EINVAL)
            return fail(errnoText(err) + QStringLiteral("; the file was not changed."));
    }
    int err = writeAllAt(fd, bytes, 0);
    if (!err && ::ftruncate(fd, off_t(bytes.size())) != 0)
        err = errno;
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (!err) {
        struct stat after { };
        if (::fstat(fd, &after) == 0) {
            out.identity = identityOf(after);
            out.identity.viaLink = loaded.viaLink;
        }
    }
    const int fdToClose = closer.fd;
    closer.fd = -1;
    if (::close(fdToClose) != 0 && !err)
        err = errno;
    if (err)
        return fail(errnoText(err));
    ::unlink(backup.constData());
    out.status = RewriteOutcome::Written;
    return out;
}
