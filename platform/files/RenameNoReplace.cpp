/*
 * Moves an item to a new name and answers 0 or an errno, EEXIST where that name is taken. The
 * public functions all end in the descriptor-based renameExclusive, which tries renameat2, then a
 * hard link, then a look followed by a plain rename. The single-folder form also handles a name
 * that changes only in case, by way of a temporary name.
 */
#include "platform/files/RenameNoReplace.h"

#include "platform/files/NativeName.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

int renameExclusive(int fromDirFd, const QByteArray& from, int toDirFd, const QByteArray& to)
{
    if (::renameat2(fromDirFd, from.constData(), toDirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only a missing flag or system call leads on to the other ways; an answer such as EEXIST is
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link cannot replace either.
    struct stat st;
    if (::fstatat(fromDirFd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // Folders cannot be hard-linked, so they go straight to the look below.
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromDirFd, from.constData(), toDirFd, to.constData(), 0) == 0) {
            ::unlinkat(fromDirFd, from.constData(), 0);
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
    }
    // Neither: the best that is left is to look first.
    if (::fstatat(toDirFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDirFd, from.constData(), toDirFd, to.constData()) == 0 ? 0 : errno;
}

int renameExclusive(int dirFd, const QByteArray& from, const QByteArray& to)
{
    return renameExclusive(dirFd, from, dirFd, to);
}

bool sameItem(int dirFd, const QByteArray& a, const QByteArray& b)
{
    struct stat sa, sb;
    return ::fstatat(dirFd, a.constData(), &sa, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstatat(dirFd, b.constData(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // The slash stays, so "a/b" gives "a/" and a bare name gives nothing; a leaf can be appended
    // to either.
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

} // namespace

int RenameNoReplace(const QString& fromPath, const QString& toPath)
{
    return RenameNoReplaceAt(AT_FDCWD, EncodeFileName(fromPath), EncodeFileName(toPath));
}

int RenameNoReplaceAt(int dirFd, const QByteArray& from, const QByteArray& to)
{
    const int err = renameExclusive(dirFd, from, to);
    // Goes on only for a case change within one folder, such as "a/Note" to "a/note", where both
    // names reach one inode.
    if (err != EEXIST || from == to || folderOf(from) != folderOf(to)
        || DecodeFileName(from).compare(DecodeFileName(to), Qt::CaseInsensitive) != 0
        || !sameItem(dirFd, from, to))
        return err;
    // The new name found the item itself (a case-insensitive file system), or a
    // hard link of it: step aside under a free name, then take the new one.
    QByteArray aside;
    int st = EEXIST;
    for (int attempt = 0; attempt < 16 && st == EEXIST; ++attempt) {
        aside = folderOf(from) + ".corvane-rename-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        st = renameExclusive(dirFd, from, aside);
    }
    if (st != 0)
        return st;
    const int last = renameExclusive(dirFd, aside, to);
    // The new name was taken meanwhile: the item goes back to its old name, and the caller gets
    // the error of the second step.
    if (last != 0)
        renameExclusive(dirFd, aside, from);
    return last;
}

int RenameNoReplaceAt(int fromDirFd, const QByteArray& from, int toDirFd, const QByteArray& to)
{
    return renameExclusive(fromDirFd, from, toDirFd, to);
}
