// The Arj lister over any bytes: it must stay inside them.
#include <cstddef>
#include <cstdint>

#include "panel/viewers/ArchiveListers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ListArjImage(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
