/*
 * Seals a plaintext with AES-GCM through OpenSSL's EVP calls and returns nonce, ciphertext and tag
 * in one string. Key and message sizes are checked first, then the nonce is settled, and OpenSSL
 * writes straight into one buffer sized beforehand. A refused input or a failed cipher step gives
 * an error and no partial output.
 */
#include "support/gcm_seal.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "util/crypto.hpp"

namespace testsupport {

namespace {

const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* U(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// EVP takes lengths as int, so a larger size would be narrowed by the casts below.
bool FitsInt(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

}  // namespace

util::Result<std::string> AesGcmSeal(std::string_view key, std::string_view plaintext,
                                     std::string_view aad, std::string_view nonce) {
  // The key's length alone picks the cipher; a 24-byte key is refused too.
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_gcm()
                             : key.size() == 32 ? EVP_aes_256_gcm()
                                                : nullptr;
  if (cipher == nullptr) return util::Failf("crypto/aes: invalid key size {}", key.size());
  if (!FitsInt(plaintext.size()) || !FitsInt(aad.size())) {
    return util::Fail("cipher: message too large");
  }
  std::string iv;
  if (nonce.empty()) {
    VOKT_ASSIGN_OR_RETURN(iv, util::RandomBytes(util::kGcmNonceSize));
  } else if (nonce.size() != util::kGcmNonceSize) {
    return util::Fail("cipher: incorrect nonce length given to GCM");
  } else {
    iv = nonce;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string out = iv;
  out.resize(util::kGcmNonceSize + plaintext.size() + util::kGcmTagSize);
  // Taken after the resize, which may move the buffer. For 5 bytes of plaintext, out holds 12 + 5
  // + 16 = 33 bytes, with the tag at offset 17.
  unsigned char* body = U(out) + util::kGcmNonceSize;
  int len = 0;
  int fin = 0;
  // The order matters: the nonce length is set before key and nonce are loaded, the aad goes in
  // before the plaintext, and the tag exists only after the final call. The plaintext's update
  // overwrites the len left by the aad.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN,
                                static_cast<int>(util::kGcmNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(iv)) == 1 &&
            (aad.empty() || EVP_EncryptUpdate(ctx.get(), nullptr, &len, U(aad),
                                              static_cast<int>(aad.size())) == 1) &&
            EVP_EncryptUpdate(ctx.get(), body, &len, U(plaintext),
                              static_cast<int>(plaintext.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), body + len, &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG,
                                static_cast<int>(util::kGcmTagSize), body + len + fin) == 1;
  if (!ok) return util::Fail("cipher: encryption failed");
  return out;
}

}  // namespace testsupport
