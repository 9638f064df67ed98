/*
 * Builds the information bar's texts from plain figures, with number formatting kept in two local
 * helpers. Sizes and disk space choose their unit by thresholds; drive lines are put together from
 * the type's name. Memory takes a longer path: /proc/meminfo is read and parsed into
 * MemoryFigures, whose byte counts the caption then scales to KB and MB. Only the reading step
 * touches the system, so everything else can be run on made-up input.
 */
#include "shell/InfoBarTexts.h"

#include <QFile>
#include <QLocale>

namespace {

// The design's "#,##0.0" patterns: "," groups, "." before the decimals.
QString grouped(double value, int decimals)
{
    // A fixed locale keeps "," and "." the same whatever the user's own locale is, and being
    // static it is built once.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value, 'f', decimals);
}

QString groupedWhole(qint64 value)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value);
}

} // namespace

QString InfoSizeText(qint64 bytes)
{
    if (bytes == 0)
        return {};
    if (bytes < 10'485'760)
        return groupedWhole(bytes) + QStringLiteral(" Bytes");
    // The limit is 102,399 times 1024, so the largest size shown here is "102,399.0 Kb"; one byte
    // more gives "100.00 MB". At the lower end 10,485,760 bytes gives "10,240.0 Kb".
    if (bytes <= 104'856'576)
        return grouped(double(bytes) / 1024.0, 1) + QStringLiteral(" Kb");
    return grouped(double(bytes) / 1'048'576.0, 2) + QStringLiteral(" MB");
}

QString InfoDiskSpaceText(qint64 freeBytes, qint64 totalBytes)
{
    // The total alone picks the unit, and the free space follows it, so both numbers compare
    // directly. A total of 1,048,576,000 bytes already passes the limit and shows as "0.98 GB".
    if (totalBytes > 1'048'570'000) {
        constexpr double gb = 1'073'741'824.0;
        return grouped(double(freeBytes) / gb, 2) + QLatin1Char('/')
            + grouped(double(totalBytes) / gb, 2) + QStringLiteral(" GB");
    }
    constexpr double mb = 1'048'576.0;
    return grouped(double(freeBytes) / mb, 2) + QLatin1Char('/')
        + grouped(double(totalBytes) / mb, 2) + QStringLiteral(" MB");
}

QString InfoDriveTypeName(int driveType)
{
    switch (driveType) {
    case DriveUnknown:
        return QStringLiteral("Unknown");
    case DriveRemovable:
        return QStringLiteral("Removable");
    case DriveFixed:
        return QStringLiteral("Fixed");
    case DriveNetwork:
        return QStringLiteral("Network");
    case DriveCdRom:
        return QStringLiteral("CD-ROM");
    case DriveRamDisk:
        return QStringLiteral("RAM Disk");
    default:
        return {};
    }
}

int InfoDriveTimerInterval(int driveType)
{
    switch (driveType) {
    case DriveUnknown:
    case DriveNetwork:
        return 30'000;
    case DriveRemovable:
        return 0;
    case DriveFixed:
        return 1'000;
    case DriveCdRom:
        return 50'000;
    case DriveRamDisk:
        return 500;
    default:
        return -1;
    }
}

QString InfoDriveLine(int driveType, bool ready, const QString& fileSystem)
{
    const QString name = InfoDriveTypeName(driveType);
    return QLatin1Char('(')
        + (ready ? name + QLatin1Char(' ') + fileSystem : name + QStringLiteral(" No Disk"))
        + QLatin1Char(')');
}

MemoryFigures MemoryFiguresFromMeminfo(const QByteArray& meminfo)
{
    qint64 total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    for (const QByteArray& line : meminfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        // For "MemTotal:   16384 kB" the words are "16384" and "kB"; simplified() folds the
        // padding, so the number comes first.
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kb = words.value(0).toLongLong(&ok);
        // A line without a usable number is skipped and its figure stays 0. The upper bound keeps
        // the multiplication by 1024 within 64 bits.
        if (!ok || kb < 0 || kb > (qint64(1) << 50))
            continue;
        if (name == "MemTotal")
            total = kb * 1024;
        else if (name == "MemAvailable")
            avail = kb * 1024;
        else if (name == "SwapTotal")
            swapTotal = kb * 1024;
        else if (name == "SwapFree")
            swapFree = kb * 1024;
    }
    MemoryFigures m;
    m.totalPhys = total;
    // Capped so that available memory never exceeds the total, which also keeps the load from
    // going negative.
    m.availPhys = qMin(avail, total);
    m.totalVirtual = total + swapTotal;
    m.availVirtual = m.availPhys + qMin(swapFree, swapTotal);
    // Whole percent, rounded down: 1,000 total with 625 available gives 37. A total of 0 would
    // divide by zero, so it gives 0.
    m.loadPercent = total > 0 ? int((total - m.availPhys) * 100 / total) : 0;
    return m;
}

MemoryFigures ReadMemoryFigures()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return MemoryFiguresFromMeminfo(f.read(64 * 1024));
}

QString MemoryCaption(
    const MemoryFigures& m, const QString& driveText, const QString& spaceText, int imageCount)
{
    return QString::number(m.loadPercent) + QStringLiteral("% MemoryLoad ")
        + QStringLiteral(" AvailPhys:") + groupedWhole(m.availPhys / 1024) + QLatin1Char('/')
        + groupedWhole(m.totalPhys / 1024) + QStringLiteral("KB AvailVirtual:")
        + groupedWhole(m.availVirtual / 1'048'576) + QLatin1Char('/')
        + groupedWhole(m.totalVirtual / 1'048'576) + QStringLiteral("MB") + QLatin1Char(' ')
        + driveText + QLatin1Char(' ') + spaceText + QStringLiteral(" : iml:")
        + QString::number(imageCount);
}
