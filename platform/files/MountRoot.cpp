/*
 * Tells a mount point from an ordinary folder by asking whether the volume holding it has that
 * same folder as its root.
 */
#include "platform/files/MountRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

bool IsMountRoot(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    if (clean == QLatin1String("/"))
        return true;
    const QStorageInfo volume(clean);
    return volume.isValid() && QDir::cleanPath(volume.rootPath()) == clean;
}
