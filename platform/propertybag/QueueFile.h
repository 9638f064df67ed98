#pragma once
// Queue files: one transfer record handed to the engine pool of its site
// through the FtpTmpB folder below the program's working folder.
//
// Name: prefix, counter, "_", six random digits, ".Skelvo". Content: a byte
// array in the variant file layout (u16 0x2011, u16 1, u32 n, u32 0, n bytes),
// the bytes being the record's container (TransferRecord.h).

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

inline const QString kQueueExtension = QStringLiteral("Skelvo");
inline constexpr int kQueueNameTail = 14; // "_", six digits, ".", "Skelvo"

// The files written in the working folders are the user's alone (0600), as
// the folders are (MakePrivateFolder, platform/files/PrivateFolder.h).
inline constexpr QFileDevice::Permissions kPrivateFile
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArray QueueFileValue(const QByteArray& bytes);
// Checks the header and that exactly n bytes follow.
bool ParseQueueFileValue(const QByteArray& file, QByteArray* bytes, QString* error);

// How a queue file is read, and what the read found besides its content.
struct QueueFileRead {
    // In: read only what the page cache holds. A file that is not all there
    // is not read (wouldWait), and the system is asked to bring it in.
    bool noWait = false;
    bool wouldWait = false;
    quint64 inode = 0; // of the file, or of the link that was refused; 0 when unknown
};

// The bytes of a regular file of at most the size a queue file may have; a
// link, a device or a pipe is refused without being opened for reading.
bool ReadQueueFileBytes(
    const QString& path, QByteArray* file, QString* error, QueueFileRead* how = nullptr);
// Asks the system to bring a queue file into the page cache, without waiting
// for it (a later read from the cache alone then finds it).
void ReadQueueFileAhead(const QString& path);
// Reads a queue file into the record; false with a description when it cannot.
bool ReadQueueFile(
    const QString& path, QObject& transfer, QString* error, QueueFileRead* how = nullptr);

// Where a finished queue file is kept: "<its folder>/.done/<its name>".
QString RetiredQueueFilePath(const QString& path);
// Takes a finished queue file out of the queue at once: moved into the
// hidden ".done" folder beside it, which goes with the working folders when
// the main window closes. Deleting the file instead waits for the file
// system to free its block, for hundreds of milliseconds on a busy disk; a
// move within the folder does not. A ".done" that is not a real folder of
// the user's (a link, a file, another's folder) is not used, and nothing it
// leads to changes: the file is deleted then, as is one that cannot be
// moved. False when it is still in the queue.
bool RetireQueueFile(const QString& path);

// Whether a file name (as DecodeFileName gives it, platform/files/NativeName.h)
// is a queue file name of `prefix`: plain UTF-8, since a queue file is reached
// through Qt's file classes, which take other bytes to another file; then the
// prefix, any text, "_", six digits and ".Skelvo".
bool IsQueueFileName(const QString& name, const QString& prefix);
// The queue file names of `prefix` in a folder, in name order; anything else
// there is passed over. Empty when the folder cannot be read.
QStringList QueueFileNames(const QString& folder, const QString& prefix);

// A random name in `folder` that is free: stem, "_", six digits, ".Skelvo".
QString FreeQueueFileName(const QString& folder, const QString& stem);

// Writes the record into <appPath>/FtpTmpB under a free name made from the
// record's SiteKey and the counter (two digits at least); the file appears
// whole. Returns its path, or empty with a description.
QString WriteQueueFile(
    const QString& appPath, const QObject& transfer, int counter, QString* error = nullptr);
// The same with a stem of the caller's (folder transfers name their children so).
QString WriteQueueFileWithStem(
    const QString& appPath, const QString& stem, const QObject& transfer, QString* error = nullptr);

} // namespace platform
