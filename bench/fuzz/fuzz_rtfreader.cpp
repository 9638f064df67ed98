// The rich-text reader over any bytes.
#include <cstddef>
#include <cstdint>

#include "panel/viewers/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadRtf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
