#pragma once
// Facts of the file system for folder sizes: the bytes of a folder tree and
// the volume a folder stands on.

#include <QDeadlineTimer>
#include <QString>
#include <memory>
#include <optional>

#include "panel/PieChart.h"
#include "platform/files/MountRoot.h"

// The bytes of the regular files in a tree: as their sizes say, and as the
// volume holds them (a sparse file's apparent size can be far beyond both).
struct TreeBytes {
    qint64 apparent = 0;
    qint64 allocated = 0;
};

// The walk of one folder's tree, in steps, so that its caller can let events
// run between them. Symbolic links are never followed and folders of another
// file system (mount points) are not entered; a folder inside the tree that
// cannot be read adds nothing. The walk keeps to the file system of `within`
// (the listed folder, when given), so a mount point there has no value. No
// value either when the folder itself cannot be read, or was moved while it
// was read. Folders of any depth; only a bounded number held open at once.
class FolderSizeWalk {
public:
    explicit FolderSizeWalk(const QString& path, const QString& within = {});
    ~FolderSizeWalk();
    FolderSizeWalk(const FolderSizeWalk&) = delete;
    FolderSizeWalk& operator=(const FolderSizeWalk&) = delete;

    // Walks on until the tree is read or `until` has passed; true once the
    // tree is read (or could not be).
    bool Step(const QDeadlineTimer& until);
    // What the finished walk found.
    std::optional<TreeBytes> Result() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

// The whole walk at once: the apparent bytes.
std::optional<qint64> FolderSizeBytes(const QString& path, const QString& within = {});

// What a path names, read through its own bytes (links followed).
enum class PathKind { Missing, Folder, Other };
PathKind KindOfPath(const QString& path);
// A folder the chart marks: hidden (its name starts with ".") or read-only.
bool IsRestrictedFolder(const QString& path);
// The bytes a file takes on its volume (a link itself, not its target); no
// value when it cannot be read.
std::optional<qint64> AllocatedFileBytes(const QString& path);

// Free, used and total space of the path's volume in KB (64-bit); zeros when
// the path does not exist or its volume is not ready.
PieDiskSpace VolumeSpaceKB(const QString& path);
