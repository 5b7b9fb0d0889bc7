// Cryptographic primitives over OpenSSL's EVP interfaces. Digests and MACs return raw bytes in a
// std::string; use HexEncode/Base64Encode for their texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// Standard Base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Standard alphabet, padding required (length a multiple of 4); no blanks or line breaks.
Result<std::string> Base64Decode(std::string_view text);

std::string Md5(std::string_view data);                                  // 16 raw bytes
std::string HmacSha256(std::string_view key, std::string_view message);  // 32 raw bytes

// Incremental digest for data that arrives in pieces.
class Digest {
 public:
  enum class Kind { Md5, Sha256 };
  explicit Digest(Kind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void Update(std::string_view data);
  // The raw digest; the object is reset afterwards and may be reused.
  std::string Final();

 private:
  void* ctx_;  // EVP_MD_CTX*
  Kind kind_;
};

// AES-GCM with a 12-byte nonce and a 16-byte tag; the key is 16 (AES-128) or 32 (AES-256) bytes.
// Sealed form: nonce || ciphertext || tag.
inline constexpr size_t kGcmNonceSize = 12;
inline constexpr size_t kGcmTagSize = 16;
Result<std::string> AesGcmOpen(std::string_view key, std::string_view sealed,
                               std::string_view aad = {});

// n bytes from the system's cryptographically secure source.
Result<std::string> RandomBytes(size_t n);

}  // namespace util
