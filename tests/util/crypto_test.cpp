#include "util/crypto.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

#include "support/gcm_seal.hpp"
#include "util/encoding.hpp"

namespace util {
namespace {

std::string Unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(Base64, RoundTripsTheStandardVectors) {
  // RFC 4648 section 10, plus bytes that use "+" and "/".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0", 1), "AA=="},
  };
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(Base64Encode(raw), text);
    auto back = Base64Decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, raw);
  }
}

TEST(Base64, RejectsMalformedText) {
  for (const char* bad : {"Zg=", "Zm9v\n", "Z===", "Zg==Zg==", "Zm-v", "Zm_v", "=Zg=", "Zm9 "}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
}

TEST(Digests, KnownVectorsAndIncremental) {
  EXPECT_EQ(HexEncode(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  // HMAC: an empty key, a short one and one longer than the digest's block (RFC 4231, cases 2
  // and 6), and one of exactly a block.
  EXPECT_EQ(HexEncode(HmacSha256("", "")),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_EQ(HexEncode(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(HexEncode(HmacSha256(std::string(131, '\xaa'),
                                 "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(HexEncode(HmacSha256(std::string(64, 'k'), "m")),
            "3b7a8d453e76edb519238a515105a57508d0f169f480ebeee120a9e7803289fa");

  const std::string sha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  Digest d(Digest::Kind::Sha256);
  EXPECT_EQ(HexEncode(d.Final()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  d.Update("a");
  d.Update("");
  d.Update("bc");
  EXPECT_EQ(HexEncode(d.Final()), sha256Abc);
  d.Update("abc");  // reusable after Final
  EXPECT_EQ(HexEncode(d.Final()), sha256Abc);
  Digest m(Digest::Kind::Md5);
  m.Update("The quick brown fox ");
  m.Update("jumps over the lazy dog");
  EXPECT_EQ(HexEncode(m.Final()), "9e107d9d372bb6826bd81d3542a419d6");
}

// The MAC from many threads at once, each one changing keys between calls (the short key after
// the long one and the empty one after both): every result is the one a single call gives.
TEST(Digests, HmacFromManyThreadsWithChangingKeys) {
  const std::pair<std::string, std::string> inputs[] = {
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"},
      {"Jefe", "what do ya want for nothing?"},
      {"", ""},
      {std::string(64, 'k'), std::string(1000, 'm')},
  };
  const std::string want[] = {
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
      "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
      "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad",
      "abd6769417c91090674a6ac63cf26c6785761c68547c54eca42e0c288aeade75",
  };
  constexpr size_t kThreads = 16;
  std::vector<int> wrong(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (size_t k = 0; k < 200; ++k) {
          const size_t i = (t + k) % std::size(inputs);
          if (HexEncode(HmacSha256(inputs[i].first, inputs[i].second)) != want[i]) ++wrong[t];
        }
      });
    }
  }
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(AesGcm, OpensAKnownVectorAndRejectsTampering) {
  // AES-128-GCM, zero key and nonce, 16 zero bytes (NIST's GCM test case 2).
  std::string key(16, '\0');
  std::string sealed = std::string(12, '\0') + Unhex("0388dace60b6a392f328c2b971b2fe78") +
                       Unhex("ab6e47d42cec13bdf53a67b21257bddf");
  auto plain = AesGcmOpen(key, sealed);
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_EQ(*plain, std::string(16, '\0'));
  EXPECT_EQ(testsupport::AesGcmSeal(key, std::string(16, '\0'), {}, std::string(12, '\0')).value(),
            sealed);

  for (size_t i : {size_t{0}, size_t{12}, sealed.size() - 1}) {
    std::string bad = sealed;
    bad[i] ^= 1;
    EXPECT_FALSE(AesGcmOpen(key, bad)) << "flipped byte " << i;
  }
  EXPECT_FALSE(AesGcmOpen(key, sealed.substr(0, 27)));
  EXPECT_FALSE(AesGcmOpen(std::string(15, '\0'), sealed));
  EXPECT_FALSE(AesGcmOpen(std::string(32, '\0'), sealed));  // right form, wrong key
}

// The tests' own sealer, with which the fake platform seals what the program opens: its known
// vector is above, and what it seals opens again.
TEST(AesGcm, SealOpenRoundTripWithAad) {
  std::string key = RandomBytes(32).value();
  auto a = testsupport::AesGcmSeal(key, "secret text", "header");
  auto b = testsupport::AesGcmSeal(key, "secret text", "header");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // fresh nonce each time
  EXPECT_EQ(a->size(), 12 + 11 + 16u);
  EXPECT_EQ(AesGcmOpen(key, *a, "header").value(), "secret text");
  EXPECT_FALSE(AesGcmOpen(key, *a, "other"));
  EXPECT_EQ(AesGcmOpen(key, testsupport::AesGcmSeal(key, "").value()).value(), "");
  EXPECT_FALSE(testsupport::AesGcmSeal(key, "x", {}, "short"));
}

TEST(RandomBytes, LengthAndVariety) {
  EXPECT_EQ(RandomBytes(0).value(), "");
  std::string r = RandomBytes(64).value();
  EXPECT_EQ(r.size(), 64u);
  EXPECT_NE(r, RandomBytes(64).value());
}

}  // namespace
}  // namespace util
