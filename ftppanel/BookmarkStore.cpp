#include "ftppanel/BookmarkStore.h"

#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/SiteSettingRules.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/mFunctionsEx.h"
#include "platform/registry/SettingsStore.h"

#include <algorithm>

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
    return kSkelvoDefaultKey;
}

QStringList BookmarkChildren(const QString& fullPath)
{
    return RegListSubKeys(HKEY_CURRENT_USER, BookmarkKey(fullPath));
}

bool IsBookmarkNameChar(QChar c)
{
    return c != QLatin1Char('\\') && !BreaksShownLine(c.unicode());
}

bool IsValidBookmarkName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxKeyNameLength)
        return false;
    return std::all_of(name.cbegin(), name.cend(), IsBookmarkNameChar);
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
    if (!address.port.isEmpty())
        WriteText(key, SiteSettingName(SlotPort), address.port);
    if (!address.initialDir.isEmpty())
        WriteText(key, SiteSettingName(SlotInitialDir), address.initialDir);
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

bool IsBookmarkPath(const QString& fullPath)
{
    const QStringList parts = fullPath.split(QLatin1Char('\\'));
    if (parts.size() < 2 || parts.first() != kBookmarkRootText)
        return false;
    return std::all_of(parts.cbegin() + 1, parts.cend(), IsValidBookmarkName);
}

bool DeleteBookmark(const QString& fullPath)
{
    if (!IsBookmarkPath(fullPath))
        return false;
    const qint32 status = RegRemoveKeyTree(HKEY_CURRENT_USER, BookmarkKey(fullPath));
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool RenameBookmark(const QString& fullPath, const QString& newName, bool isFolder, QString* why)
{
    const auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (!IsValidBookmarkName(newName))
        return refuse(QStringLiteral("A site or folder name must not be empty, hold \"\\\" or "
                                     "control characters, or be longer than 255 characters."));
    if (!IsBookmarkPath(fullPath))
        return refuse(QStringLiteral("This entry cannot be renamed."));
    const QString parent = fullPath.left(fullPath.lastIndexOf(QLatin1Char('\\')));
    const QString newKey = BookmarkKey(parent + QLatin1Char('\\') + newName);
    // One step in the store: all values and subkeys go along, and a name in
    // other letter case (the same key to the store) is renamed in place.
    const qint32 status = RegRenameKey(HKEY_CURRENT_USER, BookmarkKey(fullPath), newName);
    if (status == ERROR_ALREADY_EXISTS)
        return refuse(QLatin1Char('"') + newName
            + QStringLiteral("\" is taken: another entry of this folder has that name."));
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return refuse(QStringLiteral("The new name could not be stored."));
    if (isFolder)
        WriteText(newKey, QString(), newName);
    return true;
}
