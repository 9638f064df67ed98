#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <filesystem>

TestEnvironment::TestEnvironment()
{
    if (!m_dir.isValid())
        return;
    const QString root = m_dir.path();
    qputenv("CORVANE_REGISTRY", QFile::encodeName(root + QStringLiteral("/registry.sqlite")));
    qputenv("HOME", QFile::encodeName(homeFolder()));
    qputenv("CORVANE_HOME", QFile::encodeName(workingFolder()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder(QStringLiteral("data"))));
    // An update check a test sets off stays on this machine (nothing listens there).
    qputenv("CORVANE_UPDATE_BASE", "http://127.0.0.1:9/updates/");
}

TestEnvironment::~TestEnvironment()
{
    // By the names' own bytes: QDir cannot remove a name that is not UTF-8.
    if (m_dir.isValid()) {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(m_dir.path()).toStdString(), ignored);
    }
}

QString TestEnvironment::folder(const QString& name) const
{
    const QString path = m_dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}
