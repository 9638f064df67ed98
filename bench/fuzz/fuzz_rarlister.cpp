// One Rar volume over any bytes: the lister must stay inside them.
#include <cstddef>
#include <cstdint>

#include "panel/viewers/ArchiveListers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    ListRarVolume(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
        QStringLiteral("/v.rar"), text);
    return 0;
}
