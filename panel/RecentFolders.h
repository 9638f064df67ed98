#pragma once
// The recent folders as a move-to-front list of nine entries, each a folder
// and its menu caption; entry 1 is the most recent.

#include <QString>
#include <array>

struct RecentFolderEntry {
    QString path;
    QString caption;
    bool operator==(const RecentFolderEntry&) const = default;
};
// Entries 1 to 9; element 0 is unused.
using RecentFolderTable = std::array<RecentFolderEntry, 10>;

// Puts the folder at entry 1: a folder listed at entries 1 to 8 moves up and
// the entries above it move down one place; any other folder pushes every
// entry down and the ninth drops out. Paths compare exactly. An empty path
// changes nothing.
void AddRecentFolder(RecentFolderTable& table, const QString& path);
