/*
 * Reads a directory in portions, so a large one need not hold up its caller. open takes the handle
 * and a stamp of the folder's state, then read is called again and again, appending entries until
 * it returns true. Most entries get their kind from the directory record alone, and a stat is made
 * where that is not enough. The stamp later lets changedSince tell whether a listing is still
 * good.
 */
#include "platform/shell/PTxShFolderRead.h"

#include "platform/files/NativeName.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Entries read between two looks at the clock.
constexpr qsizetype kEntriesPerClockLook = 256;

// The User flags repeat the owner bits and are not worked out for the running process. Mode 0644
// gives read and write for owner and user, and read for group and others.
QFile::Permissions permsOf(mode_t m)
{
    QFile::Permissions p;
    if (m & S_IRUSR)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (m & S_IWUSR)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (m & S_IXUSR)
        p |= QFile::ExeOwner | QFile::ExeUser;
    if (m & S_IRGRP)
        p |= QFile::ReadGroup;
    if (m & S_IWGRP)
        p |= QFile::WriteGroup;
    if (m & S_IXGRP)
        p |= QFile::ExeGroup;
    if (m & S_IROTH)
        p |= QFile::ReadOther;
    if (m & S_IWOTH)
        p |= QFile::WriteOther;
    if (m & S_IXOTH)
        p |= QFile::ExeOther;
    return p;
}

} // namespace

