#include "platform/helpers/mAppPaths.h"

#include <QDir>
#include <QStandardPaths>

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
