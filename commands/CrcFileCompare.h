#pragma once
// Contents compare of two files by CRC-32 through libcrc32, bound by absolute
// path beside the program at the first use and kept for the life of the
// process. Files are read in blocks with the register chained from one block
// to the next (start value 0), so no file is held whole in memory.

#include <QString>
#include <functional>

#include "crc/Crc32.h"

// <program folder>/libcrc32.so.
QString CrcLibraryPath();
// Crc32 of the library, bound on the first call; nullptr (and why in error)
// when it cannot be loaded.
Crc32Function CrcLibraryFunction(QString* error = nullptr);
// Whether the library is in the process, whoever loaded it.
bool CrcLibraryLoaded();

#include <memory>

enum class CrcPairResult {
    Equal,
    Differ,
    Unreadable, // one of the two is no regular file, or cannot be opened or read
    Stopped, // keepGoing said no
};

// Reads files for their checksums through one block buffer, kept for as many
// files as it reads.
class CrcFileReader {
public:
    explicit CrcFileReader(Crc32Function crc);
    ~CrcFileReader();

    // See CompareFilesByCrc and FileCrc below.
    CrcPairResult compare(
        const QString& first, const QString& second, const std::function<bool()>& keepGoing = {});
    bool fileCrc(const QString& path, uint32_t* value, const std::function<bool()>& keepGoing = {});

private:
    Crc32Function m_crc;
    std::unique_ptr<unsigned char[]> m_block; // the 4-byte length, then the bytes
};

// Between blocks keepGoing runs (the caller lets the window breathe there);
// false ends the compare. A start value of 0 does not see leading zero
// bytes, so files of unequal length never match and are not read at all.
CrcPairResult CompareFilesByCrc(const QString& first, const QString& second, Crc32Function crc,
    const std::function<bool()>& keepGoing = {});

// The register over a whole regular file, from start 0; false when it is no
// regular file or a read fails.
bool FileCrc(const QString& path, Crc32Function crc, uint32_t* value,
    const std::function<bool()>& keepGoing = {});
