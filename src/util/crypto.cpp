#include "util/crypto.hpp"

#include "util/io.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

namespace util {

namespace {

const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* U(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// The digests, fetched from the provider once: a digest started with the built-in EVP_md5()
// or EVP_sha256() is looked up by name on every start, which costs more than hashing a small
// request. Held until the process ends.
const EVP_MD* Fetched(const char* name, const EVP_MD* builtin) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md != nullptr ? md : builtin;
}

const EVP_MD* MdOf(Digest::Kind k) {
  if (k == Digest::Kind::Md5) {
    static const EVP_MD* const md5 = Fetched("MD5", EVP_md5());
    return md5;
  }
  static const EVP_MD* const sha256 = Fetched("SHA256", EVP_sha256());
  return sha256;
}

std::string OneShot(const EVP_MD* md, std::string_view data) {
  std::string out(static_cast<size_t>(EVP_MD_get_size(md)), '\0');
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), U(out), &n, md, nullptr);
  out.resize(n);
  return out;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int B64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const EVP_CIPHER* GcmFor(size_t keySize) {
  if (keySize == 16) return EVP_aes_128_gcm();
  if (keySize == 32) return EVP_aes_256_gcm();
  return nullptr;
}

bool FitsInt(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

constexpr size_t kHmacSha256Size = 32;

struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// HMAC-SHA256 as the library's MAC, fetched once and held until the process ends, with the digest
// set on a template context: naming the digest on a context looks it up in the provider again,
// which costs more than signing a small request. Null when the library cannot make it.
const EVP_MAC_CTX* HmacSha256Template() {
  static const MacCtx tmpl = []() -> MacCtx {
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) return nullptr;
    MacCtx c(EVP_MAC_CTX_new(mac));
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, sizeof digest - 1), OSSL_PARAM_END};
    if (c == nullptr || EVP_MAC_CTX_set_params(c.get(), params) != 1) return nullptr;
    return c;
  }();
  return tmpl.get();
}

// The calling thread's own context, a copy of the template made on its first use: a context
// serves one thread at a time. It is freed, and its key cleared, when the thread ends.
EVP_MAC_CTX* ThreadHmacSha256() {
  thread_local const MacCtx ctx = []() -> MacCtx {
    const EVP_MAC_CTX* tmpl = HmacSha256Template();
    if (tmpl == nullptr) return nullptr;
    // The copies are made one at a time, so the template is never read by two threads at once.
    static std::mutex mu;
    std::lock_guard lock(mu);
    return MacCtx(EVP_MAC_CTX_dup(tmpl));
  }();
  return ctx.get();
}

}  // namespace

// Base64 is written by hand: EVP_EncodeBlock/DecodeBlock neither report padding nor reject
// characters outside the alphabet the way callers need.
std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const unsigned char* p = U(bytes);
  size_t n = bytes.size();
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (n - i == 1) {
    uint32_t v = uint32_t{p[i]} << 16;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return Fail("illegal base64 data: length is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = 0;
      if (k < 4 - static_cast<size_t>(pad)) {
        d = B64Value(static_cast<unsigned char>(text[i + k]));
        if (d < 0) return Failf("illegal base64 data at input byte {}", i + k);
      }
      v = (v << 6) | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

std::string Md5(std::string_view data) { return OneShot(MdOf(Digest::Kind::Md5), data); }

std::string HmacSha256(std::string_view key, std::string_view message) {
  EVP_MAC_CTX* ctx = ThreadHmacSha256();
  std::string out(kHmacSha256Size, '\0');
  size_t n = 0;
  // The key goes to the library as it is: it pads the key in memory it clears itself, and the
  // context's copy is cleared when the next key replaces it or the thread ends.
  if (ctx == nullptr || EVP_MAC_init(ctx, U(key), key.size(), nullptr) != 1 ||
      EVP_MAC_update(ctx, U(message), message.size()) != 1 ||
      EVP_MAC_final(ctx, U(out), &n, out.size()) != 1) {
    n = 0;
  }
  out.resize(n);
  return out;
}

Digest::Digest(Kind kind) : ctx_(EVP_MD_CTX_new()), kind_(kind) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), MdOf(kind_), nullptr);
}

Digest::~Digest() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Digest::Update(std::string_view data) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}

std::string Digest::Final() {
  auto* c = static_cast<EVP_MD_CTX*>(ctx_);
  std::string out(EVP_MAX_MD_SIZE, '\0');
  unsigned int n = 0;
  EVP_DigestFinal_ex(c, U(out), &n);
  out.resize(n);
  EVP_DigestInit_ex(c, MdOf(kind_), nullptr);
  return out;
}

Result<std::string> AesGcmOpen(std::string_view key, std::string_view sealed,
                               std::string_view aad) {
  const EVP_CIPHER* cipher = GcmFor(key.size());
  if (cipher == nullptr) return Failf("crypto/aes: invalid key size {}", key.size());
  if (sealed.size() < kGcmNonceSize + kGcmTagSize) return Fail("cipher: message too short");
  if (!FitsInt(sealed.size()) || !FitsInt(aad.size())) return Fail("cipher: message too large");
  std::string_view nonce = sealed.substr(0, kGcmNonceSize);
  std::string_view body = sealed.substr(kGcmNonceSize, sealed.size() - kGcmNonceSize - kGcmTagSize);
  std::string tag(sealed.substr(sealed.size() - kGcmTagSize));

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  std::string out(body.size(), '\0');
  int len = 0;
  int fin = 0;
  bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceSize),
                          nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, U(key), U(nonce)) == 1 &&
      (aad.empty() ||
       EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(aad), static_cast<int>(aad.size())) == 1) &&
      EVP_DecryptUpdate(ctx.get(), U(out), &len, U(body), static_cast<int>(body.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize),
                          tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), U(out) + len, &fin) == 1;
  if (!ok) return Fail("cipher: message authentication failed");
  out.resize(static_cast<size_t>(len + fin));
  return out;
}

Result<std::string> RandomBytes(size_t n) {
  // The kernel's source directly: nothing to seed or set up, and safe after fork.
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::getrandom(out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failf("crypto/rand: {}", ErrnoText(errno));
    }
    done += static_cast<size_t>(got);
  }
  return out;
}

}  // namespace util
