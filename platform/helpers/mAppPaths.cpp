#include "platform/helpers/mAppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/PrivateFolder.h"

namespace {

// The base: made 0700, or an existing folder of ours kept to the user alone.
// It may be a link the user made to a folder of theirs, and is followed.
bool makePrivateBase(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    const bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (ok && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    return ok;
}

} // namespace

QString AppDataPath()
{
    QString base = qEnvironmentVariable("CORVANE_HOME");
    if (base.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            return {};
        base = data + QStringLiteral("/corvane");
    }
    const QString path = QDir::cleanPath(QDir(base).absolutePath());
    // The root of the file system is never a working folder.
    if (path.isEmpty() || path == QStringLiteral("/"))
        return {};
    return path;
}

QString AppDataFolder(const QString& name)
{
    const QString base = AppDataPath();
    if (base.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/'))
        || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return base + QLatin1Char('/') + name;
}

QString MakeAppDataFolder(const QString& name)
{
    const QString base = AppDataPath();
    const QString path = name.isEmpty() ? base : AppDataFolder(name);
    if (base.isEmpty() || path.isEmpty())
        return {};
    // The levels above the base are the user's own folders: made as usual.
    const QString parent = QFileInfo(base).path();
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent))
        return {};
    if (!makePrivateBase(base))
        return {};
    if (path == base)
        return path;
    // The folders below it are the program's own: never a link, never another's.
    const int baseFd
        = ::open(QFile::encodeName(base).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return {};
    const int fd = OpenPrivateFolderAt(baseFd, QFile::encodeName(name));
    ::close(baseFd);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}
