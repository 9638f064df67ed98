// Prints the throughput of Crc32 as ratios against zlib's crc32 and against
// the byte-wise table loop, each measured here in the same run.
//
// usage: bench_crc32 [MiB per buffer] [rounds]

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "crc/Crc32.h"

namespace {

uint32_t gTable[256];

void BuildTable()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        gTable[i] = v;
    }
}

// The definition: one lookup, one shift and two XORs per byte.
uint32_t ByteWise(const unsigned char* p, size_t n, uint32_t r)
{
    while (n--)
        r = (r >> 8) ^ gTable[(r ^ *p++) & 0xFFu];
    return r;
}

template <typename F> double BestSeconds(int rounds, F&& run)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

volatile uint32_t gSink;

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 64;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const size_t n = mib << 20;
    BuildTable();

    // Counted string: 32-bit length, then the bytes.
    std::vector<unsigned char> counted(4 + n);
    const int32_t length = int32_t(n);
    std::memcpy(counted.data(), &length, 4);
    unsigned char* data = counted.data() + 4;
    std::mt19937 rng(12345);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(rng());

    const uint32_t start = 0xFFFFFFFFu;
    const uint32_t ours = Crc32(data, start);
    const uint32_t zlib = ~uint32_t(crc32(~start, data, uInt(n)));
    const uint32_t bytes = ByteWise(data, n, start);
    if (ours != zlib || ours != bytes) {
        std::printf("MISMATCH: Crc32 %08X, zlib %08X, byte-wise %08X\n", ours, zlib, bytes);
        return 1;
    }

    // Interleaved rounds so that clock changes hit all three alike.
    double tOurs = 1e300, tZlib = 1e300, tBytes = 1e300;
    for (int i = 0; i < rounds; ++i) {
        tOurs = std::min(tOurs, BestSeconds(1, [&] { gSink = Crc32(data, start); }));
        tZlib = std::min(
            tZlib, BestSeconds(1, [&] { gSink = uint32_t(crc32(~start, data, uInt(n))); }));
        tBytes = std::min(tBytes, BestSeconds(1, [&] { gSink = ByteWise(data, n, start); }));
    }
    const double mb = double(n) / 1e6;
    std::printf("buffer %zu MiB, best of %d rounds, zlib %s\n", mib, rounds, zlibVersion());
    std::printf("Crc32      %8.1f MB/s\n", mb / tOurs);
    std::printf("zlib crc32 %8.1f MB/s\n", mb / tZlib);
    std::printf("byte-wise  %8.1f MB/s\n", mb / tBytes);
    std::printf("ratio Crc32 / zlib      = %.2f (target >= 0.70)\n", tZlib / tOurs);
    std::printf("ratio Crc32 / byte-wise = %.2f (target >= 4.00)\n", tBytes / tOurs);
    return 0;
}
