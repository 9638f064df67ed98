#pragma once
// Points the registry, home and XDG folders of the process at a fresh temp
// folder before anything reads them. Keep one alive for the whole test case.

#include <QString>
#include <QTemporaryDir>

class TestEnvironment {
public:
    TestEnvironment();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // A sub-folder of the temp folder, created on first use.
    QString folder(const QString& name) const;

private:
    QTemporaryDir m_dir;
};
