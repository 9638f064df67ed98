#pragma once
// Reading and setting the three times of a file. The accessed and written
// times are set through a descriptor opened for reading and writing; the
// created time can be read where the file system keeps it but cannot be set.

#include "datestamp/mDateStamp.h"

#include <QString>
#include <array>
#include <optional>

namespace Tarnoly {

// Row order of the form: created, accessed, written.
enum FileTimeRow { RowCreated = 0, RowAccessed = 1, RowWritten = 2 };

struct FileTimes {
    FileTime created = 0; // 0 where the file system keeps none
    FileTime accessed = 0;
    FileTime written = 0;
};

// The times of a file opened for reading; nullopt when it cannot be opened as
// a file (folders and other non-regular items included).
std::optional<FileTimes> ReadFileTimes(const QString& path);

enum class StampResult {
    Stamped, // the accessed and written times were set
    NotAFile, // a folder or other non-regular item: never changed
    ReadOnly, // read-only and read-only files were not included
    OpenFailed, // could not be opened for reading and writing
    SetFailed, // opened, but the system refused the new times
    LinkNotFollowed, // a symbolic link: what it leads to (maybe outside the folder) is left alone
};

struct StampOutcome {
    StampResult result = StampResult::OpenFailed;
    // A created time was asked for that the file does not already have; it
    // stays as it is.
    bool createdLeftAlone = false;
    int error = 0; // errno of the step that failed
};

// Why a file was not stamped, for the user; empty for Stamped and for the
// items skipped by choice (folders, read-only files while they are excluded).
QString StampFailureText(const StampOutcome& outcome);

// Sets the accessed and written times of times[RowAccessed] and
// times[RowWritten] (nullopt leaves that time alone) of the item itself, never
// of what a symlink leads to. With includeReadOnly a
// read-only file is made writable for the change and read-only again after.
StampOutcome StampFile(
    const QString& path, const std::array<std::optional<FileTime>, 3>& times, bool includeReadOnly);

// Whether the file's owner lacks write permission (the read-only attribute).
bool IsReadOnlyFile(const QString& path);

} // namespace Tarnoly
