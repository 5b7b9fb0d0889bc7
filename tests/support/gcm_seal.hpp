// AES-GCM sealing for the tests' fixtures: the platform seals the temporary upload credentials the
// program opens (util::AesGcmOpen), and the fake platform seals them the same way.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace testsupport {

// nonce || ciphertext || tag, the form util::AesGcmOpen reads: a 16-byte (AES-128) or 32-byte
// (AES-256) key, a fresh random 12-byte nonce or the given one (fixed vectors), a 16-byte tag.
util::Result<std::string> AesGcmSeal(std::string_view key, std::string_view plaintext,
                                     std::string_view aad = {}, std::string_view nonce = {});

}  // namespace testsupport
