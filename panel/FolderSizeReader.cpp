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

int openFolder(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct Level {
    dev_t device;
    ino_t inode;
    int fd; // -1 while closed
    std::vector<std::string> folders; // sub-folders not walked yet
};

// Adds the regular files of one folder to total and notes its sub-folders.
void readLevel(Level& level, qint64& total)
{
    const int copy = ::dup(level.fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    struct stat st;
    while (const dirent* e = ::readdir(dir)) {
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
        if (S_ISREG(st.st_mode))
            total += st.st_size;
        else if (S_ISDIR(st.st_mode)) // file systems that give no type in the listing
            level.folders.emplace_back(name);
    }
    ::closedir(dir);
}

void closeLevels(std::vector<Level>& levels)
{
    for (const Level& l : levels) {
        if (l.fd >= 0)
            ::close(l.fd);
    }
}

} // namespace

std::optional<qint64> FolderSizeBytes(const QString& path, const QString& within)
{
    const QByteArray native = EncodeFileName(path);
    const int top = openFolder(AT_FDCWD, native.constData());
    if (top < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(top, &st) != 0) {
        ::close(top);
        return std::nullopt;
    }
    dev_t device = st.st_dev;
    struct stat listed;
    if (!within.isEmpty() && ::stat(EncodeFileName(within).constData(), &listed) == 0) {
        device = listed.st_dev;
        // A mount point below the listed folder: another file system's size.
        if (st.st_dev != device) {
            ::close(top);
            return std::nullopt;
        }
    }

    qint64 total = 0;
    std::vector<Level> levels;
    levels.push_back({ st.st_dev, st.st_ino, top, {} });
    readLevel(levels.back(), total);
    size_t lowestOpen = 0; // levels from here up hold their folder open
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.folders.empty()) {
            const int child = level.fd;
            levels.pop_back();
            if (!levels.empty() && levels.back().fd < 0) {
                // Open the parent again, and only if it is the same folder.
                Level& parent = levels.back();
                const int fd = openFolder(child, "..");
                if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != parent.device
                    || st.st_ino != parent.inode) {
                    if (fd >= 0)
                        ::close(fd);
                    ::close(child);
                    closeLevels(levels);
                    return std::nullopt; // the tree was moved while it was read
                }
                parent.fd = fd;
                lowestOpen = levels.size() - 1;
            }
            ::close(child);
            continue;
        }
        const std::string name = std::move(level.folders.back());
        level.folders.pop_back();
        const int sub = openFolder(level.fd, name.c_str());
        if (sub < 0)
            continue;
        if (::fstat(sub, &st) != 0 || st.st_dev != device) {
            ::close(sub);
            continue;
        }
        levels.push_back({ st.st_dev, st.st_ino, sub, {} });
        readLevel(levels.back(), total);
        if (levels.size() - lowestOpen > kOpenLimit) {
            ::close(levels[lowestOpen].fd);
            levels[lowestOpen].fd = -1;
            ++lowestOpen;
        }
    }
    return total;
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
    return ::access(EncodeFileName(path).constData(), W_OK) != 0;
}

PieDiskSpace VolumeSpaceKB(const QString& path)
{
    const VolumeBytes volume = ReadVolumeBytes(path);
    if (!volume.valid)
        return {};
    PieDiskSpace space;
    space.TotalFreeKB = RoundedKB(volume.free);
    space.UsedKB = RoundedKB(volume.total - volume.free);
    space.TotalKB = RoundedKB(volume.total);
    return space;
}
