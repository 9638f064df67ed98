// The table path: the byte-wise rule is r = (r >> 8) ^ table[(r ^ b) & 0xFF].
// Long strings run as four independent slicing-by-8 lanes over adjacent
// blocks; since the register is linear in its start value, each lane's result
// is moved past the blocks that follow it with a multiplication by
// x^(8 * block) mod P, itself a table lookup.

#include "crc/Crc32Paths.h"

#include <bit>
#include <cstring>

static_assert(
    std::endian::native == std::endian::little, "the 8-byte step reads little-endian words");

namespace crc32paths {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 8;
constexpr int kLanes = 4;
constexpr size_t kBlock = 1024; // bytes per lane and round
constexpr size_t kRound = kLanes * kBlock;

// Slice 0 is the byte-wise table; slice k advances a byte k further.
uint32_t gCrcTable[kSlices][256];
// gShiftTable[k][v]: byte v at byte position k of a register, advanced over
// kBlock zero bytes.
uint32_t gShiftTable[4][256];

// a * b modulo P, reflected: bit 31 holds x^0.
uint32_t MultiplyModP(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1u) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^n modulo P.
uint32_t PowerOfX(uint64_t n)
{
    uint32_t result = 1u << 31; // x^0
    uint32_t square = 1u << 30; // x^1
    while (n) {
        if (n & 1u)
            result = MultiplyModP(result, square);
        square = MultiplyModP(square, square);
        n >>= 1;
    }
    return result;
}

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
    const uint32_t overBlock = PowerOfX(8 * uint64_t(kBlock));
    for (int k = 0; k < 4; ++k) {
        for (uint32_t v = 0; v < 256; ++v)
            gShiftTable[k][v] = MultiplyModP(v << (8 * k), overBlock);
    }
}

// Filled once when the library is loaded, before any call can arrive.
[[gnu::constructor]] void LoadCrcTables()
{
    BuildCrcTable();
}

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The register advanced over 8 bytes.
inline uint32_t Step8(uint32_t r, const unsigned char* p)
{
    const uint64_t w = Load64(p) ^ r;
    const auto& t = gCrcTable;
    return t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF]
        ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
}

// The register advanced over kBlock zero bytes.
inline uint32_t ShiftOverBlock(uint32_t r)
{
    const auto& s = gShiftTable;
    return s[0][r & 0xFF] ^ s[1][(r >> 8) & 0xFF] ^ s[2][(r >> 16) & 0xFF] ^ s[3][r >> 24];
}

} // namespace

uint32_t Crc32Table(const unsigned char* p, size_t n, uint32_t r)
{
    while (n >= kRound) {
        // Lane 0 carries the register; the others start from 0.
        uint32_t c[kLanes] = { r };
        for (size_t i = 0; i < kBlock; i += 8) {
            for (int lane = 0; lane < kLanes; ++lane)
                c[lane] = Step8(c[lane], p + lane * kBlock + i);
        }
        r = c[0];
        for (int lane = 1; lane < kLanes; ++lane)
            r = ShiftOverBlock(r) ^ c[lane];
        p += kRound;
        n -= kRound;
    }
    while (n >= 8) {
        r = Step8(r, p);
        p += 8;
        n -= 8;
    }
    while (n--)
        r = (r >> 8) ^ gCrcTable[0][(r ^ *p++) & 0xFFu];
    return r;
}

} // namespace crc32paths
