/*
 * Adds up the file sizes of a folder tree by a depth-first walk over open descriptors, which can
 * pause at a deadline. The constructor opens the top folder; Step reads the entries of the deepest
 * level, then enters its noted sub-folders one at a time and climbs when none is left. The levels
 * vector is the path from the top to the current folder, so an empty vector means the walk has
 * ended, and Result gives a value only then. The functions after the walk answer single questions
 * about a path or its volume.
 */
#include "panel/FolderSizeReader.h"

#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/NativeName.h"
#include "platform/shell/VolumeSpace.h"

namespace {

// Folders held open at once, whatever the depth: deeper levels are closed and
// opened again from their child ("..") when the walk comes back to them.
constexpr size_t kOpenLimit = 64;
// Entries read between two looks at the clock.
constexpr int kEntriesPerLook = 32;

// Resolves a single name against an open parent, so the depth of the tree never makes a path too
// long. The flags make the open fail when a link or a file stands where the folder was listed.
int openFolder(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct Level {
    // Device and inode together identify the folder when it is opened again after its descriptor
    // was closed.
    dev_t device;
    ino_t inode;
    int fd; // -1 while closed
    std::vector<std::string> folders; // sub-folders not walked yet
    DIR* reading = nullptr; // while its entries are read
};

// Starts reading a folder's entries, through a descriptor of its own.
void startReading(Level& level)
{
    // closedir also closes the descriptor its stream was made from. Reading from a duplicate keeps
    // level.fd usable for fstatat and openat. If this fails, reading stays null and the folder
    // adds nothing.
    const int copy = ::dup(level.fd);
    level.reading = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!level.reading && copy >= 0)
        ::close(copy);
}

// Adds the regular files of the folder to total and notes its sub-folders,
// until its last entry (true) or until `until` has passed.
bool readEntries(Level& level, TreeBytes& total, const QDeadlineTimer& until)
{
    struct stat st;
    for (int count = 1;; ++count) {
        // The first look comes after 31 entries, so even a call whose deadline has passed makes
        // progress. The stream stays open on false, and the next Step reads on from the same
        // entry.
        if (count % kEntriesPerLook == 0 && until.hasExpired())
            return false;
        const dirent* e = ::readdir(level.reading);
        if (!e)
            break;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (e->d_type == DT_LNK)
            continue;
        if (e->d_type == DT_DIR) {
            level.folders.emplace_back(name);
            continue;
        }
        if (::fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            total.apparent += st.st_size;
            // st_blocks counts units of 512 bytes whatever the block size of the file system: 8
            // blocks are 4096 bytes.
            total.allocated += qint64(st.st_blocks) * 512;
        } else if (S_ISDIR(st.st_mode)) { // file systems that give no type in the listing
            level.folders.emplace_back(name);
        }
    }
    ::closedir(level.reading);
    level.reading = nullptr;
    return true;
}

} // namespace

struct FolderSizeWalk::State {
    std::vector<Level> levels;
    size_t lowestOpen = 0; // levels from here up hold their folder open
    dev_t device = 0;
    TreeBytes total;
    bool failed = false;

    void closeAll()
    {
        for (const Level& l : levels) {
            if (l.reading)
                ::closedir(l.reading);
            if (l.fd >= 0)
                ::close(l.fd);
        }
        levels.clear();
    }
    ~State() { closeAll(); }
};

FolderSizeWalk::FolderSizeWalk(const QString& path, const QString& within)
    : m(std::make_unique<State>())
{
    // Holds for each early return below; it is cleared only once the top folder is accepted.
    m->failed = true;
    const QByteArray native = EncodeFileName(path);
    const int top = openFolder(AT_FDCWD, native.constData());
    if (top < 0)
        return;
    struct stat st;
    if (::fstat(top, &st) != 0) {
        ::close(top);
        return;
    }
    m->device = st.st_dev;
    struct stat listed;
    // When `within` cannot be read, the walk keeps to the folder's own file system.
    if (!within.isEmpty() && ::stat(EncodeFileName(within).constData(), &listed) == 0) {
        m->device = listed.st_dev;
        // A mount point below the listed folder: another file system's size.
        if (st.st_dev != m->device) {
            ::close(top);
            return;
        }
    }
    m->failed = false;
    m->levels.push_back({ st.st_dev, st.st_ino, top, {} });
    startReading(m->levels.back());
}

