// SHA-256 for the tests' fixtures (the checksum file of a release build), computed on its own
// through OpenSSL, not through the program's digest, so a fault there cannot hide in a fixture.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// 64 lower-case hexadecimal characters.
std::string Sha256Hex(std::string_view data);

}  // namespace testsupport
