#include "platform/files/NativeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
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

} // namespace

FileStatus StatFile(const QString& path)
{
    FileStatus status;
    const QByteArray native = EncodeFileName(path);
    struct stat st { };
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return status;
    status.exists = true;
    status.isFile = S_ISREG(st.st_mode);
    status.isDir = S_ISDIR(st.st_mode);
    status.writable = ::access(native.constData(), W_OK) == 0;
    status.ownerWrite = (st.st_mode & S_IWUSR) != 0;
    status.size = st.st_size;
    return status;
}

bool OpenFileForReading(QFile& file, const QString& path, QString* error)
{
    const QByteArray native = EncodeFileName(path);
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText(native.isEmpty() ? ENOENT : errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = EncodeFileName(path);
    char* real = native.isEmpty() ? nullptr : ::realpath(native.constData(), nullptr);
    if (!real)
        return errnoText(native.isEmpty() ? ENOENT : errno);
    const QByteArray target(real);
    std::free(real);
    struct stat st { };
    if (::stat(target.constData(), &st) != 0)
        return errnoText(errno);

    const qsizetype slash = target.lastIndexOf('/');
    QByteArray temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return errnoText(errno);
    int err = 0;
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        err = errno;
    for (qsizetype done = 0; !err && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += n;
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        return errnoText(err);
    }
    return {};
}

bool OpenRegularFileForReading(QFile& file, const QString& path, QString* error)
{
    const QByteArray native = EncodeFileName(path);
    // O_NONBLOCK: opening a pipe with no writer would wait for good.
    const int fd = native.isEmpty()
        ? -1
        : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText(native.isEmpty() ? ENOENT : errno);
        return false;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("Not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
