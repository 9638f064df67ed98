#pragma once
// A folder of ours that only the user may use: made 0700 where it is missing,
// or an existing one kept to the user alone. A link, a folder of another user
// or anything that is not a folder is never used, and nothing is changed
// through it: the rights are set on the open folder itself, never by name.

#include <QByteArray>
#include <QString>

// Opens the folder `name` (one level, no "/") in the folder open as dirFd
// (AT_FDCWD for the working folder), making it 0700 where it is missing. It
// must be a real folder owned by the user, no link; group and others lose any
// rights they had. The descriptor (O_DIRECTORY, close-on-exec), or -1 with
// errno set (ENOTDIR for a link or anything that is not a folder, EPERM for a
// folder of another user).
int OpenPrivateFolderAt(int dirFd, const QByteArray& name);

// The same for a path: the levels above its last are the user's own folders,
// made as usual where missing; the last one as above. False when it cannot be
// had.
bool MakePrivateFolder(const QString& path);
