#include "platform/files/InodeLocks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock's offset is signed and must leave room for its byte: inode numbers
// past 2^62 share a byte with a lower one, which can only make a file look held.
off_t byteOf(quint64 inode)
{
    return off_t(inode & ((quint64(1) << 62) - 1));
}

int lockByte(int fd, short type, quint64 inode)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byteOf(inode);
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    return errno == EACCES ? EAGAIN : errno;
}

} // namespace

InodeLocks::~InodeLocks()
{
    close();
}

int InodeLocks::open(int dirFd, const QByteArray& name)
{
    close();
    // Not blocking: a pipe put there in its place must not hold the open.
    const int fd = ::openat(dirFd, name.constData(),
        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    struct stat st { };
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
        error = ENOTDIR;
    else if (st.st_uid != ::geteuid())
        error = EPERM;
    else if ((st.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}

bool InodeLocks::isNamed() const
{
    struct stat st { };
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_nlink > 0;
}

int InodeLocks::hold(quint64 inode)
{
    if (m_fd < 0)
        return EBADF;
    return lockByte(m_fd, F_WRLCK, inode);
}

void InodeLocks::release(quint64 inode)
{
    if (m_fd >= 0)
        lockByte(m_fd, F_UNLCK, inode);
}

void InodeLocks::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
