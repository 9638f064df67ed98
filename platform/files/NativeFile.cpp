#include "platform/files/NativeFile.h"

#include <cerrno>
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
