#include "util/checksum.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
  EXPECT_EQ(Crc64Xz("123456789"), 11051210869376104954ULL);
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

}  // namespace
}  // namespace util
