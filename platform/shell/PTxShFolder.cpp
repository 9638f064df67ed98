/*
 * Holds a folder as a csidl with a path and turns typed text into that pair. setCSIDL goes through
 * setPathName, which has Resolve check the text before anything changes. Without a host the result
 * is stored directly; with one it is handed to navigateFolder, and storing it through assign is
 * left to the owner. A refusal at either stage ends up in the last error text.
 */
#include "platform/shell/PTxShFolder.h"

#include "platform/shell/ShellVerbs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

PTxShFolder::PTxShFolder(QObject* parent)
    : QObject(parent)
{
}

PTxShFolder::PTxShFolder(PTxShFolderHost* host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

QString PTxShFolder::DesktopPath()
{
    const QString desk = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desk.isEmpty() && QFileInfo(desk).isDir())
        return QDir::cleanPath(desk);
    return QDir::cleanPath(QDir::homePath());
}

// On success csidl and path are set and error is left alone; on failure error alone is written, so
// the caller's old values survive.
bool PTxShFolder::Resolve(const QString& text, int* csidl, QString* path, QString* error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *csidl = kCsidlDrives;
        path->clear();
        return true;
    }
    // Matched exactly, case included. It hides no real folder, since a relative name would be
    // refused below.
    if (t == QLatin1String("Desktop")) {
        *csidl = kCsidlDesktop;
        *path = DesktopPath();
        return true;
    }
    QString p = t;
    if (p.startsWith(QLatin1String("file://")))
        p = QUrl(p).toLocalFile();
    // "~/docs" becomes the home path plus "/docs". "~name" is not expanded and fails the next
    // test.
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
        p = QDir::homePath() + p.mid(1);
    if (!QDir::isAbsolutePath(p)) {
        *error = QStringLiteral("The folder \"%1\" cannot be shown: not a full path.").arg(t);
        return false;
    }
    p = QDir::cleanPath(p);
    const QFileInfo fi(p);
    if (!fi.exists()) {
        *error = QStringLiteral("The folder \"%1\" does not exist.").arg(p);
        return false;
    }
    if (!fi.isDir()) {
        *error = QStringLiteral("\"%1\" is not a folder.").arg(p);
        return false;
    }
    // Listing the names needs read permission, and reaching the entries needs execute permission.
    if (!fi.isReadable() || !fi.isExecutable()) {
        *error = QStringLiteral("The folder \"%1\" cannot be read: access denied.").arg(p);
        return false;
    }
    *csidl = kCsidlNone;
    *path = p;
    return true;
}

bool PTxShFolder::setPathName(const QString& text)
{
    int csidl = kCsidlNone;
    QString path;
    QString error;
    if (!Resolve(text, &csidl, &path, &error)) {
        m_lastError = error;
        return false;
    }
    if (m_host) {
        if (!m_host->navigateFolder(csidl, path, &error)) {
            m_lastError = error;
            return false;
        }
    } else {
        assign(csidl, path);
    }
    // Cleared after success, so an older failure is not reported for this call.
    m_lastError.clear();
    return true;
}

bool PTxShFolder::setCSIDL(int csidl)
{
    if (csidl == kCsidlDesktop)
        return setPathName(QStringLiteral("Desktop"));
    if (csidl == kCsidlDrives)
        return setPathName(QString());
    m_lastError = QStringLiteral("Special folder %1 is not available.").arg(csidl);
    return false;
}

void PTxShFolder::assign(int csidl, const QString& path)
{
    m_csidl = csidl;
    // My Computer never keeps a path, whatever was passed; DoCommand relies on that to refuse it.
    m_path = csidl == kCsidlDrives ? QString() : path;
}

QString PTxShFolder::Pidl() const
{
    if (m_csidl == kCsidlDesktop)
        return QString();
    if (m_csidl == kCsidlDrives)
        return QStringLiteral("::{drives}");
    return m_path;
}

QString PTxShFolder::DisplayName() const
{
    if (m_csidl == kCsidlDesktop)
        return QStringLiteral("Desktop");
    if (m_csidl == kCsidlDrives)
        return QStringLiteral("My Computer");
    if (m_path == QLatin1String("/"))
        return QStringLiteral("File System");
    // Tested before the volume, so a home folder on its own mount still shows its folder name and
    // not the volume's label.
    if (m_path == QDir::cleanPath(QDir::homePath()))
        return QFileInfo(m_path).fileName();
    const QStorageInfo vol(m_path);
    // QStorageInfo finds the volume that contains the path, so the root must be compared to know
    // that the folder is the mount point itself. An unlabelled volume gives its root path as
    // display name; then /media/usb shows as "usb" from the file name below.
    if (vol.isValid() && QDir::cleanPath(vol.rootPath()) == m_path && !vol.displayName().isEmpty()
        && vol.displayName() != m_path)
        return vol.displayName();
    const QString name = QFileInfo(m_path).fileName();
    return name.isEmpty() ? m_path : name;
}

bool PTxShFolder::IsSameFolder(const PTxShFolder& other) const
{
    // The desktop as a special folder and the same directory opened by its path count as different
    // folders.
    if (m_csidl != other.m_csidl)
        return false;
    if (m_csidl == kCsidlDrives || m_csidl == kCsidlDesktop)
        return true;
    // Cleaning makes "/a/b/" and "/a/b" equal. Symlinks are not resolved.
    return QDir::cleanPath(m_path) == QDir::cleanPath(other.m_path);
}

bool PTxShFolder::DoCommand(const QString& verb, QWidget* parentWidget)
{
    if (m_path.isEmpty() && m_csidl != kCsidlDesktop) {
        m_lastError = QStringLiteral("My Computer has no such command.");
        return false;
    }
    const VerbResult result = ShellVerbs::RunOnPaths(parentWidget, verb, { m_path }, m_path);
    m_lastError = result.error();
    return result.ok();
}
