#include "platform/files/Trash.h"

#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An info file's name is the entry's name and ".trashinfo"; both must fit
// in one folder entry.
constexpr qsizetype kInfoSuffix = 10;
constexpr qsizetype kLongestEntry = NAME_MAX - kInfoSuffix;
// Numbered names first ("a.2.txt" ...), then random ones: a name trashed
// thousands of times costs no more than a few hundred tries.
constexpr int kNumberedAttempts = 100;
constexpr int kAttempts = 200;

QString errorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A new folder made private, or the one that is there.
bool makeFolderAt(int dirFd, const char* name)
{
    return ::mkdirat(dirFd, name, 0700) == 0 || errno == EEXIST;
}

// A folder of the trash: a real folder (no link) of ours on the item's volume.
int openOwnFolderAt(int dirFd, const char* name, dev_t device, int* err)
{
    if (!makeFolderAt(dirFd, name)) {
        *err = errno;
        return -1;
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_dev != device) {
        *err = EPERM;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where the home trash lives: $XDG_DATA_HOME when it is an absolute path,
// else ~/.local/share.
QByteArray dataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return xdg;
    const QByteArray home = qgetenv("HOME");
    return home.startsWith('/') ? home + "/.local/share" : QByteArray();
}

} // namespace

Trash::Trash() = default;

Trash::~Trash()
{
    auto closeBin = [](const Bin& bin) {
        if (bin.files >= 0)
            ::close(bin.files);
        if (bin.info >= 0)
            ::close(bin.info);
    };
    closeBin(m_home);
    for (const auto& [device, bin] : m_volumes)
        closeBin(bin);
}

QByteArray Trash::EntryName(const QByteArray& name, int attempt)
{
    const QByteArray tag = attempt <= 1 ? QByteArray()
        : attempt <= kNumberedAttempts
        ? '.' + QByteArray::number(attempt)
        : '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // The number goes before the extension, which a dot-name has none of.
    const qsizetype dot = name.indexOf('.', 1);
    QByteArray stem = dot < 0 ? name : name.left(dot);
    QByteArray ext = dot < 0 ? QByteArray() : name.mid(dot);
    const qsizetype room = kLongestEntry - tag.size();
    if (stem.size() + ext.size() > room) {
        if (ext.size() > room / 2) { // a long tail after a dot is no extension
            stem = name;
            ext.clear();
        }
        qsizetype keep = room - ext.size();
        // Never half a UTF-8 character.
        while (keep > 0 && (uchar(stem.at(keep)) & 0xC0) == 0x80)
            --keep;
        stem.truncate(keep);
    }
    return stem + tag + ext;
}

bool Trash::openTrashFolders(int trashFd, Bin* bin, dev_t device)
{
    int err = 0;
    bin->files = openOwnFolderAt(trashFd, "files", device, &err);
    if (bin->files >= 0)
        bin->info = openOwnFolderAt(trashFd, "info", device, &err);
    if (bin->info >= 0)
        return true;
    if (bin->files >= 0)
        ::close(bin->files);
    bin->files = -1;
    bin->why = QStringLiteral("the trash \"%1\" cannot be used: %2")
                   .arg(DisplayFileName(DecodeFileName(bin->where)), errorText(err));
    return false;
}

