// CRC32Util: the reflected CRC-32 of 0xEDB88320 without inversions, over a
// counted byte string. The folded path runs where the processor has
// carry-less multiplication, the table path everywhere else; both give the
// byte-wise register bit for bit.

#include "crc/Crc32.h"
#include "crc/Crc32Paths.h"

#include <cstring>

namespace {

using Crc32Path = uint32_t (*)(const unsigned char* p, size_t n, uint32_t r);

Crc32Path gPath = crc32paths::Crc32Table;

// Chosen once when the library is loaded, before any call can arrive.
[[gnu::constructor]] void ChooseCrcPath()
{
    if (crc32paths::Crc32FoldedSupported())
        gPath = crc32paths::Crc32Folded;
}

} // namespace

extern "C" CRC32_EXPORT uint32_t Crc32(const unsigned char* data, uint32_t start)
{
    if (!data)
        return start;
    int32_t length;
    std::memcpy(&length, data - 4, sizeof length);
    if (length <= 0)
        return start;
    return gPath(data, size_t(length), start);
}
