#pragma once
// Every shell test runs in its own temp home: registry, config, data (trash)
// and desktop all live there.

#include "tests/support/RecordingPrompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

struct ShellTestEnv {
    QTemporaryDir root;

    ShellTestEnv()
    {
        const QString r = root.path();
        QDir(r).mkpath(QStringLiteral("home"));
        QDir(r).mkpath(QStringLiteral("config"));
        QDir(r).mkpath(QStringLiteral("data"));
        qputenv("HOME", QFile::encodeName(r + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(r + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(r + QStringLiteral("/data")));
        qputenv("CORVANE_HOME", QFile::encodeName(r + QStringLiteral("/corvane")));
        qputenv("CORVANE_REGISTRY", QFile::encodeName(r + QStringLiteral("/registry.db")));
    }
    QString path(const QString& rel) const { return root.path() + QLatin1Char('/') + rel; }
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Installs a RecordingPrompts for one test and hands it back.
inline RecordingPrompts* installPrompts()
{
    auto p = std::make_unique<RecordingPrompts>();
    RecordingPrompts* raw = p.get();
    Prompts::set(std::move(p));
    return raw;
}
