#include "util/checksum.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace util {
namespace {

// Bit-at-a-time definition of a reflected CRC whose start and final xor are all ones, continued
// from a finished value (0 to start), as the library functions are.
uint64_t Reference(std::string_view data, uint64_t poly, int width, uint64_t prev = 0) {
  const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  uint64_t crc = ~prev & mask;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
  }
  return ~crc & mask;
}

// Each checksum through one signature: the 32-bit ones take and give the low half.
struct Crc {
  const char* name;
  uint64_t (*fn)(std::string_view, uint64_t);
  uint64_t poly;
  int width;
  uint64_t check;  // of "123456789"
  // Combining two pieces' checksums, where the library offers it.
  uint64_t (*combine)(uint64_t, uint64_t, uint64_t);
};

const Crc kCrcs[] = {
    {"CRC-32",
     [](std::string_view d, uint64_t c) -> uint64_t { return Crc32(d, static_cast<uint32_t>(c)); },
     0xEDB88320u, 32, 0xCBF43926u,
     [](uint64_t a, uint64_t b, uint64_t lenB) -> uint64_t {
       return Crc32Combine(static_cast<uint32_t>(a), static_cast<uint32_t>(b), lenB);
     }},
    {"CRC-32C",
     [](std::string_view d, uint64_t c) -> uint64_t { return Crc32c(d, static_cast<uint32_t>(c)); },
     0x82F63B78u, 32, 0xE3069283u, nullptr},
    {"CRC-64/XZ", [](std::string_view d, uint64_t c) { return Crc64Xz(d, c); },
     0xC96C5795D7870F42ULL, 64, 0x995DC9BBDF1939FAULL, nullptr},
};

std::string NoiseOf(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Checksums, KnownVectors) {
  for (const Crc& c : kCrcs) {
    EXPECT_EQ(c.fn("123456789", 0), c.check) << c.name;
    EXPECT_EQ(c.fn("", 0), 0u) << c.name;
    EXPECT_EQ(c.fn("", 0x1234), 0x1234u) << c.name << ": no bytes leave a running value as it is";
  }
  EXPECT_EQ(Crc32("abc"), 891568578u);
  // RFC 3720 B.4: 32 bytes of zeros, of ones, and counting up.
  std::string up(32, '\0');
  for (size_t i = 0; i < up.size(); ++i) up[i] = static_cast<char>(i);
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
  EXPECT_EQ(Crc32c(std::string(32, '\xff')), 0x62A8AB43u);
  EXPECT_EQ(Crc32c(up), 0x46DD794Eu);
}

// Every length up to 300 at every alignment of a 64-byte line, then lengths around the block
// sizes of vector code (16 to 64 KiB) and one long input, each against the definition.
TEST(Checksums, MatchTheDefinitionAtEveryLengthAndAlignment) {
  const std::string data = NoiseOf((1 << 20) + 128, 42);
  for (const Crc& c : kCrcs) {
    for (size_t off = 0; off < 64; ++off) {
      for (size_t n = 0; n <= 300; ++n) {
        const std::string_view d(data.data() + off, n);
        ASSERT_EQ(c.fn(d, 0), Reference(d, c.poly, c.width)) << c.name << " " << n << "@" << off;
      }
    }
    std::vector<size_t> lengths;
    for (size_t block : {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 65536}) {
      for (size_t n : {block * 3 - 1, block * 3, block * 3 + 1}) lengths.push_back(n);
    }
    lengths.push_back((1 << 20) + 77);
    for (size_t n : lengths) {
      const std::string_view d(data.data() + n % 7, n);
      ASSERT_EQ(c.fn(d, 0), Reference(d, c.poly, c.width)) << c.name << " " << n;
    }
    const std::string zeros(5000, '\0');
    EXPECT_EQ(c.fn(zeros, 0), Reference(zeros, c.poly, c.width)) << c.name;
  }
}

// A checksum continued piece by piece, from any running value, is the checksum of the whole; and
// combining the checksums of two pieces gives the same.
TEST(Checksums, ContinueFromRunningValuesAndCombine) {
  const std::string data = NoiseOf(20000 + 64, 7);
  std::mt19937_64 rng(9);
  for (const Crc& c : kCrcs) {
    const uint64_t mask = c.width == 64 ? ~uint64_t{0} : (uint64_t{1} << c.width) - 1;
    for (int round = 0; round < 300; ++round) {
      const size_t n = round < 100 ? static_cast<size_t>(round) : rng() % 20000;
      const std::string_view d(data.data() + rng() % 64, n);
      const uint64_t running = round % 2 == 0 ? 0 : rng() & mask;
      const uint64_t whole = c.fn(d, running);
      ASSERT_EQ(whole, Reference(d, c.poly, c.width, running)) << c.name << " " << n;
      // Three pieces cut at random points.
      size_t a = rng() % (n + 1);
      size_t b = rng() % (n + 1);
      if (a > b) std::swap(a, b);
      uint64_t crc = c.fn(d.substr(0, a), running);
      crc = c.fn(d.substr(a, b - a), crc);
      crc = c.fn(d.substr(b), crc);
      ASSERT_EQ(crc, whole) << c.name << " " << n << " cut at " << a << "," << b;
    }
  }
  for (const Crc& c : kCrcs) {
    if (!c.combine) continue;
    for (size_t n : {0, 1, 100, 4096, 20000}) {
      const std::string_view d(data.data(), n);
      for (size_t split : {size_t{0}, size_t{1}, n / 3, n}) {
        split = std::min(split, n);
        const std::string_view a = d.substr(0, split), b = d.substr(split);
        EXPECT_EQ(c.combine(c.fn(a, 0), c.fn(b, 0), b.size()), c.fn(d, 0))
            << c.name << " " << n << "/" << split;
      }
    }
  }
}

// One call over more bytes than 32 bits count gives what two calls over its halves give, and what
// combining their checksums gives (the zero page mapped read-only: no memory is used).
TEST(Checksums, TakeMoreThanFourGibibytesInOneCall) {
  const size_t n = (size_t{1} << 32) + 4097;
  void* p = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  const std::string_view zeros(static_cast<const char*>(p), n);
  const std::string_view first = zeros.substr(0, n / 2), second = zeros.substr(n / 2);
  for (const Crc& c : kCrcs) {
    const uint64_t whole = c.fn(zeros, 0), a = c.fn(first, 0);
    EXPECT_EQ(whole, c.fn(second, a)) << c.name;
    if (c.combine) {
      EXPECT_EQ(whole, c.combine(a, c.fn(second, 0), second.size())) << c.name;
    }
  }
  ::munmap(p, n);
}

}  // namespace
}  // namespace util
