#include "ftppanel/BookmarkStore.h"

#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/SiteSettingRules.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"

namespace {

constexpr qsizetype kMaxKeyNameLength = 255;
// The host a default site without one is given: a name that never resolves.
const QString kPlaceholderHost = QStringLiteral("ftp.example.invalid");

QString ReadText(const QString& key, const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, key, name, QString(), false).toString();
}

void WriteText(const QString& key, const QString& name, const QString& text)
{
    RegWriteValue(HKEY_CURRENT_USER, key, name, text, false);
}

QString NumberedName(const QString& baseName, int counter)
{
    return counter == 0 ? baseName : baseName + QLatin1Char(' ') + QString::number(counter);
}

} // namespace

QString BookmarkKey(const QString& fullPath)
{
    return kSkelvoKey + QLatin1Char('\\') + fullPath;
}

QString DefaultSiteKey()
{
    return kSkelvoKey + QStringLiteral("\\Default");
}

QStringList BookmarkChildren(const QString& fullPath)
{
    return RegListSubKeys(HKEY_CURRENT_USER, BookmarkKey(fullPath));
}

bool IsValidBookmarkName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxKeyNameLength)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString CreateSiteFolder(const QString& rootPath)
{
    // A folder's unnamed value is its own name: that is how a name is taken.
    int counter = 0;
    QString name = kNewSiteFolderName;
    while (ReadText(BookmarkKey(rootPath + QLatin1Char('\\') + name), QString()) == name)
        name = NumberedName(kNewSiteFolderName, ++counter);
    WriteText(BookmarkKey(rootPath + QLatin1Char('\\') + name), QString(), name);
    return name;
}

QString FreeSiteName(const QString& folderPath, const QString& baseName)
{
    int counter = 0;
    QString name = baseName;
    while (!ReadText(BookmarkKey(folderPath + QLatin1Char('\\') + name), QString()).isEmpty())
        name = NumberedName(baseName, ++counter);
    return name;
}

void WriteNewSite(const QString& sitePath, const QString& host, const FtpClipboardAddress& address)
{
    const QString key = BookmarkKey(sitePath);
    WriteText(key, QString(), host);
    if (!address.initialDir.isEmpty())
        WriteText(key, kInitialDirValueName, address.initialDir);
    if (!address.user.isEmpty())
        WriteText(key, kUserValueName, address.user);
    if (!address.password.isEmpty()) {
        // Without a key the password is left out rather than kept readable.
        bool ok = false;
        const QString stored = platform::ProtectText(address.password, &ok);
        if (ok)
            WriteText(key, kPasswordValueName, stored);
    }
}

QString DefaultSiteHost()
{
    const QString host = ReadText(DefaultSiteKey(), QString());
    return host.isEmpty() ? kPlaceholderHost : host;
}

void DeleteBookmark(const QString& fullPath)
{
    RegRemoveKeyTree(HKEY_CURRENT_USER, BookmarkKey(fullPath));
}

bool RenameBookmark(const QString& fullPath, const QString& newName, bool isFolder)
{
    if (!IsValidBookmarkName(newName))
        return false;
    const QString parent = fullPath.left(fullPath.lastIndexOf(QLatin1Char('\\')));
    const QString newKey = BookmarkKey(parent + QLatin1Char('\\') + newName);
    // One step in the store: all values and subkeys go along, and a name in
    // other letter case (the same key to the store) is renamed in place.
    const qint32 status = RegRenameKey(HKEY_CURRENT_USER, BookmarkKey(fullPath), newName);
    if (status == ERROR_ALREADY_EXISTS)
        return false;
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return false;
    if (isFolder)
        WriteText(newKey, QString(), newName);
    return true;
}
