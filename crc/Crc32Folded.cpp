// The folded path: the bytes are taken as eight 128-bit lanes, and each lane
// is moved 1024 bits on with two carry-less multiplications by x^n mod P and
// added to the next 128 bytes; eight lanes keep the multiplier busy while
// each product waits. At the end the lanes are folded into four, those into
// one, that into 64 bits, and a Barrett reduction gives the 32-bit register.
// Everything is in the reflected bit order of the table path, so no byte
// swaps are needed. Constants are x^n mod P, reflected and shifted left by one:
//   k7 = x^(8*128+32), k8 = x^(8*128-32)   fold by eight lanes
//   k1 = x^(4*128+32), k2 = x^(4*128-32)   fold by four lanes
//   k3 = x^(128+32),   k4 = x^(128-32)     fold by one lane
//   k5 = x^64                              128 to 64 bits
//   P' = P, mu = floor(x^64 / P)           Barrett reduction

#include "crc/Crc32Paths.h"

#include <immintrin.h>

namespace crc32paths {
namespace {

constexpr size_t kMinimum = 64;

alignas(16) constexpr uint64_t kK7K8[2] = { 0x01e88ef372, 0x014a7fe880 };
alignas(16) constexpr uint64_t kK1K2[2] = { 0x0154442bd4, 0x01c6e41596 };
alignas(16) constexpr uint64_t kK3K4[2] = { 0x01751997d0, 0x00ccaa009e };
alignas(16) constexpr uint64_t kK5K0[2] = { 0x0163cd6124, 0x0000000000 };
alignas(16) constexpr uint64_t kPolyMu[2] = { 0x01db710641, 0x01f7011641 };

#define CRC32_FOLDED_TARGET __attribute__((target("pclmul,sse4.1")))

// a advanced over 128 bits and added to b.
CRC32_FOLDED_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i b)
{
    const __m128i low = _mm_clmulepi64_si128(a, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(a, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), b);
}

CRC32_FOLDED_TARGET inline __m128i Load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// n is at least kMinimum and a multiple of 16.
CRC32_FOLDED_TARGET uint32_t FoldBlocks(const unsigned char* p, size_t n, uint32_t r)
{
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(r)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    n -= 64;

    const __m128i k1k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kK1K2));
    if (n >= 192) {
        __m128i x5 = Load(p);
        __m128i x6 = Load(p + 16);
        __m128i x7 = Load(p + 32);
        __m128i x8 = Load(p + 48);
        p += 64;
        n -= 64;
        const __m128i k7k8 = _mm_load_si128(reinterpret_cast<const __m128i*>(kK7K8));
        while (n >= 128) {
            x1 = Fold(x1, k7k8, Load(p));
            x2 = Fold(x2, k7k8, Load(p + 16));
            x3 = Fold(x3, k7k8, Load(p + 32));
            x4 = Fold(x4, k7k8, Load(p + 48));
            x5 = Fold(x5, k7k8, Load(p + 64));
            x6 = Fold(x6, k7k8, Load(p + 80));
            x7 = Fold(x7, k7k8, Load(p + 96));
            x8 = Fold(x8, k7k8, Load(p + 112));
            p += 128;
            n -= 128;
        }
        x1 = Fold(x1, k1k2, x5);
        x2 = Fold(x2, k1k2, x6);
        x3 = Fold(x3, k1k2, x7);
        x4 = Fold(x4, k1k2, x8);
    }
    while (n >= 64) {
        x1 = Fold(x1, k1k2, Load(p));
        x2 = Fold(x2, k1k2, Load(p + 16));
        x3 = Fold(x3, k1k2, Load(p + 32));
        x4 = Fold(x4, k1k2, Load(p + 48));
        p += 64;
        n -= 64;
    }

    const __m128i k3k4 = _mm_load_si128(reinterpret_cast<const __m128i*>(kK3K4));
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (n >= 16) {
        x1 = Fold(x1, k3k4, Load(p));
        p += 16;
        n -= 16;
    }

    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    const __m128i k5 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kK5K0));
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), x2b);

    // Barrett reduction to 32 bits.
    const __m128i polyMu = _mm_load_si128(reinterpret_cast<const __m128i*>(kPolyMu));
    __m128i t = _mm_and_si128(x1, low32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x10);
    t = _mm_and_si128(t, low32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

} // namespace

bool Crc32FoldedSupported()
{
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint32_t Crc32Folded(const unsigned char* p, size_t n, uint32_t r)
{
    if (n < kMinimum)
        return Crc32Table(p, n, r);
    const size_t folded = n & ~size_t(15);
    r = FoldBlocks(p, folded, r);
    return Crc32Table(p + folded, n - folded, r);
}

} // namespace crc32paths
