// CRC32Util: the reflected CRC-32 of 0xEDB88320 without inversions. The
// byte-wise rule is r = (r >> 8) ^ table[(r ^ b) & 0xFF]; the loop below folds
// 16 bytes per step through 16 derived tables (slicing) and gives the same
// register bit for bit.

#include "crc/Crc32.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
    "the 16-byte step reads little-endian words");

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

// Slice 0 is the byte-wise table; slice k advances a byte k further.
uint32_t gCrcTable[kSlices][256];

void BuildCrcTable()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1u) ? (v >> 1) ^ kPolynomial : v >> 1;
        gCrcTable[0][i] = v;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t prev = gCrcTable[k - 1][i];
            gCrcTable[k][i] = (prev >> 8) ^ gCrcTable[0][prev & 0xFFu];
        }
    }
}

// Filled once when the library is loaded, before any call can arrive.
[[gnu::constructor]] void LoadCrcLibrary()
{
    BuildCrcTable();
}

inline uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t StepByte(uint32_t r, unsigned char b)
{
    return (r >> 8) ^ gCrcTable[0][(r ^ b) & 0xFFu];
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

    const auto (&t)[kSlices][256] = gCrcTable;
    uint32_t r = start;
    const unsigned char* p = data;
    size_t n = size_t(length);

    while (n >= kSlices) {
        const uint32_t a = Load32(p) ^ r;
        const uint32_t b = Load32(p + 4);
        const uint32_t c = Load32(p + 8);
        const uint32_t d = Load32(p + 12);
        r = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24]
            ^ t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24]
            ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24]
            ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += kSlices;
        n -= kSlices;
    }
    while (n--)
        r = StepByte(r, *p++);
    return r;
}
