#pragma once
// Facts of the file system for folder sizes: the bytes of a folder tree and
// the volume a folder stands on.

#include <QString>
#include <optional>

#include "panel/PieChart.h"
#include "platform/files/MountRoot.h"

// The bytes of the regular files in a folder's tree, at any depth. Symbolic
// links are never followed and folders of another file system (mount points)
// are not entered; a folder inside the tree that cannot be read adds nothing.
// The walk keeps to the file system of `within` (the listed folder, when
// given), so a mount point there has no value. No value either when the folder
// itself cannot be read, or was moved while it was read.
std::optional<qint64> FolderSizeBytes(const QString& path, const QString& within = {});

// What a path names, read through its own bytes (links followed).
enum class PathKind { Missing, Folder, Other };
PathKind KindOfPath(const QString& path);
// A folder the chart marks: hidden (its name starts with ".") or read-only.
bool IsRestrictedFolder(const QString& path);

// Free, used and total space of the path's volume in KB (64-bit); zeros when
// the path does not exist or its volume is not ready.
PieDiskSpace VolumeSpaceKB(const QString& path);
