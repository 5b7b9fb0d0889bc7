// Percent-encoding, content checksums, request ids and the UTC time texts of requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/io.hpp"

namespace util {

// Percent-encodes byte by byte: A-Z a-z 0-9 - _ . ~ stay, "/" stays unless encodeSlash, every other
// byte becomes %XX with upper-case hex digits.
std::string UriEncode(std::string_view text, bool encodeSlash);

// Lower-case hex of HMAC-SHA256(key, message): 64 characters.
std::string HmacSha256Hex(std::string_view key, std::string_view message);

// Lower-case hex of arbitrary bytes.
std::string HexEncode(std::string_view bytes);

// Base64 of the MD5 of exactly size bytes of r. Fails with
// "calculate content-md5 occurs error: <cause>" when r fails or ends early ("EOF").
Result<std::string> CalculateContentMD5(Reader& r, int64_t size);

// Decimal text of the CRC-32 (IEEE) of exactly size bytes of r. Fails with
// "calculate content-crc32 occurs error: <cause>", the cause kept.
Result<std::string> CalculateContentCrc32(Reader& r, int64_t size);

// CRC-32 of size bytes of the file from offset; the file position is restored on every way out
// (also on failure). A failure to learn the current position is returned unchanged, as are seek
// failures.
Result<std::string> CalculateContentCrc32FromFile(File& file, int64_t offset, int64_t size);
// The same over any seekable reader (r and s are the same object, e.g. a StringReader).
Result<std::string> CalculateContentCrc32FromFile(Reader& r, Seeker& s, int64_t offset,
                                                  int64_t size);

// A random version-4 UUID: 36 lower-case characters, 8-4-4-4-12.
std::string NewUUID();

// The current Unix time in whole seconds.
int64_t NowUTCSeconds();

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string FormatISO8601Date(int64_t unixSeconds);

}  // namespace util
