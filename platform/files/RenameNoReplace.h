#pragma once
// Renames an item without ever replacing another one: the check and the
// rename are one step (renameat2 with RENAME_NOREPLACE), so nothing that
// appears in between is overwritten. A rename that only changes the case of
// the name is the same rule; on a case-insensitive file system, where the new
// name finds the item itself, it goes through a temporary name.

#include <QByteArray>
#include <QString>

// 0 on success, else the errno (EEXIST when the new name is taken).
int RenameNoReplace(const QString& from, const QString& to);
// The same for names relative to an open folder (AT_FDCWD for the working
// folder), given in their own bytes.
int RenameNoReplaceAt(int dirFd, const QByteArray& from, const QByteArray& to);
// From one open folder into another; no case-only renames here.
int RenameNoReplaceAt(int fromDirFd, const QByteArray& from, int toDirFd, const QByteArray& to);
