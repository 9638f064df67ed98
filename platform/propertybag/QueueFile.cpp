#include "platform/propertybag/QueueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool MakePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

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

bool ReadQueueFileBytes(const QString& path, QByteArray* file, QString* error)
{
    // Anyone who can write the waiting folder can put anything there: only a
    // regular file is read (no link, no device, no pipe that would block),
    // and never more than a queue file can hold.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error,
            errno == ELOOP ? QStringLiteral("Queue file is a symbolic link")
                           : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("Queue file is not a regular file"));
    }
    if (st.st_size > kMaxQueueFileSize) {
        ::close(fd);
        return fail(error, QStringLiteral("Queue file is too large"));
    }
    file->resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    while (got < file->size()) {
        const ssize_t n = ::read(fd, file->data() + got, size_t(file->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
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

bool ReadQueueFile(const QString& path, QObject& transfer, QString* error)
{
    QByteArray file;
    if (!ReadQueueFileBytes(path, &file, error))
        return false;
    QByteArray bytes;
    if (!ParseQueueFileValue(file, &bytes, error))
        return false;
    return ReadTransferContainer(bytes, transfer, error);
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
    const QString folder = appPath + QStringLiteral("/FtpTmpB");
    if (!MakePrivateFolder(folder)) {
        fail(error, QStringLiteral("Cannot create ") + folder);
        return {};
    }
    const QString path = folder + QLatin1Char('/') + FreeQueueFileName(folder, stem);
    // QSaveFile renames into place, so an intake never sees half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(kPrivateFile)) {
        fail(error, out.errorString());
        return {};
    }
    out.write(QueueFileValue(TransferContainerBytes(transfer)));
    if (!out.commit()) {
        fail(error, out.errorString());
        return {};
    }
    return path;
}

QString WriteQueueFile(const QString& appPath, const QObject& transfer, int counter, QString* error)
{
    const QString prefix = CleanFileName(transfer.property("SiteKey").toString());
    const QString stem = prefix + QString::number(counter).rightJustified(2, QLatin1Char('0'));
    return WriteQueueFileWithStem(appPath, stem, transfer, error);
}

} // namespace platform
