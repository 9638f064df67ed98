// Prints the throughput of Crc32 as ratios against zlib's crc32, libdeflate's
// libdeflate_crc32 and the byte-wise table loop, each measured here in the
// same run, on a large buffer (beyond the caches) and a small one.
//
// usage: bench_crc32 [MiB of the large buffer] [MiB of the small one] [rounds]

#include <libdeflate.h>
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

template <typename F> double Seconds(F&& run)
{
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

volatile uint32_t gSink;

// false on a mismatch.
bool Measure(size_t mib, int rounds)
{
    const size_t n = mib << 20;
    // Counted string: 32-bit length, then the bytes.
    std::vector<unsigned char> counted(4 + n);
    const int32_t length = int32_t(n);
    std::memcpy(counted.data(), &length, 4);
    unsigned char* data = counted.data() + 4;
    std::mt19937 rng(12345);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<unsigned char>(rng());

    // The peers invert in and out; Crc32 does neither.
    const uint32_t start = 0xFFFFFFFFu;
    const uint32_t ours = Crc32(data, start);
    const uint32_t zlib = ~uint32_t(crc32(~start, data, uInt(n)));
    const uint32_t deflate = ~libdeflate_crc32(~start, data, n);
    const uint32_t bytes = ByteWise(data, n, start);
    if (ours != zlib || ours != deflate || ours != bytes) {
        std::printf("MISMATCH: Crc32 %08X, zlib %08X, libdeflate %08X, byte-wise %08X\n", ours,
            zlib, deflate, bytes);
        return false;
    }

    // Small buffers repeat so each timing runs long enough to read.
    const int repeat = int(std::max<size_t>(1, 256 / mib));
    auto repeated = [repeat](auto&& call) {
        return [repeat, call] {
            for (int i = 0; i < repeat; ++i)
                gSink = call();
        };
    };
    const auto runOurs = repeated([&] { return Crc32(data, start); });
    const auto runZlib = repeated([&] { return uint32_t(crc32(~start, data, uInt(n))); });
    const auto runDeflate = repeated([&] { return libdeflate_crc32(~start, data, n); });
    const auto runBytes = repeated([&] { return ByteWise(data, n, start); });

    // Interleaved rounds so that clock changes hit all alike; the slow
    // byte-wise loop runs once per buffer only.
    double tOurs = 1e300, tZlib = 1e300, tDeflate = 1e300;
    for (int i = 0; i < rounds; ++i) {
        tOurs = std::min(tOurs, Seconds(runOurs));
        tZlib = std::min(tZlib, Seconds(runZlib));
        tDeflate = std::min(tDeflate, Seconds(runDeflate));
    }
    const double tBytes = Seconds(runBytes);
    const double mb = double(n) * repeat / 1e6;
    std::printf("buffer %zu MiB (x%d per timing), best of %d rounds\n", mib, repeat, rounds);
    std::printf("  Crc32            %8.1f MB/s\n", mb / tOurs);
    std::printf("  zlib crc32       %8.1f MB/s\n", mb / tZlib);
    std::printf("  libdeflate_crc32 %8.1f MB/s\n", mb / tDeflate);
    std::printf("  byte-wise        %8.1f MB/s\n", mb / tBytes);
    std::printf("  ratio Crc32 / zlib       = %.2f (target >= 1.00)\n", tZlib / tOurs);
    std::printf("  ratio Crc32 / libdeflate = %.2f (target >= 0.70)\n", tDeflate / tOurs);
    std::printf("  ratio Crc32 / byte-wise  = %.2f\n", tBytes / tOurs);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t large = argc > 1 ? size_t(std::max(1, std::atoi(argv[1]))) : 64;
    const size_t small = argc > 2 ? size_t(std::max(1, std::atoi(argv[2]))) : 1;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    BuildTable();
    std::printf("zlib %s, libdeflate %s, carry-less multiply: %s\n", zlibVersion(),
        LIBDEFLATE_VERSION_STRING, __builtin_cpu_supports("pclmul") ? "yes" : "no");
    if (!Measure(large, rounds) || !Measure(small, rounds))
        return 1;
    return 0;
}
