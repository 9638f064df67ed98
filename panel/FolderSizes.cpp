/*
 * Holds the shared size tables and the arithmetic that turns them into chart totals and cell
 * texts. The store functions fill the tables and the lookups read them by the same path string, so
 * both sides must spell a path alike. Entries stay until ResetFolderSizeCaches empties all three
 * tables together.
 */
#include "panel/FolderSizes.h"

#include <algorithm>
#include <cmath>

#include "platform/helpers/LeadingNumber.h"
#include "platform/shell/ShellFormat.h"

QHash<QString, double> gFolderSizeCache;
QHash<QString, qint64> gPieKeyCache;
QHash<QString, double> gAllocatedSizeCache;

void ResetFolderSizeCaches()
{
    gFolderSizeCache.clear();
    gPieKeyCache.clear();
    gAllocatedSizeCache.clear();
}

qint64 FolderSizeLookup(const QString& path)
{
    const auto it = gFolderSizeCache.constFind(path);
    if (it == gFolderSizeCache.constEnd())
        return -2;
    // Under the default rounding mode a half goes to the even number: 2.5 gives 2, while
    // FolderSizeCellText writes 3KB.
    return qint64(std::nearbyint(it.value()));
}

void FolderSizeStore(const QString& path, double kb)
{
    gFolderSizeCache.insert(path, kb);
}

void FileSizeStore(const QString& path, qint64 kb)
{
    if (!gPieKeyCache.contains(path))
        gPieKeyCache.insert(path, kb);
}

qint64 FileSizeLookup(const QString& path)
{
    return gPieKeyCache.value(path, 0);
}

void AllocatedSizeStore(const QString& path, double kb)
{
    gAllocatedSizeCache.insert(path, kb);
}

qint64 AllocatedSizeLookup(const QString& path)
{
    const auto it = gAllocatedSizeCache.constFind(path);
    if (it == gAllocatedSizeCache.constEnd())
        return -2;
    return qint64(std::nearbyint(it.value()));
}

VolumeRootTotals VolumeRootPieTotals(
    qint64 apparentKB, qint64 allocatedKB, const PieDiskSpace& disk)
{
    VolumeRootTotals t;
    // With 100 in total, 60 used and 50 apparent, the slack is 10, and 50 + 10 + 40 free fill the
    // circle.
    if (apparentKB <= disk.UsedKB) {
        t.totalKB = disk.TotalKB;
        t.slackKB = disk.UsedKB - apparentKB;
        return t;
    }
    t.allocated = true;
    // With 70 allocated on that volume the slack is held at 0, and the total grows to 70 + 0 + 40
    // = 110.
    t.slackKB = std::max<qint64>(0, disk.UsedKB - allocatedKB);
    // Hard links and the like can still count more than the used space: the
    // circle then stands for the items and the free space.
    t.totalKB = std::max(disk.TotalKB, allocatedKB + t.slackKB + disk.TotalFreeKB);
    return t;
}

double SizeCellNumber(const QString& text)
{
    QString t = text;
    t.remove(u',');
    return LeadingNumber(t);
}

QString FolderSizeCellText(double kb)
{
    return ShellFormat::GroupDigits(qint64(std::round(kb))) + QStringLiteral("KB");
}