FolderSizeWalk::~FolderSizeWalk() = default;

bool FolderSizeWalk::Step(const QDeadlineTimer& until)
{
    std::vector<Level>& levels = m->levels;
    struct stat st;
    while (!levels.empty()) {
        // This reference ends with the next push_back or pop_back on levels, so what is needed
        // later is copied out first.
        Level& level = levels.back();
        if (level.reading) {
            if (!readEntries(level, m->total, until))
                return false;
            continue;
        }
        if (level.folders.empty()) {
            const int child = level.fd;
            levels.pop_back();
            if (!levels.empty() && levels.back().fd < 0) {
                // Open the parent again, and only if it is the same folder.
                Level& parent = levels.back();
                // The child's descriptor must stay open until here: it is the only way back to a
                // closed parent. If the child was moved meanwhile, ".." leads to another folder,
                // which the device and inode show.
                const int fd = openFolder(child, "..");
                if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != parent.device
                    || st.st_ino != parent.inode) {
                    if (fd >= 0)
                        ::close(fd);
                    ::close(child);
                    m->closeAll();
                    m->failed = true; // the tree was moved while it was read
                    return true;
                }
                parent.fd = fd;
                // The levels below this one are still closed. With 70 levels, 0 to 5 are closed
                // and lowestOpen is 6; climbing back to level 5 opens it and sets lowestOpen to 5.
                m->lowestOpen = levels.size() - 1;
            }
            ::close(child);
        } else {
            const std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            const int sub = openFolder(level.fd, name.c_str());
            if (sub >= 0 && (::fstat(sub, &st) != 0 || st.st_dev != m->device)) {
                ::close(sub);
            } else if (sub >= 0) {
                levels.push_back({ st.st_dev, st.st_ino, sub, {} });
                startReading(levels.back());
                // One close is enough, as each pass adds at most one level. The highest level kept
                // closed is always an ancestor, to be opened again on the way up.
                if (levels.size() - m->lowestOpen > kOpenLimit) {
                    ::close(levels[m->lowestOpen].fd);
                    levels[m->lowestOpen].fd = -1;
                    ++m->lowestOpen;
                }
            }
        }
        // The last level may just have been closed, in which case the walk is done although the
        // time is up.
        if (until.hasExpired())
            return levels.empty();
    }
    return true;
}

std::optional<TreeBytes> FolderSizeWalk::Result() const
{
    if (m->failed || !m->levels.empty())
        return std::nullopt;
    return m->total;
}

std::optional<qint64> FolderSizeBytes(const QString& path, const QString& within)
{
    FolderSizeWalk walk(path, within);
    while (!walk.Step(QDeadlineTimer(QDeadlineTimer::Forever))) { }
    const std::optional<TreeBytes> bytes = walk.Result();
    return bytes ? std::optional<qint64>(bytes->apparent) : std::nullopt;
}

PathKind KindOfPath(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool IsRestrictedFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (path.mid(slash + 1).startsWith(u'.'))
        return true;
    // access also fails for a folder that is gone, which therefore counts as restricted.
    return ::access(EncodeFileName(path).constData(), W_OK) != 0;
}

std::optional<qint64> AllocatedFileBytes(const QString& path)
{
    struct stat st;
    if (::lstat(EncodeFileName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_blocks) * 512;
}

PieDiskSpace VolumeSpaceKB(const QString& path)
{
    const VolumeBytes volume = ReadVolumeBytes(path);
    if (!volume.valid)
        return {};
    PieDiskSpace space;
    space.TotalFreeKB = RoundedKB(volume.free);
    // Taken from the byte counts, not from the two rounded figures.
    space.UsedKB = RoundedKB(volume.total - volume.free);
    space.TotalKB = RoundedKB(volume.total);
    return space;
}
