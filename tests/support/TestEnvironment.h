#pragma once
// The one test environment: points the registry, the home folder, the program's working folder and
// the XDG folders of the process at a fresh temp folder before anything reads them, so that no test
// touches the user's own settings or files. Keep one alive for the whole test case.
//
// Layout below path(): registry.sqlite, home (HOME), corvane
// (CORVANE_HOME, the working folder), config and data (XDG); update checks go to
// 127.0.0.1.

#include <QString>
#include <QTemporaryDir>

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // A sub-folder of the temp folder, created on first use.
    QString folder(const QString& name) const;
    // A path below the temp folder; nothing is created.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString homeFolder() const { return folder(QStringLiteral("home")); }
    QString workingFolder() const { return folder(QStringLiteral("corvane")); }

private:
    QTemporaryDir m_dir;
};
