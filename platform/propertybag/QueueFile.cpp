#include "platform/propertybag/QueueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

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

bool ReadQueueFile(const QString& path, QObject& transfer, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, f.errorString());
    if (f.size() > kMaxQueueFileSize)
        return fail(error, QStringLiteral("Queue file is too large"));
    const QByteArray file = f.readAll();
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
    if (!QDir().mkpath(folder)) {
        fail(error, QStringLiteral("Cannot create ") + folder);
        return {};
    }
    const QString path = folder + QLatin1Char('/') + FreeQueueFileName(folder, stem);
    // QSaveFile renames into place, so an intake never sees half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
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
