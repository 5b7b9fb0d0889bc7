// Checksums of object storage and request bodies. Every function continues a running checksum:
// pass the previous result (0 to start), as zlib's crc32() does.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.hpp"

namespace util {

// Loads the library the checksums come from. The checksums themselves have no way to hand an
// error on, and end the process when it cannot be loaded (ondemand::Die); work that will need
// them asks here first, before it starts, and fails with the reason: "cannot load <file>: <why>"
// or "cannot find <function>: <why>", its detail the ondemand::LoadError.
Status LoadChecksums();

// CRC-32, IEEE polynomial (zlib, Ethernet). Crc32("abc") == 891568578.
uint32_t Crc32(std::string_view data, uint32_t crc = 0);
// CRC-32C (Castagnoli, reflected 0x82F63B78). Crc32c("123456789") == 0xE3069283.
uint32_t Crc32c(std::string_view data, uint32_t crc = 0);
// CRC-64/XZ (ECMA-182 reflected, init and xorout all ones). Crc64Xz("123456789") ==
// 11051210869376104954.
uint64_t Crc64Xz(std::string_view data, uint64_t crc = 0);

// The checksum of A||B from crc(A), crc(B) and len(B), e.g. to check a multi-part object from its
// parts' checksums.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB);

}  // namespace util
