#include "platform/propertybag/QueueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/files/PrivateFolder.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/propertybag/CleanFileName.h"
#include "platform/propertybag/TransferRecord.h"

namespace platform {

namespace {

constexpr quint16 kByteArrayTag = 0x2011;
constexpr qint64 kHeaderSize = 12;
// A record is a few hundred bytes; anything far larger is not a queue file.
constexpr qint64 kMaxQueueFileSize = 16 * 1024 * 1024;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QByteArray QueueFileValue(const QByteArray& bytes)
{
    QByteArray out(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint16>(kByteArrayTag, out.data());
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint32>(quint32(bytes.size()), out.data() + 4);
    qToLittleEndian<quint32>(0, out.data() + 8);
    out.append(bytes);
    return out;
}

bool ParseQueueFileValue(const QByteArray& file, QByteArray* bytes, QString* error)
{
    if (file.size() < kHeaderSize)
        return fail(error, QStringLiteral("Queue file is truncated"));
    const auto* p = file.constData();
    if (qFromLittleEndian<quint16>(p) != kByteArrayTag || qFromLittleEndian<quint16>(p + 2) != 1
        || qFromLittleEndian<quint32>(p + 8) != 0)
        return fail(error, QStringLiteral("Queue file holds no byte array"));
    const quint32 n = qFromLittleEndian<quint32>(p + 4);
    if (qint64(n) != file.size() - kHeaderSize)
        return fail(error, QStringLiteral("Queue file is truncated"));
    *bytes = file.mid(kHeaderSize);
    return true;
}

namespace {

// Reads from the page cache alone: 0, or EAGAIN when part of the file is not
// there (other errors as read gives them). Where the file system cannot tell,
// it reads as usual.
ssize_t readAt(int fd, char* data, size_t size, qint64 at, bool noWait)
{
    iovec piece { data, size };
    for (;;) {
        const ssize_t n = ::preadv2(fd, &piece, 1, off_t(at), noWait ? RWF_NOWAIT : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && noWait && errno == EOPNOTSUPP) {
            noWait = false;
            continue;
        }
        return n;
    }
}

// Never blocks on what stands in the file's place (a pipe, a device), and
// follows no link. Without an access time: the first read of a new file would
// write its inode, and wait for the journal on a busy disk. That needs the
// file to be ours; another's is opened as usual.
int openQueueFile(const QByteArray& name)
{
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(name.constData(), kFlags | O_NOATIME);
    return fd < 0 && errno == EPERM ? ::open(name.constData(), kFlags) : fd;
}

} // namespace

bool ReadQueueFileBytes(const QString& path, QByteArray* file, QString* error, QueueFileRead* how)
{
    QueueFileRead ignored;
    if (!how)
        how = &ignored;
    how->wouldWait = false;
    how->inode = 0;
    // Anyone who can write the waiting folder can put anything there: only a
    // regular file is read (no link, no device, no pipe that would block),
    // and never more than a queue file can hold.
    const QByteArray name = EncodeFileName(path);
    const int fd = openQueueFile(name);
    if (fd < 0) {
        const int saved = errno;
        struct stat link { };
        if (::lstat(name.constData(), &link) == 0)
            how->inode = quint64(link.st_ino);
        return fail(error,
            saved == ELOOP ? QStringLiteral("Queue file is a symbolic link")
                           : QString::fromLocal8Bit(std::strerror(saved)));
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("Queue file is not a regular file"));
    }
    how->inode = quint64(st.st_ino);
    if (st.st_size > kMaxQueueFileSize) {
        ::close(fd);
        return fail(error, QStringLiteral("Queue file is too large"));
    }
    file->resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    while (got < file->size()) {
        const ssize_t n
            = readAt(fd, file->data() + got, size_t(file->size() - got), got, how->noWait);
        if (n < 0 && errno == EAGAIN && how->noWait) {
            // Brought in meanwhile; a later read finds it in the cache.
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
            ::close(fd);
            how->wouldWait = true;
            return fail(error, QStringLiteral("Queue file is not read yet"));
        }
        if (n < 0) {
            const int saved = errno;
            ::close(fd);
            return fail(error, QString::fromLocal8Bit(std::strerror(saved)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > st.st_size) // grew while being read
        return fail(error, QStringLiteral("Queue file is being written"));
    file->resize(got);
    return true;
}

void ReadQueueFileAhead(const QString& path)
{
    const int fd = openQueueFile(EncodeFileName(path));
    if (fd < 0)
        return;
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
}

bool ReadQueueFile(const QString& path, QObject& transfer, QString* error, QueueFileRead* how)
{
    QByteArray file;
    if (!ReadQueueFileBytes(path, &file, error, how))
        return false;
    QByteArray bytes;
    if (!ParseQueueFileValue(file, &bytes, error))
        return false;
    return ReadTransferContainer(bytes, transfer, error);
}

QString RetiredQueueFilePath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + QStringLiteral(".done") + path.mid(slash);
}

bool RetireQueueFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray name = native.mid(slash + 1);
    const int folder = slash < 0 ? AT_FDCWD
                                 : ::open(slash == 0 ? "/" : native.left(slash).constData(),
                                     O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && folder != AT_FDCWD)
        return QFile::remove(path);
    // Moved only into the very folder that was checked, by its descriptor.
    bool done = false;
    const int kept = OpenPrivateFolderAt(folder, QByteArrayLiteral(".done"));
    if (kept >= 0) {
        done = ::renameat(folder, name.constData(), kept, name.constData()) == 0;
        ::close(kept);
    }
    if (!done)
        done = ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    if (folder != AT_FDCWD)
        ::close(folder);
    return done;
}

bool IsQueueFileName(const QString& name, const QString& prefix)
{
    if (!IsPlainFileName(name) || !name.startsWith(prefix)
        || name.size() < prefix.size() + kQueueNameTail)
        return false;
    const QStringView tail = QStringView(name).right(kQueueNameTail);
    const QStringView digits = tail.mid(1, 6);
    return tail.front() == u'_' && tail.mid(7) == QString(QLatin1Char('.') + kQueueExtension)
        && std::all_of(
            digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QStringList QueueFileNames(const QString& folder, const QString& prefix)
{
    QStringList names = FolderNames(folder);
    names.removeIf([&prefix](const QString& name) { return !IsQueueFileName(name, prefix); });
    std::sort(names.begin(), names.end());
    return names;
}

QString FreeQueueFileName(const QString& folder, const QString& stem)
{
    const QDir dir(folder);
    for (;;) {
        const int number = int(QRandomGenerator::global()->bounded(100000, 1000000));
        const QString name = stem + QLatin1Char('_') + QString::number(number) + QLatin1Char('.')
            + kQueueExtension;
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
}

QString WriteQueueFileWithStem(
    const QString& appPath, const QString& stem, const QObject& transfer, QString* error)
{
    if (appPath.isEmpty()) {
        fail(error, QStringLiteral("No working folder"));
        return {};
    }
    const QString folder = WorkingFolderIn(appPath, WorkingFolder::FtpTmpB);
    if (!MakePrivateFolder(folder)) {
        fail(error, QStringLiteral("Cannot create ") + folder);
        return {};
    }
    const QByteArray bytes = QueueFileValue(TransferContainerBytes(transfer));
    // Written beside its name and renamed into place without replacing
    // anything, so an intake never sees half a file. Not synced: the queue
    // lasts while the main window is open, and a sync for each file of a drop
    // held the thread for tens of milliseconds a file on a busy disk.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = folder + QLatin1Char('/') + FreeQueueFileName(folder, stem);
        const QByteArray part = QFile::encodeName(path + QStringLiteral(".part"));
        const int fd = ::open(part.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            fail(error, QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        const int writeError = WriteAllAt(fd, bytes, 0);
        const bool written = writeError == 0;
        if (::close(fd) != 0 || !written) {
            const int saved = written ? errno : writeError;
            ::unlink(part.constData());
            fail(error, QString::fromLocal8Bit(std::strerror(saved)));
            return {};
        }
        const int renamed = RenameNoReplaceAt(AT_FDCWD, part, QFile::encodeName(path));
        if (renamed == 0)
            return path;
        ::unlink(part.constData());
        if (renamed != EEXIST) {
            fail(error, QString::fromLocal8Bit(std::strerror(renamed)));
            return {};
        }
    }
    fail(error, QStringLiteral("No free queue file name in ") + folder);
    return {};
}

QString WriteQueueFile(const QString& appPath, const QObject& transfer, int counter, QString* error)
{
    const QString prefix = CleanFileName(transfer.property("SiteKey").toString());
    const QString stem = prefix + QString::number(counter).rightJustified(2, QLatin1Char('0'));
    return WriteQueueFileWithStem(appPath, stem, transfer, error);
}

} // namespace platform
