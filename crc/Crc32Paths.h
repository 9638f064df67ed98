#pragma once
// The two ways libcrc32 computes the register over n bytes. Both give the
// byte-wise rule r = (r >> 8) ^ table[(r ^ b) & 0xFF] bit for bit; the
// library picks one when it is loaded.

#include <cstddef>
#include <cstdint>

namespace crc32paths {

// Slicing-by-8 over four lanes: any x86-64 processor.
uint32_t Crc32Table(const unsigned char* p, size_t n, uint32_t r);

// Folding 128-bit lanes with carry-less multiplication; only where
// Crc32FoldedSupported() is true.
uint32_t Crc32Folded(const unsigned char* p, size_t n, uint32_t r);
bool Crc32FoldedSupported();

} // namespace crc32paths
