#pragma once
// The size caches that every panel shares, keyed by path: folder sizes read
// by a panel's size fill (KB, unrounded), file sizes as their size cells show
// them (KB), and what the items of a volume root take on it. The pie chart
// draws from them, so it needs no second walk. And the two texts of a size
// cell: reading its number, writing a folder's size.

#include <QHash>
#include <QString>

#include "panel/PieChart.h"

extern QHash<QString, double> gFolderSizeCache;
extern QHash<QString, qint64> gPieKeyCache;
// KB (unrounded) that each listed item of a volume root takes on the volume.
extern QHash<QString, double> gAllocatedSizeCache;

// Empties the caches (a fill that starts while no other runs, the main
// window's close, the options that switch sizes off).
void ResetFolderSizeCaches();

// A folder's size in KB from the cache, rounded to a whole number; -2 for a
// path the cache does not hold.
qint64 FolderSizeLookup(const QString& path);
void FolderSizeStore(const QString& path, double kb);
// Keeps an entry that exists.
void FileSizeStore(const QString& path, qint64 kb);
// A file's size in KB from the cache; 0 for a path it does not hold.
qint64 FileSizeLookup(const QString& path);

void AllocatedSizeStore(const QString& path, double kb);
// An item's allocated KB, rounded to a whole number; -2 for a path not held.
qint64 AllocatedSizeLookup(const QString& path);

// The chart's totals at a volume root. Its items' shares add up to 100 % with
// the slack and the free space only while they hold no more than the used
// space; sparse files can claim far more than the volume, so then the items
// are measured by what they take on it.
struct VolumeRootTotals {
    qint64 totalKB = 0; // what shares are measured against
    qint64 slackKB = 0; // used space that no listed item accounts for
    bool allocated = false; // the items are measured by their allocated KB
};
VolumeRootTotals VolumeRootPieTotals(
    qint64 apparentKB, qint64 allocatedKB, const PieDiskSpace& disk);

// The number at the start of a size cell, blanks inside it skipped and ","
// dropped ("1,234 KB" gives 1234); 0 when there is none.
double SizeCellNumber(const QString& text);
// A folder's size cell: "12,345KB" (whole KB, no blank).
QString FolderSizeCellText(double kb);