// Returns null with error set when the folder cannot be opened. Otherwise the object owns the
// handle, and closes it at the end of the listing or when destroyed.
std::unique_ptr<PTxShFolderRead> PTxShFolderRead::open(
    const QString& path, bool desktop, QString* error)
{
    const QByteArray native = EncodeFileName(path);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        *error = QStringLiteral("The folder \"%1\" cannot be read: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    std::unique_ptr<PTxShFolderRead> read(new PTxShFolderRead);
    read->m_dir = dir;
    read->m_folder = path;
    read->m_prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    read->m_desktop = desktop;
    read->m_desktopItemsDone = !desktop;
    struct stat st;
    // Taken before the first entry is read, so a change made during the reading shows up against
    // this stamp.
    if (::fstat(::dirfd(dir), &st) == 0) {
        // File times follow a clock that ticks every few milliseconds: a
        // change within a tick of the open leaves the same time behind.
        constexpr qint64 kClockTickNs = 20'000'000;
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The nanosecond part may be negative, which the seconds make up for: now 10.005 s and
        // change 9.995 s give 1,000,000,000 - 990,000,000 = 10,000,000 ns, which is below the tick
        // and so counts as lately. A change time in the future does too.
        const qint64 age = (qint64(now.tv_sec) - st.st_ctim.tv_sec) * 1'000'000'000
            + (now.tv_nsec - st.st_ctim.tv_nsec);
        read->m_stamp.changed = st.st_ctim;
        read->m_stamp.size = st.st_size;
        read->m_stamp.lately = age < kClockTickNs;
    }
    return read;
}

PTxShFolderRead::~PTxShFolderRead()
{
    if (m_dir)
        ::closedir(m_dir);
}

bool PTxShFolderRead::changedSince(const QString& folder, const Stamp& stamp)
{
    struct stat st;
    // A stamp taken too soon after a change proves nothing, and a folder that cannot be examined
    // counts as changed; both lead to a fresh read.
    if (stamp.lately || ::stat(EncodeFileName(folder).constData(), &st) != 0)
        return true;
    return st.st_ctim.tv_sec != stamp.changed.tv_sec || st.st_ctim.tv_nsec != stamp.changed.tv_nsec
        || st.st_size != stamp.size;
}

// True means the listing is complete, false that another call is needed. A negative most sets no
// limit. Calling again after the end returns true and adds nothing.
bool PTxShFolderRead::read(
    std::deque<ShellEntry>* out, qsizetype most, const QDeadlineTimer& deadline)
{
    // Added once, ahead of the real entries, and not counted against most.
    if (!m_desktopItemsDone) {
        m_desktopItemsDone = true;
        ShellEntry computer;
        computer.name = QStringLiteral("My Computer");
        computer.folded = computer.name.toCaseFolded();
        computer.virtualCsidl = 17;
        computer.isDir = true;
        out->push_back(std::move(computer));
        const QString home = QDir::cleanPath(QDir::homePath());
        // The desktop folder can be the home folder itself, which should not list itself.
        if (home != m_folder) {
            ShellEntry h = statEntry(home);
            if (!h.path.isEmpty()) {
                h.name = QStringLiteral("Home");
                h.folded = h.name.toCaseFolded();
                out->push_back(std::move(h));
            }
        }
    }
    if (!m_dir)
        return true;
    const int fd = ::dirfd(m_dir);
    for (qsizetype n = 0, looked = 0; most < 0 || n < most; ++looked) {
        // The first look comes after 255 reads, so even an expired deadline lets each call get on.
        // It stands before readdir because an entry taken and not stored would be lost to the next
        // call.
        if (looked % kEntriesPerClockLook == kEntriesPerClockLook - 1 && deadline.hasExpired())
            return false;
        const dirent* de = ::readdir(m_dir);
        if (!de) {
            ::closedir(m_dir);
            m_dir = nullptr;
            return true;
        }
        const char* name = de->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        ShellEntry& e = out->emplace_back();
        if (!fillFromDirent(fd, de, &e)) {
            out->pop_back(); // gone since the read
            continue;
        }
        nameEntry(&e, name, m_prefix);
        // Looked up by path, so nameEntry has to run first.
        e.checked = !m_checked.isEmpty() && m_checked.contains(e.path);
        ++n;
    }
    return false;
}

// An empty path in the result means that the stat failed; the name is filled in either way.
ShellEntry PTxShFolderRead::statEntry(const QString& path)
{
    ShellEntry e;
    const QFileInfo fi(path);
    e.name = fi.fileName();
    e.folded = e.name.toCaseFolded();
    e.path = path;
    e.hidden = e.name.startsWith(QLatin1Char('.'));
    if (!statAt(AT_FDCWD, EncodeFileName(path).constData(), &e))
        e.path.clear();
    return e;
}

// For a link that resolves, kind, size, time and permissions are the target's, while isLink stays
// true. On failure out is left untouched.
bool PTxShFolderRead::statAt(int dirFd, const char* nativeName, ShellEntryStat* out)
{
    struct stat st;
    if (::fstatat(dirFd, nativeName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    ShellEntryStat read;
    read.isLink = S_ISLNK(st.st_mode);
    if (read.isLink) {
        struct stat target;
        if (::fstatat(dirFd, nativeName, &target, 0) == 0)
            st = target; // a broken link stays a file of its own
    }
    read.isDir = S_ISDIR(st.st_mode);
    // -1 marks a folder, so that it differs from an empty file with size 0.
    read.size = read.isDir ? -1 : qint64(st.st_size);
    read.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    read.perms = permsOf(st.st_mode);
    read.statted = true;
    out->setStat(read);
    return true;
}

// A plain type sets isDir alone and costs no stat; size, time and permissions are not filled in
// here.
bool PTxShFolderRead::fillFromDirent(int dirFd, const dirent* de, ShellEntry* e)
{
    switch (de->d_type) {
    case DT_DIR:
        e->isDir = true;
        return true;
    case DT_REG:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
        e->isDir = false;
        return true;
    // Links need their target looked at to tell whether they lead to a folder, and some file
    // systems report no type at all. This is the one way to a false result, when the entry has
    // vanished or cannot be examined.
    default:
        return statAt(dirFd, de->d_name, e);
    }
}

// prefix must end with a slash, as open makes sure, because the name is joined straight onto it.
void PTxShFolderRead::nameEntry(ShellEntry* e, const char* nativeName, const QString& prefix)
{
    e->name = DecodeFileName(nativeName);
    e->folded = e->name.toCaseFolded();
    e->path = prefix + e->name;
    e->hidden = nativeName[0] == '.';
}
