#pragma once
// Where the working folders live (Tmp, FtpTmpB, FtpTmpC, FtpCache, tools,
// Toolbar): $CORVANE_HOME when set, else <XDG data home>/corvane.

#include <QString>

// Absolute, cleaned, no trailing "/". Empty when no folder can be resolved:
// callers that delete must then delete nothing.
QString AppDataPath();

// AppDataPath() + "/" + name, or empty when AppDataPath() is empty or name is
// empty or climbs out of it ("..", "/").
QString AppDataFolder(const QString& name);
