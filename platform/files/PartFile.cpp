#include "platform/files/PartFile.h"

#include "platform/files/RenameNoReplace.h"

#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How a nameless file gets its name; the same for every folder of a process.
enum class LinkWay { Unknown, EmptyPath, ProcFd, None };
LinkWay gLinkWay = LinkWay::Unknown;

QByteArray randomPartName()
{
    return QByteArray(PartFile::kPrefix)
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Links the open nameless file fd in as dirFd/name the given way.
int linkWay(LinkWay way, int fd, int dirFd, const QByteArray& name)
{
    if (way == LinkWay::EmptyPath)
        return ::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A nameless file of its own tells which way works here (AT_EMPTY_PATH
// needs a privilege on older kernels; /proc may be missing): it is linked
// under a random name and unlinked again, before any data depends on it. A
// file once linked cannot be linked again after its unlink.
LinkWay findLinkWay(int dirFd)
{
    for (const LinkWay way : { LinkWay::EmptyPath, LinkWay::ProcFd }) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0)
                return LinkWay::Unknown;
            const QByteArray probe = randomPartName();
            const int err = linkWay(way, fd, dirFd, probe);
            ::close(fd);
            if (err == 0) {
                ::unlinkat(dirFd, probe.constData(), 0);
                return way;
            }
            if (err != EEXIST)
                break;
        }
    }
    return LinkWay::None;
}

} // namespace

PartFile::~PartFile()
{
    drop();
}

int PartFile::open(int dirFd, bool nameless)
{
    drop();
    m_dirFd = dirFd;
    if (nameless && gLinkWay != LinkWay::None) {
        m_fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            if (gLinkWay == LinkWay::Unknown)
                gLinkWay = findLinkWay(dirFd);
            if (gLinkWay == LinkWay::EmptyPath || gLinkWay == LinkWay::ProcFd)
                return 0;
            ::close(m_fd);
            m_fd = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno; // a reason that a named file would meet as well
        }
    }
    return openNamed();
}

int PartFile::openNamed()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = randomPartName();
        const int fd = ::openat(
            m_dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // Held while it is written: a later copy leaves it alone until then.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_fd = fd;
        m_name = name;
        return 0;
    }
    return EEXIST;
}

int PartFile::linkNameless(const QByteArray& name)
{
    return linkWay(gLinkWay, m_fd, m_dirFd, name);
}

int PartFile::commit(const QByteArray& name, bool replace)
{
    if (m_fd < 0)
        return EBADF;
    int err = 0;
    if (named()) {
        err = replace
            ? (::renameat(m_dirFd, m_name.constData(), m_dirFd, name.constData()) == 0 ? 0 : errno)
            : RenameNoReplaceAt(m_dirFd, m_name, name);
        if (err == 0)
            m_name.clear();
    } else if (!replace) {
        err = linkNameless(name);
    } else {
        // A link cannot replace: a named step first, then one rename over it.
        QByteArray step;
        for (int attempt = 0; attempt < 16; ++attempt) {
            step = randomPartName();
            err = linkNameless(step);
            if (err != EEXIST)
                break;
        }
        if (err == 0 && ::renameat(m_dirFd, step.constData(), m_dirFd, name.constData()) != 0) {
            err = errno;
            ::unlinkat(m_dirFd, step.constData(), 0);
        }
    }
    if (err != 0)
        return err;
    const int closed = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    return closed;
}

void PartFile::drop()
{
    if (m_fd < 0)
        return;
    if (named())
        ::unlinkat(m_dirFd, m_name.constData(), 0);
    ::close(m_fd);
    m_fd = -1;
    m_name.clear();
}

QByteArray PartFile::linkName()
{
    return QByteArray(kPrefix) + "link-" + QByteArray::number(::getpid());
}

int RemoveStalePartFiles(int dirFd, int minAgeSeconds)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    const size_t prefixLength = std::strlen(PartFile::kPrefix);
    QList<QByteArray> names;
    while (const dirent* de = ::readdir(dir)) {
        if (std::strncmp(de->d_name, PartFile::kPrefix, prefixLength) == 0)
            names << QByteArray(de->d_name);
    }
    ::closedir(dir);
    const time_t now = ::time(nullptr);
    const QByteArray linkPrefix = QByteArray(PartFile::kPrefix) + "link-";
    int removed = 0;
    for (const QByteArray& name : std::as_const(names)) {
        const int fd
            = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A link a killed copy made and never renamed: no lock can tell,
            // its age does.
            struct stat link { };
            if (errno == ELOOP && name.startsWith(linkPrefix)
                && ::fstatat(dirFd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(link.st_mode) && link.st_uid == ::geteuid()
                && now - link.st_ctim.tv_sec >= minAgeSeconds
                && ::unlinkat(dirFd, name.constData(), 0) == 0)
                ++removed;
            continue;
        }
        struct stat st { };
        struct stat now_st { };
        // Ours, no copy holds it, and still the file under that name.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_ctim.tv_sec >= minAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, name.constData(), &now_st, AT_SYMLINK_NOFOLLOW) == 0
            && now_st.st_dev == st.st_dev && now_st.st_ino == st.st_ino
            && ::unlinkat(dirFd, name.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}
