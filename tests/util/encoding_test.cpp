/*
 * Checks the encoding helpers against fixed answers: percent-encoding, hex HMAC, content
 * checksums, UUID text and UTC dates. The checksum tests feed string readers, a reader that breaks
 * off midway and a temporary file, and look at both the returned text and where the reader is
 * left. Failures are compared by exact message, so the wording is part of what is pinned here.
 * Dates are also compared with the C library over pseudo-random instants from a fixed seed, which
 * makes a failure repeatable.
 */
#include "util/encoding.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <set>
#include <string>

namespace util {
namespace {

TEST(UriEncode, Table) {
  struct Case {
    std::string in;
    // True turns "/" into %2F, false leaves it as a separator; "a b/c" runs both ways, and its
    // space becomes %20 either way, never "+".
    bool encodeSlash;
    std::string want;
  };
  // The input with a NUL is built with an explicit length of 3, since a plain literal would end at
  // its first byte and test an empty string.
  const Case cases[] = {
      {"", false, ""},
      {"a b/c", false, "a%20b/c"},
      {"a b/c", true, "a%20b%2Fc"},
      {"AZaz09-_.~", true, "AZaz09-_.~"},
      {"a+b", false, "a%2Bb"},
      {"k:v?x=1&y=*", false, "k%3Av%3Fx%3D1%26y%3D%2A"},
      {"\xc3\xa9", false, "%C3%A9"},  // é, two bytes, upper-case hex
      {"\xe4\xb8\xad", true, "%E4%B8%AD"},
      {std::string("\0\x7f\xff", 3), false, "%00%7F%FF"},
      {"%", false, "%25"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UriEncode(c.in, c.encodeSlash), c.want) << c.in;
  }
}

TEST(HmacSha256Hex, KnownVectors) {
  EXPECT_EQ(HmacSha256Hex("", ""),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block size is hashed first (RFC 4231 test case 6).
  EXPECT_EQ(HmacSha256Hex(std::string(131, '\xaa'),
                          "Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// A reader that fails after handing out some bytes.
class FailingReader final : public Reader {
 public:
  Result<size_t> Read(std::span<char> buf) override {
    // Tested before the subtraction below, so 2 - given_ cannot wrap around. Asked for 10 bytes,
    // the first call gives 2 and the next one fails.
    if (given_ >= 2) return Fail("disk on fire");
    size_t n = std::min<size_t>(buf.size(), 2 - given_);
    std::fill_n(buf.data(), n, 'x');
    given_ += n;
    return n;
  }

 private:
  size_t given_ = 0;
};

TEST(ContentChecksums, DigestsAndFailures) {
  StringReader empty("");
  EXPECT_EQ(CalculateContentMD5(empty, 0).value(), "1B2M2Y8AsgTpgAmY7PhCfg==");

  // Asking for 1 byte of an empty reader is an error, while asking for 0 bytes above gives the
  // digest of no data.
  StringReader shortReader("");
  auto md5 = CalculateContentMD5(shortReader, 1);
  ASSERT_FALSE(md5);
  EXPECT_EQ(md5.error().message(), "calculate content-md5 occurs error: EOF");

  // Only size bytes are consumed; the rest stays in the reader.
  StringReader abc("abcdef");
  // The checksum comes back as decimal text: "abc" has CRC-32 0x352441C2, which is 891568578.
  EXPECT_EQ(CalculateContentCrc32(abc, 3).value(), "891568578");
  EXPECT_EQ(abc.Remaining(), 3u);

  StringReader big("The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(CalculateContentMD5(big, 43).value(), "nhB9nTcrtoJr2B01QqQZ1g==");

  FailingReader bad;
  auto crc = CalculateContentCrc32(bad, 10);
  ASSERT_FALSE(crc);
  EXPECT_EQ(crc.error().message(), "calculate content-crc32 occurs error: disk on fire");
  ASSERT_NE(crc.error().cause(), nullptr);
  EXPECT_EQ(crc.error().cause()->message(), "disk on fire");
}

class Crc32FromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkstemp replaces the X's in place; path_ is copied only
    // afterwards, when it holds the real name.
    char tmpl[] = "/tmp/vokt-crc-XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    path_ = tmpl;
    file_ = File(fd);
    ASSERT_TRUE(file_.Write("xxabcyy"));
  }
  // Runs even when SetUp stops at a failed assertion; path_ may then be empty, and the failed
  // unlink is ignored.
  void TearDown() override { ::unlink(path_.c_str()); }
  std::string path_;
  File file_;
};

TEST_F(Crc32FromFile, ChecksRangeAndRestoresPosition) {
  ASSERT_EQ(file_.Seek(5, Whence::Start).value(), 5);
  // "abc" sits at offset 2 of "xxabcyy", so the range leaves out the filler on both sides.
  EXPECT_EQ(CalculateContentCrc32FromFile(file_, 2, 3).value(), "891568578");
  EXPECT_EQ(file_.Seek(0, Whence::Current).value(), 5);

  // Past the end: the checksum fails, the position still comes back.
  auto r = CalculateContentCrc32FromFile(file_, 4, 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "calculate content-crc32 occurs error: EOF");
  // From offset 4 only 3 of the 7 bytes remain, so position 5 is neither the start of the range
  // nor the end of the file.
  EXPECT_EQ(file_.Seek(0, Whence::Current).value(), 5);

  // A negative offset is a seek failure, returned as it is.
  auto neg = CalculateContentCrc32FromFile(file_, -1, 1);
  ASSERT_FALSE(neg);
  EXPECT_NE(neg.error().message().find("invalid argument"), std::string::npos)
      << neg.error().message();
  EXPECT_EQ(file_.Seek(0, Whence::Current).value(), 5);

  StringReader s("abc");
  (void)s.Seek(1, Whence::Start);
  // One object serves as both arguments. The range starts at 0 although the reader stood at 1, and
  // 2 bytes remaining afterwards means it is back at 1.
  EXPECT_EQ(CalculateContentCrc32FromFile(s, s, 0, 3).value(), "891568578");
  EXPECT_EQ(s.Remaining(), 2u);
}

TEST(NewUUID, VersionFourFormat) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = NewUUID();
    ASSERT_EQ(u.size(), 36u);
    for (size_t k = 0; k < u.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(u[k], '-') << u;
      } else {
        ASSERT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
      }
    }
    // Index 14 opens the third group and holds the version; index 19 opens the fourth, where the
    // variant's top bits 10 leave only 8, 9, a or b.
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(FormatISO8601Date, Table) {
  struct Case {
    int64_t secs;
    const char* want;
  };
  // The edges are a second before the epoch, which must borrow from the day and year, a leap day
  // in a century year divisible by 400, and the last second with a four-digit year.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {86400, "1970-01-02T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1709647629, "2024-03-05T14:07:09Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatISO8601Date(c.secs), c.want) << c.secs;

  // Agrees with the C library over a spread of instants.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // The remainder is taken unsigned and shifted after the cast, giving -2000000000 to
    // 5999999999, roughly the years 1906 to 2160, so instants before the epoch are covered too.
    int64_t s = static_cast<int64_t>(rng() % 8000000000ULL) - 2000000000;
    std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    ASSERT_EQ(FormatISO8601Date(s), buf) << s;
  }
}

TEST(NowUTCSeconds, MatchesTheSystemClock) {
  // Readings on both sides of the call let the second change during the test without failing it.
  int64_t before = static_cast<int64_t>(std::time(nullptr));
  int64_t now = NowUTCSeconds();
  int64_t after = static_cast<int64_t>(std::time(nullptr));
  // time() reads the kernel's coarse clock, which may lag the precise one by a tick: across a
  // second's boundary it can still name the second before.
  EXPECT_LE(before, now);
  EXPECT_LE(now, after + 1);
}

}  // namespace
}  // namespace util
