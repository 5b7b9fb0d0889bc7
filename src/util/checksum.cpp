#include "util/checksum.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VOKT_CRC_CLMUL 1
#endif

namespace util {

namespace {

// Slicing-by-16 tables for a reflected CRC, built at compile time so that nothing runs at
// start-up: table s maps a byte to its contribution s bytes further on.
template <class T, T Poly>
constexpr std::array<std::array<T, 256>, 16> MakeCrcTables() {
  std::array<std::array<T, 256>, 16> t{};
  for (unsigned i = 0; i < 256; ++i) {
    T c = static_cast<T>(i);
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? static_cast<T>((c >> 1) ^ Poly) : static_cast<T>(c >> 1);
    t[0][i] = c;
  }
  for (unsigned i = 0; i < 256; ++i) {
    for (size_t s = 1; s < 16; ++s)
      t[s][i] = static_cast<T>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  }
  return t;
}

constexpr uint64_t kCrc64Poly = 0xC96C5795D7870F42ULL;  // ECMA-182, bit-reflected
constexpr auto kCrc64Tables = MakeCrcTables<uint64_t, kCrc64Poly>();
constexpr auto kCrc32cTables = MakeCrcTables<uint32_t, 0x82F63B78U>();

uint64_t LoadLe64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The running register (no pre- or post-inversion) over data, sixteen bytes per step.
template <class T>
T CrcTableUpdate(const std::array<std::array<T, 256>, 16>& t, T crc, const unsigned char* p,
                 size_t n) {
  while (n >= 16) {
    // A 32-bit CRC covers the first four bytes only.
    const uint64_t a = LoadLe64(p) ^ static_cast<uint64_t>(crc);
    const uint64_t b = LoadLe64(p + 8);
    crc = static_cast<T>(t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^
                         t[12][(a >> 24) & 0xFF] ^ t[11][(a >> 32) & 0xFF] ^
                         t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
                         t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^
                         t[4][(b >> 24) & 0xFF] ^ t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^
                         t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56]);
    p += 16;
    n -= 16;
  }
  while (n-- > 0) crc = static_cast<T>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
  return crc;
}

uint64_t Crc64Table(uint64_t reg, const unsigned char* p, size_t n) {
  return CrcTableUpdate<uint64_t>(kCrc64Tables, reg, p, n);
}

#ifdef VOKT_CRC_CLMUL
// Folding with carry-less multiplication. A reflected 64-bit value v stands for the polynomial
// with the coefficient of x^(63-i) in bit i, and 16 bytes loaded little-endian for one of degree
// below 128 with the first message bit highest. In that order a carry-less product of two such
// 64-bit values stands for their product times x. A 128-bit block H·x^64 + L (H its first eight
// bytes) that lies d bits before the end of what is folded with it is worth
// H·(x^(d+64) mod P) + L·(x^d mod P), a block again; the constants below carry those remainders,
// divided by the x of the product.
constexpr uint64_t XPowModP(unsigned e) {
  // x^e mod P in the usual order (bit i is x^i), then reversed into the reflected one.
  constexpr uint64_t normalPoly = 0x42F0E1EBA9EA3693ULL;
  uint64_t r = 1;
  for (unsigned i = 0; i < e; ++i) r = (r & (1ULL << 63)) ? (r << 1) ^ normalPoly : r << 1;
  uint64_t out = 0;
  for (int i = 0; i < 64; ++i) out |= ((r >> i) & 1) << (63 - i);
  return out;
}

// Fold distances: 128 bits (one block onto the next) and 512 bits (four lanes at once).
constexpr uint64_t kFold128Hi = XPowModP(128 + 63);
constexpr uint64_t kFold128Lo = XPowModP(128 - 1);
constexpr uint64_t kFold512Hi = XPowModP(512 + 63);
constexpr uint64_t kFold512Lo = XPowModP(512 - 1);

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i v, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(v, k, 0x00), _mm_clmulepi64_si128(v, k, 0x11));
}

