#pragma once
// Reading and inspecting a file by its own bytes (see NativeName.h):
// a QFile or QFileInfo given such a path reaches the U+FFFD name, which can be
// another file.

#include <QFile>
#include <QString>

#include <QDateTime>
#include <optional>
#include <sys/stat.h>

struct FileStatus {
    bool exists = false;
    bool isFile = false; // a plain file (links followed)
    bool isDir = false;
    bool writable = false; // the caller may write it
    bool ownerWrite = false; // its owner's write bit
    qint64 size = 0;
    QDateTime modified; // local time
};

FileStatus StatFile(const QString& path);
// Opens file read-only on the path's bytes; on failure the reason is in error.
bool OpenFileForReading(QFile& file, const QString& path, QString* error = nullptr,
    QIODevice::OpenMode mode = QIODevice::ReadOnly);
// Opens file read-write on the path's bytes, never truncating it; with create
// a missing file is made (mode 0666 less the umask).
bool OpenFileForWriting(QFile& file, const QString& path, bool create, QString* error = nullptr);
// Writes all of bytes at offset of an open descriptor; errno on failure, else 0.
int WriteAllAt(int fd, const QByteArray& bytes, qint64 offset);
// Removes a file (never a folder) by the path's bytes; errno on failure, else 0.
int RemoveFile(const QString& path);
// Makes the folder and every missing folder above it; false when it is not
// a folder afterwards.
bool MakeFolderPath(const QString& path);
// The one rule for opening a file whose name comes from outside, when what
// is there may have become a pipe, a device or another file since it was
// listed: the open never waits (O_NONBLOCK, made blocking again once the
// descriptor is known to be a plain file), and the descriptor is taken only
// when it is a regular file and, given listed, that very item (device and
// inode). name is relative to dirFd (AT_FDCWD: a path).
struct RegularOpen {
    enum Fault { None, CannotOpen, NotRegular, NotListed };
    int fd = -1; // the caller's to close
    Fault fault = CannotOpen;
    int error = 0; // errno, with CannotOpen
    struct stat st { }; // the descriptor's, with a descriptor
};
RegularOpen OpenRegularAt(
    int dirFd, const char* name, bool followLinks, const struct stat* listed = nullptr);

// As OpenFileForReading, for regular files only: a pipe, a device or a
// folder is refused without waiting on it.
bool OpenRegularFileForReading(QFile& file, const QString& path, QString* error = nullptr);
// The whole of a small regular file: what the desktop's own files (mime
// lists, desktop entries, icons named by path, trash info) are read with,
// since anyone who may write there can put a pipe, a device or a huge file in
// their place. Nothing when it is no regular file (checked on the open
// descriptor, never waiting on it), holds more than most bytes, or cannot be
// read; the reason is in error. Without followLinks a link is refused too.
std::optional<QByteArray> ReadRegularFile(
    const QString& path, qint64 most, QString* error = nullptr, bool followLinks = true);
