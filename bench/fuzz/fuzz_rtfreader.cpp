// The rich-text reader over any bytes, with and without a bound on its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "panel/viewers/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadRtf(bytes);
    // The bound holds whatever the bytes: never more text than the limit,
    // never a position past the end.
    constexpr qsizetype kLimit = 100;
    const RtfDocument doc = ReadRtf(bytes, kLimit);
    qsizetype text = 0;
    for (const RtfRun& run : doc.runs)
        text += run.text.size();
    if (text > kLimit || doc.bytesRead > bytes.size() || (doc.cut && text != kLimit))
        std::abort();
    return 0;
}
