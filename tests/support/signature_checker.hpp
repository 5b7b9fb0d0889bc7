// Server-side verification of the v1 request signature, as a fake service checks what it
// received. Written on its own from the signature rules, with its own encoding and its own
// HMAC (OpenSSL EVP), so a fault in the client's signer cannot hide itself by being shared.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// What a server saw of one request.
struct ReceivedRequest {
  std::string method;
  // The path of the request line as it came over the wire (still percent-encoded), without the
  // query.
  std::string rawPath;
  // The text after "?" as it came over the wire ("" when there was none).
  std::string rawQuery;
  // Every header line in arrival order, names with the case they arrived in.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct SignatureCheck {
  // Empty when the signature is valid; otherwise what did not match.
  std::string mismatch;
  // What the server rebuilt (empty when the check stopped before getting there). Holds no
  // secret: it is what both sides hash.
  std::string canonicalRequest;
  // The parts of the Authorization header, as parsed.
  std::string accessKeyId;
  std::string signingDate;
  int64_t expireSeconds = 0;
  std::string signedHeaders;

  bool ok() const { return mismatch.empty(); }
  explicit operator bool() const { return ok(); }
  // Lets EXPECT_TRUE(checker.Verify(request)) print the mismatch when it fails.
  operator ::testing::AssertionResult() const {
    if (ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatch;
  }
};

class SignatureChecker {
 public:
  // The secret key of an access key id; nullopt when the id is unknown.
  using SecretLookup = std::function<std::optional<std::string>(const std::string& accessKeyId)>;

  struct Options {
    // Headers signed when present, besides the "x-qiz-" family: the client's default set.
    std::set<std::string> headersToSign{"host", "content-length", "content-type", "content-md5"};
    // Lower-case names that may arrive without being signed, e.g. a header the transport adds
    // on its own that the signer never saw. When the client did sign one of them it is checked.
    std::set<std::string> mayArriveUnsigned;
    // How far the signing date may lie ahead of the server's clock.
    int64_t clockSkewSeconds = 300;
  };

  explicit SignatureChecker(SecretLookup lookup);
  SignatureChecker(SecretLookup lookup, Options options);
  // A checker that knows exactly one key pair.
  static SignatureChecker ForKey(std::string accessKeyId, std::string secretKey);
  static SignatureChecker ForKey(std::string accessKeyId, std::string secretKey, Options options);

  // Verifies the Authorization header against the server's clock `nowUnixSeconds`.
  SignatureCheck Verify(const ReceivedRequest& request, int64_t nowUnixSeconds) const;
  // The same with the current time.
  SignatureCheck Verify(const ReceivedRequest& request) const;

  // The canonical request a server rebuilds from `request` (headers chosen by the selection
  // rules, not by what the Authorization header lists), and the sorted list of signed names.
  struct Canonical {
    std::string request;
    std::string signedHeaders;
  };
  Canonical Rebuild(const ReceivedRequest& request) const;

  // The Authorization value a correct client would send for `request` at `signingDate`
  // ("YYYY-MM-DDTHH:MM:SSZ"): lets table tests state the expected header independently.
  static std::string ExpectedAuthorization(const Canonical& canonical,
                                           const std::string& accessKeyId,
                                           const std::string& secretKey,
                                           const std::string& signingDate, int64_t expireSeconds);

 private:
  SecretLookup lookup_;
  Options options_;
};

// Percent-decoding of a request-line path or query part ("%41" -> "A"); malformed escapes are
// kept as they are.
std::string PercentDecode(const std::string& text, bool plusIsBlank);

}  // namespace testsupport
