#include "panel/FolderSizes.h"

#include <cmath>

#include "platform/helpers/LeadingNumber.h"
#include "platform/shell/ShellFormat.h"

QHash<QString, double> gFolderSizeCache;
QHash<QString, qint64> gPieKeyCache;

void ResetFolderSizeCaches()
{
    gFolderSizeCache.clear();
    gPieKeyCache.clear();
}

qint64 FolderSizeLookup(const QString& path)
{
    const auto it = gFolderSizeCache.constFind(path);
    if (it == gFolderSizeCache.constEnd())
        return -2;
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
