#pragma once
// Every shell test runs in its own temp home: registry, config, data (trash)
// and desktop all live there.

#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The shared test environment, with paths below its temp folder.
struct ShellTestEnv : TestEnvironment {
    QString path(const QString& rel) const
    {
        return TestEnvironment::path() + QLatin1Char('/') + rel;
    }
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
