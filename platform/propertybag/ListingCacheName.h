#pragma once
// The name of a remote folder's listing cache file in FtpCache, one-to-one
// with the site and the folder: the engine writes the file under it, the
// panel reads and deletes it under it.
//
// The name is the site key, "_" and the folder, each with the characters a
// file name cannot hold (" * / : < > ? \ |), the escape "%" and the
// separator "_" written as "%" and two hex digits ("my:site" and "/" give
// "my%3Asite_%2F"). A name that would be too long for the file system keeps
// its first part readable and ends in a hash of the whole.

#include <QString>

QString ListingCacheName(const QString& siteKey, const QString& folder);
// What the cache names of the folder and of every folder below it begin with.
QString ListingCachePrefix(const QString& siteKey, const QString& folder);
