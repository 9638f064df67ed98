#pragma once
// libcrc32: a table-driven reflected CRC-32 (polynomial 0xEDB88320) over a
// counted byte string. The register starts at the caller's value and is
// returned as is: no inversion before or after. Crc32(data, 0xFFFFFFFF) ^
// 0xFFFFFFFF is the usual CRC-32.
//
// Counted string: the 4 bytes just before data hold its length as a 32-bit
// little-endian signed integer; NUL bytes inside count. A null pointer or a
// length of 0 or less returns start.
//
// Callers bind it at run time by name ("Crc32") from the program's folder.

#include <cstdint>

#if defined(CRC32_BUILDING)
#define CRC32_EXPORT __attribute__((visibility("default")))
#else
#define CRC32_EXPORT
#endif

extern "C" CRC32_EXPORT uint32_t Crc32(const unsigned char* data, uint32_t start);

using Crc32Function = uint32_t (*)(const unsigned char* data, uint32_t start);
