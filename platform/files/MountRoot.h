#pragma once
// Whether a folder is the root of a mounted volume: what the design calls a
// drive root ("C:\").

#include <QString>

// "/" and every mount point; false for an empty path and for anything that is
// no folder.
bool IsMountRoot(const QString& path);
