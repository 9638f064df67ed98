#pragma once
// Where the working folders (WorkingFolders.h) live: $CORVANE_HOME when set,
// else <XDG data home>/corvane.

#include <QString>

// Absolute, cleaned, no trailing "/". Empty when no folder can be resolved:
// callers that delete must then delete nothing.
QString AppDataPath();

// AppDataPath() + "/" + name, or empty when AppDataPath() is empty or name is
// empty or climbs out of it ("..", "/").
QString AppDataFolder(const QString& name);

// Makes the working folder `name` (the base itself for an empty name) private
// to the user: created 0700 where missing, and the base and the folder lose
// any rights of group and others they were given. A folder below the base
// that is a link or not the user's is not used (PrivateFolder.h). Returns the
// path, or empty when it cannot be had.
QString MakeAppDataFolder(const QString& name);
