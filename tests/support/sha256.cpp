/*
 * Hashes the data in one EVP_Digest call and writes each byte high half first: 0xAF becomes "af",
 * and 32 bytes give 64 characters.
 */
#include "support/sha256.hpp"

#include <openssl/evp.h>

namespace testsupport {

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace testsupport
