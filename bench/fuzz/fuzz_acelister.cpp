// One Ace volume over any bytes: the lister must stay inside them.
#include <cstddef>
#include <cstdint>

#include "panel/viewers/ArchiveListers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    ListAceVolume(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
        QStringLiteral("/v.ace"), text);
    return 0;
}
