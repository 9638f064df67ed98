#pragma once
// Reading and inspecting a file by its own bytes (see NativeName.h):
// a QFile or QFileInfo given such a path reaches the U+FFFD name, which can be
// another file.

#include <QFile>
#include <QString>

struct FileStatus {
    bool exists = false;
    bool isFile = false; // a plain file (links followed)
    bool isDir = false;
    bool writable = false; // the caller may write it
    bool ownerWrite = false; // its owner's write bit
    qint64 size = 0;
};

FileStatus StatFile(const QString& path);
// Opens file read-only on the path's bytes; on failure the reason is in error.
bool OpenFileForReading(QFile& file, const QString& path, QString* error = nullptr);
