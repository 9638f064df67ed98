#pragma once
// The shell controls' global utility object: small-icon indexes of paths and
// extensions in one system image list, and the system-information queries.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

class PTxShUtility {
public:
    static PTxShUtility& instance();

    // Index (from 1) of a path's small icon in SystemImageList; 0 when none.
    int GetSmallIconIndex(const QString& path);
    // Index of the icon for files named like this (judged by extension alone);
    // a bare extension ("txt") or a name ("a.txt") may be passed.
    int GetSmallIconIndexForExtension(const QString& nameOrExtension);
    // The icon for an index; null for 0 or an unknown index.
    QIcon SystemIcon(int index) const;
    int SystemImageCount() const { return int(m_icons.size()); }

    // The theme icon name used for a path (folder, volume, MIME type's icon).
    static QString IconNameForPath(const QString& path);
    static QIcon IconForPath(const QString& path);

private:
    int indexForIconName(const QString& name, const QString& fallback);
    QList<QIcon> m_icons; // index i+1
    QHash<QString, int> m_byName;
};

// The system-information object: the Windows-family tests answer false here.
class ShellSystemInfo {
public:
    static bool IsWin95Family() { return false; }
    static bool IsWin95OSR2OrLater() { return false; }
    static bool IsWinNTFamily() { return false; }
    // Version of the widget toolkit standing in for the common controls, e.g. 6.4.
    static float CommonControlsVersion();
};
