#include "platform/files/RenameNoReplace.h"

#include "platform/files/NativeName.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

int renameExclusive(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link cannot replace either.
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
    }
    // Neither: the best that is left is to look first.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool sameItem(const QByteArray& a, const QByteArray& b)
{
    struct stat sa, sb;
    return ::lstat(a.constData(), &sa) == 0 && ::lstat(b.constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

} // namespace

int RenameNoReplace(const QString& fromPath, const QString& toPath)
{
    const QByteArray from = EncodeFileName(fromPath);
    const QByteArray to = EncodeFileName(toPath);
    const int err = renameExclusive(from, to);
    if (err != EEXIST || from == to || folderOf(from) != folderOf(to)
        || fromPath.compare(toPath, Qt::CaseInsensitive) != 0 || !sameItem(from, to))
        return err;
    // The new name found the item itself (a case-insensitive file system), or a
    // hard link of it: step aside under a free name, then take the new one.
    QByteArray aside;
    int st = EEXIST;
    for (int attempt = 0; attempt < 16 && st == EEXIST; ++attempt) {
        aside = folderOf(from) + ".corvane-rename-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        st = renameExclusive(from, aside);
    }
    if (st != 0)
        return st;
    const int last = renameExclusive(aside, to);
    if (last != 0)
        renameExclusive(aside, from);
    return last;
}