__attribute__((target("pclmul"))) inline __m128i Load128(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs n >= 64. The register goes into the first eight bytes, the folded state is reduced by
// the table code (a CRC of 16 bytes from a zero register), and the tail follows it.
__attribute__((target("pclmul"))) uint64_t Crc64Clmul(uint64_t reg, const unsigned char* p,
                                                      size_t n) {
  const __m128i k128 =
      _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
  __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi64_si128(static_cast<long long>(reg)));
  __m128i x1 = Load128(p + 16);
  __m128i x2 = Load128(p + 32);
  __m128i x3 = Load128(p + 48);
  p += 64;
  n -= 64;
  if (n >= 64) {
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512Lo), static_cast<long long>(kFold512Hi));
    do {
      x0 = _mm_xor_si128(Fold(x0, k512), Load128(p));
      x1 = _mm_xor_si128(Fold(x1, k512), Load128(p + 16));
      x2 = _mm_xor_si128(Fold(x2, k512), Load128(p + 32));
      x3 = _mm_xor_si128(Fold(x3, k512), Load128(p + 48));
      p += 64;
      n -= 64;
    } while (n >= 64);
  }
  __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
  x = _mm_xor_si128(Fold(x, k128), x2);
  x = _mm_xor_si128(Fold(x, k128), x3);
  while (n >= 16) {
    x = _mm_xor_si128(Fold(x, k128), Load128(p));
    p += 16;
    n -= 16;
  }
  alignas(16) unsigned char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return Crc64Table(Crc64Table(0, last, 16), p, n);
}

bool HaveClmul() {
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul"));
  return have;
}
#endif

// CRC combination by the zeros operator over GF(2) (the method of zlib's crc32_combine): apply
// lenB zero bytes to crcA, then xor crcB.
uint64_t Gf2Times(const uint64_t* mat, uint64_t vec) {
  uint64_t sum = 0;
  for (; vec != 0; vec >>= 1, ++mat) {
    if (vec & 1) sum ^= *mat;
  }
  return sum;
}

void Gf2Square(uint64_t* square, const uint64_t* mat) {
  for (int n = 0; n < 64; ++n) square[n] = Gf2Times(mat, mat[n]);
}

const unsigned char* Bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

}  // namespace

uint32_t Crc32(std::string_view data, uint32_t crc) {
  uLong c = crc;
  while (!data.empty()) {
    size_t chunk = std::min<size_t>(data.size(), 1u << 30);
    c = ::crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(chunk));
    data.remove_prefix(chunk);
  }
  return static_cast<uint32_t>(c);
}

uint32_t Crc32c(std::string_view data, uint32_t crc) {
  return ~CrcTableUpdate<uint32_t>(kCrc32cTables, ~crc, Bytes(data), data.size());
}

uint64_t Crc64Xz(std::string_view data, uint64_t crc) {
#ifdef VOKT_CRC_CLMUL
  // Below a few blocks the set-up of the folding costs more than the table steps.
  if (data.size() >= 128 && HaveClmul()) return ~Crc64Clmul(~crc, Bytes(data), data.size());
#endif
  return ~Crc64Table(~crc, Bytes(data), data.size());
}

uint64_t Crc64XzPortable(std::string_view data, uint64_t crc) {
  return ~Crc64Table(~crc, Bytes(data), data.size());
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB) {
  return static_cast<uint32_t>(::crc32_combine64(crcA, crcB, static_cast<z_off64_t>(lenB)));
}

uint64_t Crc64XzCombine(uint64_t crcA, uint64_t crcB, uint64_t lenB) {
  if (lenB == 0) return crcA;
  uint64_t even[64];
  uint64_t odd[64];
  // The operator for one zero bit.
  odd[0] = kCrc64Poly;
  uint64_t row = 1;
  for (int n = 1; n < 64; ++n) {
    odd[n] = row;
    row <<= 1;
  }
  Gf2Square(even, odd);  // two zero bits
  Gf2Square(odd, even);  // four zero bits
  // The xorout/init of all ones cancels out for reflected CRCs with equal init and xorout, so the
  // plain operator applies to the finished values.
  do {
    Gf2Square(even, odd);
    if (lenB & 1) crcA = Gf2Times(even, crcA);
    lenB >>= 1;
    if (lenB == 0) break;
    Gf2Square(odd, even);
    if (lenB & 1) crcA = Gf2Times(odd, crcA);
    lenB >>= 1;
  } while (lenB != 0);
  return crcA ^ crcB;
}

}  // namespace util
