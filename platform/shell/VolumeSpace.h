#pragma once
// The space on the volume that holds a path, in bytes and in rounded KB.

#include <QString>

struct VolumeBytes {
    bool valid = false; // false when the path is missing or its volume not ready
    qint64 available = 0; // free to the caller
    qint64 total = 0;
    qint64 free = 0;
};

VolumeBytes ReadVolumeBytes(const QString& path);
// bytes / 1024 rounded half to even; 0 for no bytes.
qint64 RoundedKB(qint64 bytes);
