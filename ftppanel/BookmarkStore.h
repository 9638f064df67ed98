#pragma once
// The FTP bookmarks in the settings store: below "Ftp Settings" the site
// folders, below each folder its sites; a node's key is the Skelvo key and
// the node's path. Every change is written at once; the tree is only a view.

#include <QString>
#include <QStringList>

#include "platform/registry/SettingsKeys.h"

struct FtpClipboardAddress;

inline const QString kBookmarkRootText = kFtpSitesKeyName;
// The panel's tab while it shows the bookmarks (the engine library's title).
inline const QString kBookmarksTabCaption = QStringLiteral("Skelvo");
inline const QString kNewSiteFolderName = QStringLiteral("New Site Folder");
inline const QString kNewSiteName = QStringLiteral("New Site");

// The registry key of a node path such as "Ftp Settings\Work\Mirror".
QString BookmarkKey(const QString& fullPath);
// The default site's key.
QString DefaultSiteKey();

// The site folders below the root, or the sites of a folder, as the store
// lists them.
QStringList BookmarkChildren(const QString& fullPath);

// A character a folder or site name may hold: not "\" (the key separator),
// nor one that breaks or turns the tree's line (BreaksShownLine).
bool IsBookmarkNameChar(QChar c);
// A folder or site name the store can hold: not empty, only name
// characters, at most a key name's length.
bool IsValidBookmarkName(const QString& name);

// Makes the next free "New Site Folder", " 1", " 2"... below the root (its
// unnamed value is its own name) and returns its name.
QString CreateSiteFolder(const QString& rootPath);
// The first free name of baseName, baseName 1, ... for a site in the folder
// (a site with a host is taken).
QString FreeSiteName(const QString& folderPath, const QString& baseName);
// Writes a new site: its host and, from an address, the initial folder and
// the user and protected password of a "user:pass@" part.
void WriteNewSite(const QString& sitePath, const QString& host, const FtpClipboardAddress& address);
// The default site's host, or the seeded placeholder when it has none.
QString DefaultSiteHost();

// True when every part of the path after the root is a name the store can
// hold alone, so that the path addresses exactly one key.
bool IsBookmarkPath(const QString& fullPath);

// Removes the node's key with everything below it. False (nothing removed)
// for a path that is no bookmark path.
bool DeleteBookmark(const QString& fullPath);
// Gives the folder or site at fullPath the new name, with all it holds; a
// folder's unnamed value becomes the new name. Another letter case renames
// in place. False (nothing changed) for an invalid name or one that another
// folder or site of the same parent already has; *why then says so.
bool RenameBookmark(
    const QString& fullPath, const QString& newName, bool isFolder, QString* why = nullptr);
