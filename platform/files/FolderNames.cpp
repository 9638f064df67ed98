/*
 * Lists a folder's names as raw bytes, either from a path into decoded strings or from an open
 * descriptor into byte arrays. Both ways run through one readdir loop that drops "." and "..", and
 * each caller's lambda decides what to keep. Names gathered before a read error stay in the
 * result.
 */
#include "platform/files/FolderNames.h"

#include "platform/files/NativeName.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hands each entry but "." and ".." to take; 0 or the errno that ended the
// listing early.
template <typename Take> int readEntries(DIR* dir, const Take& take)
{
    for (;;) {
        // readdir gives null both at the end and on an error, and only errno tells them apart, so
        // it is cleared before each call; take may have left a value in it.
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (!de)
            return errno;
        const char* n = de->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            take(de);
    }
}

} // namespace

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
    const int err = readEntries(dir, [&](const dirent* de) {
        const char* n = de->d_name;
        if (!filter.hidden && n[0] == '.')
            return;
        if (filter.foldersOnly) {
            bool isDir = de->d_type == DT_DIR;
            // Some file systems leave the type unknown, and a link has to be followed, so both are
            // looked up. A dangling link fails fstatat and is left out.
            if (de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(::dirfd(dir), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                return;
        }
        names << DecodeFileName(QByteArray(n));
    });
    if (err != 0 && error)
        *error = err;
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
    const int err
        = readEntries(dir, [&](const dirent* de) { names->append(QByteArray(de->d_name)); });
    ::closedir(dir);
    return err;
}
