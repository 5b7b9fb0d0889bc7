// The server-side checker must refuse what a server would refuse, or every fake-server test that
// relies on it would pass on a broken signature.
#include "support/signature_checker.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auth/signer.hpp"
#include "util/encoding.hpp"

namespace {

using testsupport::ReceivedRequest;
using testsupport::SignatureChecker;

constexpr const char* kAk = "AKIDEXAMPLE";
constexpr const char* kSk = "secret/key+value";
// Signing time of the request built here, the same second as its x-qiz-date header; the cases set
// the server's clock relative to it.
constexpr int64_t kWhen = 1700000000;

// A platform request as signed by the client and received by the server.
ReceivedRequest SignedRequest() {
  qiz::http::Request r;
  r.SetMethod("POST");
  r.SetUri("/v1/resourcepool/pool 1");
  r.SetHeader("Host", "api.example:8443");
  r.SetHeader("Content-Type", "application/json;charset=utf-8");
  r.SetHeader("Content-Length", "2");
  r.SetHeader("x-qiz-date", "2023-11-14T22:13:20Z");
  r.SetHeader("x-qiz-request-id", "rid");
  r.SetHeader("User-Agent", "vokt");
  r.SetParam("action", "");
  r.SetParam("name", "a/b c");
  qiz::auth::QizCredentials creds{kAk, kSk, ""};
  qiz::auth::SignOptions opts = qiz::auth::DefaultSignOptions();
  // The default of 0 would sign with the current second, and the fixed clocks in the cases would
  // no longer fit.
  opts.Timestamp = kWhen;
  qiz::auth::QizV1Signer().Sign(&r, &creds, opts);

  ReceivedRequest rx;
  rx.method = r.Method();
  // The argument false leaves slashes as they are: "/v1/resourcepool/pool 1" goes out as
  // "/v1/resourcepool/pool%201".
  rx.rawPath = util::UriEncode(r.Uri(), false);
  rx.rawQuery = r.QueryString();
  for (const auto& [k, v] : r.Headers()) rx.headers.emplace_back(k, v);
  return rx;
}

// Replaces the value of the first header whose name matches byte for byte, or appends a new
// header. Case matters: the signed request has no "X-Qiz-Extra" or "Content-MD5", so those cases
// add a header, while "x-qiz-date" overwrites one.
void SetHeader(ReceivedRequest& rx, const std::string& name, const std::string& value) {
  for (auto& [k, v] : rx.headers) {
    if (k == name) {
      v = value;
      return;
    }
  }
  rx.headers.emplace_back(name, value);
}

// One change made to a request after signing. The Authorization value still belongs to the
// original, so the outcome depends on whether the change touches what was signed, and on now.
struct Tamper {
  const char* name;
  std::function<void(ReceivedRequest&)> change;
  int64_t now;
  const char* wantMismatch;  // "" = accepted; otherwise a piece of the description
};

// The times pin the window: with the default lifetime of 1800 seconds, kWhen + 1800 is still
// accepted and kWhen + 1801 is expired; a clock 301 seconds behind the signing time is refused
// too. Refusals are matched by reason, so a case cannot pass because of some other check.
TEST(SignatureChecker, AcceptsWhatAServerAcceptsAndRefusesTheRest) {
  const Tamper cases[] = {
      {"untouched", [](ReceivedRequest&) {}, kWhen, ""},
      {"header names in another case",
       [](ReceivedRequest& r) {
         // Renames headers and leaves their values alone; this row also runs at the last second in
         // which the signature holds.
         for (auto& [k, v] : r.headers) {
           if (k == "Host") k = "HOST";
           if (k == "x-qiz-date") k = "X-Qiz-Date";
         }
       },
       kWhen + 1800, ""},
      {"an unreserved byte escaped differently in the path",
       [](ReceivedRequest& r) { r.rawPath = "/v1/resourcepool/p%6Fol%201"; }, kWhen, ""},
      {"the query parameter Authorization is not signed",
       [](ReceivedRequest& r) { r.rawQuery += "&Authorization=x"; }, kWhen, ""},
      {"request id and user agent are not signed",
       [](ReceivedRequest& r) {
         SetHeader(r, "x-qiz-request-id", "other");
         SetHeader(r, "User-Agent", "other");
       },
       kWhen, ""},
      {"a signed value changed",
       [](ReceivedRequest& r) { SetHeader(r, "x-qiz-date", "2023-11-14T22:13:21Z"); }, kWhen,
       "signature differs"},
      {"the path changed", [](ReceivedRequest& r) { r.rawPath = "/v1/resourcepool/pool%202"; },
       kWhen, "signature differs"},
      {"a query value changed", [](ReceivedRequest& r) { r.rawQuery = "action=&name=a%2Fb%20d"; },
       kWhen, "signature differs"},
      {"the empty query value dropped", [](ReceivedRequest& r) { r.rawQuery = "name=a%2Fb%20c"; },
       kWhen, "signature differs"},
      {"the method changed", [](ReceivedRequest& r) { r.method = "PUT"; }, kWhen,
       "signature differs"},
      {"an unsigned x-qiz- header", [](ReceivedRequest& r) { SetHeader(r, "X-Qiz-Extra", "1"); },
       kWhen, "signed headers differ"},
      {"a Content-Md5 nobody signed",
       [](ReceivedRequest& r) { SetHeader(r, "Content-MD5", "abc"); }, kWhen,
       "signed headers differ"},
      {"expired", [](ReceivedRequest&) {}, kWhen + 1801, "signature expired"},
      {"signed in the future", [](ReceivedRequest&) {}, kWhen - 301, "ahead of the server clock"},
      {"no Authorization",
       [](ReceivedRequest& r) {
         std::erase_if(r.headers, [](const auto& h) { return h.first == "Authorization"; });
       },
       kWhen, "no Authorization header"},
      {"two Authorization headers",
       [](ReceivedRequest& r) { r.headers.emplace_back("authorization", "x"); }, kWhen,
       "2 Authorization headers"},
      {"malformed Authorization",
       [](ReceivedRequest& r) { SetHeader(r, "Authorization", "qiz-auth-v1/x"); }, kWhen,
       "has 2 \"/\"-separated parts"},
      {"another version tag",
       [](ReceivedRequest& r) {
         for (auto& [k, v] : r.headers) {
           // "qiz-auth-v1" is 11 characters long; swapping just those leaves the key id, date,
           // lifetime, names and signature in place, so the version is all there is to object to.
           if (k == "Authorization") v.replace(0, 11, "qiz-auth-v2");
         }
       },
       kWhen, "Authorization version \"qiz-auth-v2\""},
  };
  auto checker = SignatureChecker::ForKey(kAk, kSk);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh request for each case, since change modifies it in place.
    ReceivedRequest rx = SignedRequest();
    c.change(rx);
    auto got = checker.Verify(rx, c.now);
    if (*c.wantMismatch == '\0') {
      EXPECT_TRUE(got.ok()) << got.mismatch;
    } else {
      EXPECT_NE(got.mismatch.find(c.wantMismatch), std::string::npos) << got.mismatch;
    }
  }
}

