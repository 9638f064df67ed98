#include "platform/helpers/mAppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One level: made 0700, or an existing folder of ours kept to the user alone.
bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(native.constData(), st.st_mode & 0700);
    return true;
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
    if (!makePrivateFolder(base) || (path != base && !makePrivateFolder(path)))
        return {};
    return path;
}
