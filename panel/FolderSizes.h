#pragma once
// The two size caches that every panel shares, keyed by path: folder sizes
// read by a panel's size fill (KB, unrounded) and file sizes as their size
// cells show them (KB). The pie chart draws from them, so it needs no second
// walk. And the two texts of a size cell: reading its number, writing a
// folder's size.

#include <QHash>
#include <QString>

extern QHash<QString, double> gFolderSizeCache;
extern QHash<QString, qint64> gPieKeyCache;

// Empties both caches (a fill that starts while no other runs, the main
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

// The number at the start of a size cell, blanks inside it skipped and ","
// dropped ("1,234 KB" gives 1234); 0 when there is none.
double SizeCellNumber(const QString& text);
// A folder's size cell: "12,345KB" (whole KB, no blank).
QString FolderSizeCellText(double kb);
