/*
 * Reads a volume's sizes all or nothing, and rounds byte counts to KB.
 */
#include "platform/shell/VolumeSpace.h"

#include <QFileInfo>
#include <QStorageInfo>

VolumeBytes ReadVolumeBytes(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady())
        return {};
    VolumeBytes space;
    space.available = volume.bytesAvailable();
    space.total = volume.bytesTotal();
    space.free = volume.bytesFree();
    // One negative (unknown) size voids the other two as well.
    space.valid = space.available >= 0 && space.total >= 0 && space.free >= 0;
    return space.valid ? space : VolumeBytes {};
}

qint64 RoundedKB(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    qint64 kb = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // An exact half goes to the even neighbour: 1536 bytes (1.5) and 2560 bytes (2.5) both give 2.
    if (rest > 512 || (rest == 512 && (kb & 1)))
        ++kb;
    return kb;
}
