#include "platform/files/FolderNames.h"

#include "platform/files/NativeName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

QStringList FolderNames(const QString& folder, FolderNameFilter filter)
{
    QStringList names;
    DIR* dir = ::opendir(EncodeFileName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* de = ::readdir(dir)) {
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        if (!filter.hidden && n[0] == '.')
            continue;
        if (filter.foldersOnly) {
            bool isDir = de->d_type == DT_DIR;
            if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(::dirfd(dir), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
        }
        names << DecodeFileName(QByteArray(n));
    }
    ::closedir(dir);
    return names;
}