void Trash::openHomeBin()
{
    m_homeOpened = true;
    const QByteArray data = dataHome();
    if (data.isEmpty()) {
        m_home.why = QStringLiteral("there is no home folder to keep a trash in");
        return;
    }
    m_home.where = data + "/Trash";
    // The volume the home trash serves is known even when it cannot be made.
    QByteArray existing = data;
    struct stat st;
    while (::stat(existing.constData(), &st) != 0 && existing != "/")
        existing = parentOf(existing);
    m_homeDevice = st.st_dev;
    // Made private, folder by folder, where it is missing.
    for (qsizetype slash = data.indexOf('/', 1); slash > 0; slash = data.indexOf('/', slash + 1))
        ::mkdir(data.left(slash).constData(), 0700);
    ::mkdir(data.constData(), 0700);
    ::mkdir(m_home.where.constData(), 0700);
    // The user's own trash may be a link they made; inside it nothing is followed.
    const int fd = ::open(m_home.where.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        m_home.why = QStringLiteral("the trash \"%1\" cannot be made: %2")
                         .arg(DisplayFileName(DecodeFileName(m_home.where)), errorText(err));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_homeDevice = st.st_dev;
    openTrashFolders(fd, &m_home, st.st_dev);
    ::close(fd);
}

Trash::Bin Trash::openVolumeBin(const QByteArray& nativePath, dev_t device) const
{
    Bin bin;
    // The volume's top folder: the highest folder above the item on its device.
    char* real = ::realpath(parentOf(nativePath).constData(), nullptr);
    if (!real) {
        bin.why = QStringLiteral("its folder cannot be read: %1").arg(errorText(errno));
        return bin;
    }
    QByteArray top(real);
    ::free(real);
    struct stat st;
    if (::stat(top.constData(), &st) != 0 || st.st_dev != device) {
        bin.why = QStringLiteral("it is a mounted volume itself");
        return bin;
    }
    while (top != "/") {
        const QByteArray up = parentOf(top);
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    const int topFd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (topFd < 0) {
        bin.why = QStringLiteral("its volume cannot be read: %1").arg(errorText(errno));
        return bin;
    }
    bin.root = top;
    const QByteArray prefix = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    int err = 0;
    // A shared .Trash counts only as a real folder with the sticky bit, so
    // that nobody else can take our folder out of it.
    if (::fstatat(topFd, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        const int shared
            = ::openat(topFd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int own = shared < 0 ? -1 : openOwnFolderAt(shared, uid.constData(), device, &err);
        if (shared >= 0)
            ::close(shared);
        if (own >= 0) {
            bin.where = prefix + "/.Trash/" + uid;
            const bool ok = openTrashFolders(own, &bin, device);
            ::close(own);
            if (ok) {
                ::close(topFd);
                return bin;
            }
        }
    }
    const QByteArray ownName = ".Trash-" + uid;
    const int own = openOwnFolderAt(topFd, ownName.constData(), device, &err);
    ::close(topFd);
    if (own < 0) {
        bin.why = QStringLiteral("the volume at %1 has no trash, and none can be made there: %2")
                      .arg(DisplayFileName(DecodeFileName(top)), errorText(err));
        return bin;
    }
    bin.where = prefix + '/' + ownName;
    openTrashFolders(own, &bin, device);
    ::close(own);
    return bin;
}

const Trash::Bin& Trash::binFor(const QByteArray& nativePath, dev_t device)
{
    if (!m_homeOpened)
        openHomeBin();
    if (device == m_homeDevice)
        return m_home;
    auto it = m_volumes.find(device);
    if (it == m_volumes.end())
        it = m_volumes.emplace(device, openVolumeBin(nativePath, device)).first;
    return it->second;
}

bool Trash::Put(const QString& path, QString* why, QString* entry)
{
    const QByteArray native = EncodeFileName(QDir::cleanPath(path));
    struct stat st;
    if (!native.startsWith('/') || ::lstat(native.constData(), &st) != 0) {
        *why = native.startsWith('/') ? errorText(errno) : QStringLiteral("its path is not whole");
        return false;
    }
    const QByteArray name = native.mid(native.lastIndexOf('/') + 1);
    if (name.isEmpty()) {
        *why = QStringLiteral("it is the root folder");
        return false;
    }
    const Bin& bin = binFor(native, st.st_dev);
    if (bin.files < 0) {
        *why = bin.why;
        return false;
    }
    // In a volume's trash the path starts at the volume's top folder.
    QByteArray original = native;
    if (!bin.root.isEmpty()) {
        char* real = ::realpath(parentOf(native).constData(), nullptr);
        if (!real) {
            *why = errorText(errno);
            return false;
        }
        const QByteArray folder(real);
        ::free(real);
        original = (folder == "/" ? QByteArray() : folder) + '/' + name;
        original = original.mid(bin.root == "/" ? 1 : bin.root.size() + 1);
    }
    const QByteArray info = "[Trash Info]\nPath=" + original.toPercentEncoding("/")
        + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
        + '\n';
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const QByteArray entryName = EntryName(name, attempt);
        const QByteArray infoName = entryName + ".trashinfo";
        // The info first, under a name no entry has; it is what claims the name.
        const int fd = ::openat(bin.info, infoName.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *why = QStringLiteral("its entry cannot be written: %1").arg(errorText(errno));
            return false;
        }
        const int writeErr = WriteAllAt(fd, info, 0);
        const bool written = writeErr == 0;
        if (::close(fd) != 0 || !written) {
            ::unlinkat(bin.info, infoName.constData(), 0);
            *why = QStringLiteral("its entry cannot be written: %1")
                       .arg(errorText(written ? errno : writeErr));
            return false;
        }
        const int err = RenameNoReplaceAt(AT_FDCWD, native, bin.files, entryName);
        if (err == 0) {
            if (entry)
                *entry = DecodeFileName(bin.where + "/files/" + entryName);
            return true;
        }
        ::unlinkat(bin.info, infoName.constData(), 0);
        if (err != EEXIST) { // EEXIST: a file without its info holds the name
            *why = errorText(err);
            return false;
        }
    }
    *why = QStringLiteral("the trash holds too many items of that name");
    return false;
}
