#pragma once
// Whole-file reads and writes for tests' fixtures and checks.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The same as a check of the test: a file it cannot write fails it, by name.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(writeFile(path, bytes), qPrintable(path));
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// By the name's own bytes (see NativeName.h), for names that are not UTF-8.
inline bool writeFileNamed(const QString& path, const QByteArray& bytes)
{
    const int fd
        = ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QFile f;
    return fd >= 0 && f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        && f.write(bytes) == bytes.size();
}

inline QByteArray readFileNamed(const QString& path)
{
    QFile f;
    return OpenFileForReading(f, path) ? f.readAll() : QByteArray();
}

inline bool isFolderNamed(const QString& path)
{
    struct stat st { };
    return ::lstat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every entry below folder by its bytes, "a/b" for deeper ones, sorted.
inline QList<QByteArray> treeOfNamed(const QString& folder, const QByteArray& below = {})
{
    QList<QByteArray> out;
    for (const QString& name : FolderNames(folder)) {
        const QByteArray entry = below + EncodeFileName(name);
        out << entry;
        const QString path = folder + QLatin1Char('/') + name;
        if (isFolderNamed(path))
            out << treeOfNamed(path, entry + '/');
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Removes a tree by its bytes: Qt's own removal reaches the twins of names
// that are not UTF-8 and leaves them.
inline void removeTreeNamed(const QString& path)
{
    if (isFolderNamed(path)) {
        for (const QString& name : FolderNames(path))
            removeTreeNamed(path + QLatin1Char('/') + name);
        ::rmdir(EncodeFileName(path).constData());
    } else {
        ::unlink(EncodeFileName(path).constData());
    }
}

// An executable bin/tool below dir that leaves "dir/tool ran" when it runs:
// the program a relative Exec would find in the working folder.
inline bool writeWorkingFolderTool(const QString& dir)
{
    const QString tool = dir + QStringLiteral("/bin/tool");
    const bool made = ::mkdir(EncodeFileName(dir + QStringLiteral("/bin")).constData(), 0755) == 0
        || errno == EEXIST;
    return made && writeFile(tool, "#!/bin/sh\ntouch \"$(dirname \"$0\")/../tool ran\"\n")
        && QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
