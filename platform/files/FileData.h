#pragma once
// Copying the bytes of one regular file into another as `cp` does: only the
// data extents (SEEK_DATA/SEEK_HOLE), so the holes of a sparse file stay
// holes, with the kernel doing the copying where it can (copy_file_range
// within a file system that takes it, else sendfile) and plain reads and
// writes where it cannot.

#include <QtGlobal>

#include <functional>
#include <sys/stat.h>

struct DataCopied {
    int error = 0; // errno; ECANCELED when the step said stop
    bool reading = false; // the error came from the source
    qint64 bytes = 0; // data bytes written
    bool shorter = false; // the source ended before st's size: it changed
};

// How the kernel copied between two volumes last time: a caller that keeps
// one per pair of volumes spares each file the ways that were refused.
enum class DataCopyWay { Range, SendFile, ReadWrite };

// Copies what the open regular file `in` (whose status st was read from the
// descriptor) holds up to st's size into the new, empty `out`, which then
// has that size. The size bounds the copy of a file that grows meanwhile.
// step(bytes) follows each piece; pieces are sized so that one takes a few
// milliseconds, and a false from step stops the copy with ECANCELED.
// *way (optional) is the way to start with, and the way that worked after.
DataCopied CopyFileData(int in, int out, const struct stat& st,
    const std::function<bool(qint64)>& step, DataCopyWay* way = nullptr);
