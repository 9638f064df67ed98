/*
 * Turns a WorkingFolder into its name or path through its row in kWorkingFolders; only
 * MakeWorkingFolder creates anything on the disk.
 */
#include "platform/helpers/WorkingFolders.h"

#include "platform/helpers/mAppPaths.h"

QString WorkingFolderName(WorkingFolder folder)
{
    return QString::fromLatin1(WorkingFolderOf(folder).name);
}

QString WorkingFolderIn(const QString& appPath, WorkingFolder folder)
{
    // Otherwise an empty appPath would give a folder in the file system's root, such as "/Tmp".
    if (appPath.isEmpty())
        return {};
    return appPath + QLatin1Char('/') + WorkingFolderName(folder);
}

QString WorkingFolderPath(WorkingFolder folder)
{
    return AppDataFolder(WorkingFolderName(folder));
}

QString MakeWorkingFolder(WorkingFolder folder)
{
    return MakeAppDataFolder(WorkingFolderName(folder));
}
