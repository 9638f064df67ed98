#include "platform/files/FolderNames.h"

#include "platform/files/NativeName.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList FolderNames(const QString& folder, FolderNameFilter filter, int* error)
{
    QStringList names;
    if (error)
        *error = 0;
    DIR* dir = ::opendir(EncodeFileName(folder).constData());
    if (!dir) {
        if (error)
            *error = errno;
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (!de) {
            if (errno != 0 && error)
                *error = errno;
            break;
        }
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

int FolderNamesAt(int dirFd, QList<QByteArray>* names)
{
    const int fd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    // The copy shares the caller's place in the folder: from the start.
    ::rewinddir(dir);
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (!de) {
            err = errno;
            break;
        }
        const char* n = de->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names->append(QByteArray(n));
    }
    ::closedir(dir);
    return err;
}
