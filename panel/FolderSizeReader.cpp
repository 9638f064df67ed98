#include "panel/FolderSizeReader.h"

#include <QFileInfo>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/NativeName.h"
#include "platform/shell/VolumeSpace.h"

namespace {

// Deeper folders are left out: each level holds one open descriptor.
constexpr size_t kMaxDepth = 256;

int openFolder(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::optional<qint64> FolderSizeBytes(const QString& path)
{
    const QByteArray native = EncodeFileName(path);
    const int top = openFolder(AT_FDCWD, native.constData());
    if (top < 0)
        return std::nullopt;
    struct stat st;
    DIR* first = ::fstat(top, &st) == 0 ? ::fdopendir(top) : nullptr;
    if (!first) {
        ::close(top);
        return std::nullopt;
    }
    const dev_t device = st.st_dev;

    qint64 total = 0;
    std::vector<DIR*> stack { first };
    while (!stack.empty()) {
        DIR* dir = stack.back();
        const dirent* e = ::readdir(dir);
        if (!e) {
            ::closedir(dir);
            stack.pop_back();
            continue;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const int fd = ::dirfd(dir);
        if (e->d_type == DT_LNK)
            continue;
        if (e->d_type == DT_DIR) {
            if (stack.size() >= kMaxDepth)
                continue;
            const int sub = openFolder(fd, name);
            if (sub < 0)
                continue;
            DIR* child = nullptr;
            if (::fstat(sub, &st) == 0 && st.st_dev == device)
                child = ::fdopendir(sub);
            if (child)
                stack.push_back(child);
            else
                ::close(sub);
            continue;
        }
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            total += st.st_size;
        } else if (S_ISDIR(st.st_mode) && e->d_type == DT_UNKNOWN && stack.size() < kMaxDepth
            && st.st_dev == device) {
            // File systems that give no type in the listing.
            const int sub = openFolder(fd, name);
            DIR* child = sub >= 0 ? ::fdopendir(sub) : nullptr;
            if (child)
                stack.push_back(child);
            else if (sub >= 0)
                ::close(sub);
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
