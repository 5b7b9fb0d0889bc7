#include "util/checksum.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace util {
namespace {

// Bit-at-a-time reference of a reflected CRC, to check the table code against.
template <class T>
T Reference(std::string_view data, T poly) {
  T crc = ~T{0};
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) ? static_cast<T>((crc >> 1) ^ poly) : static_cast<T>(crc >> 1);
  }
  return ~crc;
}

TEST(Checksums, KnownVectors) {
  EXPECT_EQ(Crc64Xz("123456789"), 0x995DC9BBDF1939FAULL);
  EXPECT_EQ(Crc64XzPortable("123456789"), 0x995DC9BBDF1939FAULL);
  EXPECT_EQ(Crc32c("123456789"), 0xE3069283u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("abc"), 891568578u);
  EXPECT_EQ(Crc64Xz(""), 0u);
  EXPECT_EQ(Crc32c(""), 0u);
  // RFC 3720 B.4: 32 bytes of zeros.
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8A9136AAu);
}

TEST(Checksums, TablesMatchTheBitwiseDefinitionAndContinue) {
  std::mt19937 rng(42);
  std::string data(300, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (size_t n = 0; n <= data.size(); n += 7) {
    std::string_view d(data.data(), n);
    ASSERT_EQ(Crc64Xz(d), Reference<uint64_t>(d, 0xC96C5795D7870F42ULL)) << n;
    ASSERT_EQ(Crc32c(d), Reference<uint32_t>(d, 0x82F63B78u)) << n;
    ASSERT_EQ(Crc32(d), Reference<uint32_t>(d, 0xEDB88320u)) << n;
    // Continuing from a split point gives the checksum of the whole.
    for (size_t split : {size_t{0}, n / 3, n}) {
      std::string_view a = d.substr(0, split), b = d.substr(split);
      ASSERT_EQ(Crc64Xz(b, Crc64Xz(a)), Crc64Xz(d));
      ASSERT_EQ(Crc32c(b, Crc32c(a)), Crc32c(d));
      ASSERT_EQ(Crc32(b, Crc32(a)), Crc32(d));
      ASSERT_EQ(Crc64XzCombine(Crc64Xz(a), Crc64Xz(b), b.size()), Crc64Xz(d)) << n << "/" << split;
      ASSERT_EQ(Crc32Combine(Crc32(a), Crc32(b), b.size()), Crc32(d));
    }
  }
}

// The folding code against the table code over lengths around its block sizes and thresholds, at
// every alignment, continued from random split points and running checksums.
TEST(Checksums, Crc64FoldingMatchesTheTableCode) {
  std::mt19937_64 rng(7);
  std::string data(200000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {511, 512, 513, 1023, 1024, 4095, 65536, 65551, 199000}) lengths.push_back(n);
  for (int i = 0; i < 200; ++i) lengths.push_back(rng() % 150000);
  for (size_t n : lengths) {
    const size_t off = rng() % 64;
    const std::string_view d(data.data() + off, n);
    const uint64_t want = Crc64XzPortable(d);
    ASSERT_EQ(Crc64Xz(d), want) << n << "@" << off;
    const size_t split = n == 0 ? 0 : rng() % (n + 1);
    ASSERT_EQ(Crc64Xz(d.substr(split), Crc64Xz(d.substr(0, split))), want) << n << "/" << split;
    const uint64_t running = rng();
    ASSERT_EQ(Crc64Xz(d, running), Crc64XzPortable(d, running)) << n;
  }
  // The table code itself against the definition on a long input (its 16-byte steps).
  const std::string_view some(data.data() + 3, 5000);
  EXPECT_EQ(Crc64XzPortable(some), Reference<uint64_t>(some, 0xC96C5795D7870F42ULL));
  EXPECT_EQ(Crc64Xz(std::string(1000, '\0')),
            Reference<uint64_t>(std::string(1000, '\0'), 0xC96C5795D7870F42ULL));
}

}  // namespace
}  // namespace util
