/*
 * Wraps the POSIX file calls so that a QString path is turned into its on-disk bytes by
 * EncodeFileName first, and an empty result never reaches a system call. Plain opens hand their
 * descriptor to a QFile, which then owns it. Opens that demand a regular file pass through
 * OpenRegularAt, which judges the open descriptor and not the name; openRegular puts its verdict
 * into words for the QFile and whole-file readers.
 */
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
    // Answers for this process, so it can be false where ownerWrite is true, as on a read-only
    // mount.
    status.writable = ::access(native.constData(), W_OK) == 0;
    status.ownerWrite = (st.st_mode & S_IWUSR) != 0;
    status.size = st.st_size;
    // Seconds and nanoseconds become milliseconds: 1 s and 500000000 ns give 1500.
    status.modified = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return status;
}

namespace {

bool openNative(
    QFile& file, const QString& path, int flags, QIODevice::OpenMode mode, QString* error)
{
    const QByteArray native = EncodeFileName(path);
    const int fd = native.isEmpty() ? -1 : ::open(native.constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = errnoText(native.isEmpty() ? ENOENT : errno);
        return false;
    }
    // On success the QFile closes the descriptor; on failure it is still ours to close.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool OpenFileForReading(QFile& file, const QString& path, QString* error, QIODevice::OpenMode mode)
{
    return openNative(file, path, O_RDONLY, mode, error);
}

bool OpenFileForWriting(QFile& file, const QString& path, bool create, QString* error)
{
    return openNative(file, path, O_RDWR | (create ? O_CREAT : 0), QIODevice::ReadWrite, error);
}

int WriteAllAt(int fd, const QByteArray& bytes, qint64 offset)
{
    // A write may stop short: of 10 bytes at offset 100, 4 written leave 6 for offset 104.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(
            fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and could loop forever, so it ends as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

int RemoveFile(const QString& path)
{
    const QByteArray native = EncodeFileName(path);
    if (native.isEmpty())
        return ENOENT;
    return ::unlink(native.constData()) == 0 ? 0 : errno;
}

bool MakeFolderPath(const QString& path)
{
    QByteArray native = EncodeFileName(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    if (native.isEmpty())
        return false;
    struct stat st { };
    // The search starts at 1 to skip the root: /a/b makes /a, then, with no slash left, /a/b
    // itself.
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? native : native.left(slash);
        if (::mkdir(level.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    // EEXIST is also what a plain file at that name gives, so only this stat settles that the last
    // level is a folder.
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

RegularOpen OpenRegularAt(int dirFd, const char* name, bool followLinks, const struct stat* listed)
{
    RegularOpen r;
    // O_NOCTTY keeps a terminal found under the name from becoming the process's controlling one;
    // O_NOFOLLOW guards only the last path component.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::openat(dirFd, name, flags);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    // Asked of the descriptor, so renaming something else onto the name in between cannot alter
    // the answer.
    if (::fstat(fd, &r.st) != 0) {
        r.error = errno;
        ::close(fd);
        return r;
    }
    // An inode number is unique only within its device, so both must match.
    if (!S_ISREG(r.st.st_mode)
        || (listed && (r.st.st_dev != listed->st_dev || r.st.st_ino != listed->st_ino))) {
        r.fault = S_ISREG(r.st.st_mode) ? RegularOpen::NotListed : RegularOpen::NotRegular;
        ::close(fd);
        return r;
    }
    // Only the status flags change: of them the open set O_NONBLOCK alone.
    ::fcntl(fd, F_SETFL, 0);
    r.fd = fd;
    r.fault = RegularOpen::None;
    return r;
}

namespace {

// An open descriptor on a regular file, or -1 with the reason in error.
int openRegular(const QString& path, bool followLinks, qint64* size, QString* error)
{
    const QByteArray native = EncodeFileName(path);
    const RegularOpen r = native.isEmpty()
        ? RegularOpen { -1, RegularOpen::CannotOpen, ENOENT, {} }
        : OpenRegularAt(AT_FDCWD, native.constData(), followLinks);
    if (r.fd < 0) {
        if (error)
            *error = r.fault == RegularOpen::CannotOpen ? errnoText(r.error)
                                                        : QStringLiteral("Not a regular file");
        return -1;
    }
    if (size)
        *size = qint64(r.st.st_size);
    return r.fd;
}

} // namespace

bool OpenRegularFileForReading(QFile& file, const QString& path, QString* error)
{
    const int fd = openRegular(path, true, nullptr, error);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadRegularFile(
    const QString& path, qint64 most, QString* error, bool followLinks)
{
    qint64 size = 0;
    const int fd = openRegular(path, followLinks, &size, error);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // One byte past the bound tells a file that grew past it since fstat.
    const qint64 want = qMin(size, most) + 1;
    bool tooLarge = size > most;
    if (!tooLarge) {
        bytes.resize(want);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(want - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Saved first, since close may overwrite errno.
                const int err = errno;
                ::close(fd);
                if (error)
                    *error = errnoText(err);
                return std::nullopt;
            }
            // The usual end, as want is one byte more than fstat reported.
            if (n == 0)
                break;
            got += n;
        }
        // Drops the unread tail, which is more than one byte when the file shrank meanwhile.
        bytes.truncate(got);
        // With most and size both 10, want is 11, and an eleventh byte read means refusal.
        tooLarge = got > most;
    }
    ::close(fd);
    if (tooLarge) {
        if (error)
            *error = QStringLiteral("Larger than %1 bytes").arg(most);
        return std::nullopt;
    }
    return bytes;
}
