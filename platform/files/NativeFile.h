#pragma once
// Reading, inspecting and replacing a file by its own bytes (see NativeName.h):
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
// Writes bytes to a new file beside path (links followed) and renames it over
// path, so a failed write never leaves half a file; the permissions are kept.
// Empty on success, else the reason.
QString ReplaceFileContents(const QString& path, const QByteArray& bytes);
// As OpenFileForReading, for regular files only: a pipe, a device or a
// folder is refused without waiting on it.
bool OpenRegularFileForReading(QFile& file, const QString& path, QString* error = nullptr);
