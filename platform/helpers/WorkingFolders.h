#pragma once
// The folders the program keeps below its own folder (AppDataPath(), or the
// program folder an FTP engine is handed), each named here once with what it
// holds and whether the main window's close deletes it.

#include <QString>

#include <array>
#include <cstddef>

enum class WorkingFolder { Tmp, FtpTmpB, FtpTmpC, FtpCache, KeptEdits, Toolbar, Tools };

struct WorkingFolderRow {
    WorkingFolder folder;
    const char* name; // below the program folder
    const char* holds;
    bool forFtp; // made when an FTP panel is built
    bool closeDeletes; // the main window's close deletes it with all it holds
};

inline constexpr std::array kWorkingFolders {
    WorkingFolderRow { WorkingFolder::Tmp, "Tmp",
        "files downloaded for viewing or dragging out, and the shortcuts user tools start from",
        false, true },
    WorkingFolderRow { WorkingFolder::FtpTmpB, "FtpTmpB",
        "queue files waiting for the FTP engine of their site", true, true },
    WorkingFolderRow { WorkingFolder::FtpTmpC, "FtpTmpC",
        "queue files an FTP engine took, until their transfer ends", true, true },
    WorkingFolderRow {
        WorkingFolder::FtpCache, "FtpCache", "the listings of remote folders", true, true },
    // Outlives the close: it may hold the only copy of an edit.
    WorkingFolderRow { WorkingFolder::KeptEdits, "KeptEdits",
        "edits a save did not write, where the file's own folder could not take them", false,
        false },
    WorkingFolderRow {
        WorkingFolder::Toolbar, "Toolbar", "the extra buttons of the main toolbar", false, false },
    WorkingFolderRow { WorkingFolder::Tools, "tools", "the user's own tools", false, false },
};

constexpr bool WorkingFoldersInOrder()
{
    for (std::size_t i = 0; i < kWorkingFolders.size(); ++i) {
        if (std::size_t(kWorkingFolders[i].folder) != i)
            return false;
    }
    return true;
}
static_assert(WorkingFoldersInOrder(), "one row for each WorkingFolder, in its order");

constexpr const WorkingFolderRow& WorkingFolderOf(WorkingFolder folder)
{
    return kWorkingFolders[std::size_t(folder)];
}

QString WorkingFolderName(WorkingFolder folder);
// appPath + "/" + its name; empty for an empty appPath.
QString WorkingFolderIn(const QString& appPath, WorkingFolder folder);
// Below AppDataPath(); empty when that cannot be resolved.
QString WorkingFolderPath(WorkingFolder folder);
// Made private to the user where missing (MakeAppDataFolder); empty when it
// cannot be had.
QString MakeWorkingFolder(WorkingFolder folder);
