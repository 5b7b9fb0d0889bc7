#include "util/checksum.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace util {

namespace {

// Slicing-by-8 tables for a reflected CRC, built at compile time so that nothing runs at start-up.
template <class T, T Poly>
constexpr std::array<std::array<T, 256>, 8> MakeTables() {
  std::array<std::array<T, 256>, 8> t{};
  for (unsigned i = 0; i < 256; ++i) {
    T c = static_cast<T>(i);
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? static_cast<T>((c >> 1) ^ Poly) : static_cast<T>(c >> 1);
    t[0][i] = c;
  }
  for (unsigned i = 0; i < 256; ++i) {
    for (size_t s = 1; s < 8; ++s)
      t[s][i] = static_cast<T>((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  }
  return t;
}

constexpr auto kCrc64Tables = MakeTables<uint64_t, 0xC96C5795D7870F42ULL>();
constexpr auto kCrc32cTables = MakeTables<uint32_t, 0x82F63B78U>();

template <class T>
T Update(const std::array<std::array<T, 256>, 8>& t, T crc, std::string_view data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  while (n >= 8) {
    uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];  // little-endian load, alignment-free
    w ^= static_cast<uint64_t>(crc);  // a 32-bit CRC covers the first four bytes only
    crc = static_cast<T>(t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
                         t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^
                         t[1][(w >> 48) & 0xFF] ^ t[0][(w >> 56) & 0xFF]);
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = static_cast<T>((crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF]);
  return crc;
}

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
  return ~Update<uint32_t>(kCrc32cTables, ~crc, data);
}

uint64_t Crc64Xz(std::string_view data, uint64_t crc) {
  return ~Update<uint64_t>(kCrc64Tables, ~crc, data);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB) {
  return static_cast<uint32_t>(::crc32_combine64(crcA, crcB, static_cast<z_off64_t>(lenB)));
}

uint64_t Crc64XzCombine(uint64_t crcA, uint64_t crcB, uint64_t lenB) {
  if (lenB == 0) return crcA;
  uint64_t even[64];
  uint64_t odd[64];
  // The operator for one zero bit.
  odd[0] = 0xC96C5795D7870F42ULL;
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
