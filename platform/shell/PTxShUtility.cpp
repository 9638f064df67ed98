/*
 * Turns paths and file names into theme icon names, and those into numbered icons in one shared
 * list. A lookup settles on a name first, then reuses the icon stored for it or appends a new one.
 * Entries are never removed or reordered, so an index handed out stays valid.
 */
#include "platform/shell/PTxShUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QtGlobal>

PTxShUtility& PTxShUtility::instance()
{
    static PTxShUtility utility;
    return utility;
}

QString PTxShUtility::IconNameForPath(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("computer");
    const QFileInfo fi(path);
    if (fi.isDir()) {
        const QString clean = QDir::cleanPath(path);
        // Tested before the volume check, so a home that is itself a mount point keeps its own
        // icon.
        if (clean == QDir::cleanPath(QDir::homePath()))
            return QStringLiteral("user-home");
        const QStorageInfo vol(clean);
        // QStorageInfo finds the volume holding the folder; only the volume's root equals its
        // rootPath.
        if (vol.isValid() && QDir::cleanPath(vol.rootPath()) == clean)
            return QStringLiteral("drive-harddisk");
        return QStringLiteral("folder");
    }
    static QMimeDatabase db;
    const QMimeType t = db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension);
    return t.iconName();
}

QIcon PTxShUtility::IconForPath(const QString& path)
{
    const QString name = IconNameForPath(path);
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(
            QFileInfo(path).isDir() ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    return icon;
}

int PTxShUtility::indexForIconName(const QString& name, const QString& fallback)
{
    const QString key = name.isEmpty() ? fallback : name;
    const auto it = m_byName.constFind(key);
    if (it != m_byName.constEnd())
        return it.value();
    QIcon icon = QIcon::fromTheme(key);
    // A fallback icon is still stored under the requested name, so the theme is not searched
    // again.
    if (icon.isNull())
        icon = QIcon::fromTheme(fallback);
    m_icons.append(icon);
    const int index = int(m_icons.size()); // from 1: 0 means "no icon"
    m_byName.insert(key, index);
    return index;
}

int PTxShUtility::GetSmallIconIndex(const QString& path)
{
    // An empty path passes on purpose: it gets the "computer" icon, while a missing file gets 0.
    if (!path.isEmpty() && !QFileInfo::exists(path))
        return 0;
    return indexForIconName(IconNameForPath(path), QStringLiteral("text-x-generic"));
}

int PTxShUtility::GetSmallIconIndexForExtension(const QString& nameOrExtension)
{
    if (nameOrExtension.isEmpty())
        return 0;
    // "txt" becomes "x.txt" so the name patterns match; "a.txt" goes through unchanged.
    const QString name = nameOrExtension.contains(QLatin1Char('.'))
        ? nameOrExtension
        : QStringLiteral("x.") + nameOrExtension;
    static QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(name);
    const QString icon = types.isEmpty() ? QString() : types.first().iconName();
    return indexForIconName(icon, QStringLiteral("text-x-generic"));
}

QIcon PTxShUtility::SystemIcon(int index) const
{
    if (index < 1 || index > m_icons.size())
        return QIcon();
    return m_icons.at(index - 1);
}

float ShellSystemInfo::CommonControlsVersion()
{
    // Minor 4 adds 0.4, minor 12 adds 0.12.
    const float minor = float(QT_VERSION_MINOR);
    return float(QT_VERSION_MAJOR) + (minor < 10 ? minor / 10.0f : minor / 100.0f);
}
