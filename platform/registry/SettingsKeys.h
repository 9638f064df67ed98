#pragma once
// The settings keys more than one library must spell the same: the program's
// and the FTP engine's key paths, the FTP defaults the program seeds and the
// engine reads, and the site value the settings' migration rewrites.

#include <QString>

inline const QString kCorvaneSettingsKey = QStringLiteral("Software\\Bellwick\\Corvane\\Settings");
inline const QString kSkelvoKey = QStringLiteral("Software\\Bellwick\\Skelvo");
inline const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kExplorerAdvancedKey
    = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");

// The FTP defaults: every site's values start from these.
inline const QString kSkelvoDefaultKey = kSkelvoKey + QStringLiteral("\\Default");
// The root of the FTP bookmark tree below kSkelvoKey, and the first part of
// every bookmark's node path.
inline const QString kFtpSitesKeyName = QStringLiteral("Ftp Settings");

// The key of a site the engine knows by its key below the bookmark root
// ("Work\Mirror").
inline QString FtpSiteKeyPath(const QString& siteKey)
{
    return kSkelvoKey + QLatin1Char('\\') + kFtpSitesKeyName + QLatin1Char('\\') + siteKey;
}

// The FTP site value the settings' migration rewrites; the engine's table
// of site settings (ftpengine/SkelvoTypes.h) names the others, and this one
// by the same text.
inline constexpr char kAsciiFilesValueText[] = "65ASCII Files";
inline const QString kAsciiFilesValueName = QString::fromLatin1(kAsciiFilesValueText);
