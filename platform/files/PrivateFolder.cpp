#include "platform/files/PrivateFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/NativeName.h"

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int closeWith(int fd, int err)
{
    ::close(fd);
    errno = err;
    return -1;
}

} // namespace

int OpenPrivateFolderAt(int dirFd, const QByteArray& name)
{
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    // Opened first and made only when missing: the folder already there is
    // asked for at every queue step, and a mkdir that fails still locks it.
    int fd = ::openat(dirFd, name.constData(), kOpenFolder);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dirFd, name.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(dirFd, name.constData(), kOpenFolder);
    }
    if (fd < 0) {
        // A link is refused as a link (ELOOP), whatever it leads to.
        if (errno == ELOOP)
            errno = ENOTDIR;
        return -1;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return closeWith(fd, errno);
    if (!S_ISDIR(st.st_mode))
        return closeWith(fd, ENOTDIR);
    if (st.st_uid != ::geteuid())
        return closeWith(fd, EPERM);
    // Left alone when it is private already: a chmod writes the inode each
    // time, which waits for the journal on a busy disk.
    if ((st.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0)
        return closeWith(fd, errno);
    return fd;
}

bool MakePrivateFolder(const QString& path)
{
    QByteArray native = EncodeFileName(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const qsizetype slash = native.lastIndexOf('/');
    if (native.isEmpty() || slash == native.size() - 1)
        return false;
    const QByteArray parent = slash < 0
        ? QByteArrayLiteral(".")
        : (slash == 0 ? QByteArrayLiteral("/") : native.left(slash));
    // The levels above are the user's own: made as mkdir -p makes them, and
    // followed where they are links. Only when they are missing: a mkdir of
    // a folder that is there still locks the folder above it, which a busy
    // /tmp holds for tens of milliseconds.
    int parentFd = ::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0 && errno != ENOENT)
        return false;
    for (qsizetype at = parent.indexOf('/', 1); parentFd < 0; at = parent.indexOf('/', at + 1)) {
        const QByteArray level = at < 0 ? parent : parent.left(at);
        struct stat st { };
        if (::mkdir(level.constData(), 0777) != 0 && errno != EEXIST
            && (::stat(level.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return false;
        if (at < 0) {
            parentFd = ::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (parentFd < 0)
                return false;
        }
    }
    const int fd = OpenPrivateFolderAt(parentFd, native.mid(slash + 1));
    const int err = errno;
    ::close(parentFd);
    if (fd < 0) {
        errno = err;
        return false;
    }
    ::close(fd);
    return true;
}