TEST(SignatureChecker, KeysAreLookedUpByAccessKeyId) {
  ReceivedRequest rx = SignedRequest();
  // The id is known but the secret is not the signer's, so the check gets as far as comparing
  // signatures.
  auto other = SignatureChecker::ForKey(kAk, "another secret").Verify(rx, kWhen);
  EXPECT_NE(other.mismatch.find("signature differs"), std::string::npos) << other.mismatch;
  // The description shows what the server hashed, never the secret.
  EXPECT_NE(other.mismatch.find("POST\n/v1/resourcepool/pool%201\naction=&name=a%2Fb%20c\n"),
            std::string::npos)
      << other.mismatch;
  EXPECT_EQ(other.mismatch.find("another secret"), std::string::npos);

  // Here the secret is right and the id is not: the lookup fails, and the message names the id
  // that the request carried.
  auto unknown = SignatureChecker::ForKey("AKOTHER", kSk).Verify(rx, kWhen);
  EXPECT_EQ(unknown.mismatch, "unknown access key id \"AKIDEXAMPLE\"");
}

TEST(SignatureChecker, HeadersATransportAddsCanBeAllowedUnsigned) {
  ReceivedRequest rx = SignedRequest();
  rx.headers.emplace_back("Accept-Encoding", "gzip");  // not in the signed family at all
  // content-md5 is in the default signed set, so arriving unsigned it gets the request refused
  // until mayArriveUnsigned lists it.
  rx.headers.emplace_back("content-md5", "added-by-transport");
  EXPECT_FALSE(SignatureChecker::ForKey(kAk, kSk).Verify(rx, kWhen).ok());
  SignatureChecker::Options opts;
  opts.mayArriveUnsigned = {"content-md5"};
  auto got = SignatureChecker::ForKey(kAk, kSk, opts).Verify(rx, kWhen);
  EXPECT_TRUE(got.ok()) << got.mismatch;
}

// Verify's result converts to an AssertionResult whose message carries the mismatch, so a test can
// put it straight into EXPECT_TRUE and still see the reason.
TEST(SignatureChecker, AFailedCheckExplainsItselfInsideAnAssertion) {
  ReceivedRequest rx = SignedRequest();
  rx.method = "GET";
  ::testing::AssertionResult asserted = SignatureChecker::ForKey(kAk, kSk).Verify(rx, kWhen);
  EXPECT_FALSE(asserted);
  EXPECT_NE(std::string(asserted.message()).find("signature differs"), std::string::npos);
  EXPECT_TRUE(SignatureChecker::ForKey(kAk, kSk).Verify(SignedRequest(), kWhen));
}

// An escape without two hex digits after it is kept as written: "%zz" and the cut-off "%4" come
// back unchanged. The flag decides whether "+" means a space.
TEST(SignatureChecker, PercentDecode) {
  EXPECT_EQ(testsupport::PercentDecode("a%20b%2Fc%zz%4", false), "a b/c%zz%4");
  EXPECT_EQ(testsupport::PercentDecode("a+b", false), "a+b");
  EXPECT_EQ(testsupport::PercentDecode("a+b", true), "a b");
}

}  // namespace
