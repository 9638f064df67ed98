#pragma once
// Whole-file reads and writes for tests' fixtures and checks.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>

#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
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
