// Signed requests sent through the HTTP layer to a recording server, which checks them as the
// service would: whatever the transport does to paths, queries and header lines must keep the
// signature valid.
#include <gtest/gtest.h>

#include "auth/signer.hpp"
#include "http/client.hpp"
#include "qiz/body.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/encoding.hpp"

namespace {

using testsupport::FakeServer;
using testsupport::SignatureChecker;

// Each test points a request at a local FakeServer, signs it with QizV1Signer, sends it with
// Execute and runs SignatureChecker over the request the server recorded. The key pair below goes
// to both signer and checker, so a failed check points at the request, not at the keys. One test
// sends a table of requests that must verify; the other alters a request once it is signed and
// expects a mismatch.
constexpr const char* kWireAk = "AKWIRE";
constexpr const char* kWireSk = "wire/secret+key";

struct WireCase {
  const char* name;
  const char* method;
  const char* uri;
  // Pairs in a vector keep order and repeats, so one row can hold both X-Qiz-Meta and x-qiz-meta.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;
  // Body and token use "" for none and must not be null, since the test dereferences both
  // pointers.
  const char* body;
  const char* token;
};

TEST(SignedOnTheWire, TheServerAcceptsWhatTheClientSigned) {
  const WireCase cases[] = {
      {"typical POST with a JSON body",
       "POST",
       "/api/v1/resourcepool/rp-1/queue",
       {{"Content-Type", "application/json;charset=utf-8"}, {"User-Agent", "vokt"}},
       {{"action", ""}, {"name", "a/b c+d"}},
       R"({"name":"q1"})",
       ""},
      {"empty path and empty query values", "GET", "", {}, {{"acl", ""}, {"uploads", ""}}, "", ""},
      {"duplicate names differing in case",
       "GET",
       "/dup",
       {{"X-Qiz-Meta", "upper"}, {"x-qiz-meta", "lower"}},
       {},
       "",
       ""},
      {"prefix names",
       "GET",
       "/p",
       {{"x-qiz-date-foo", "bar"}},
       {{"a", "1"}, {"a-b", "2"}},
       "",
       ""},
      {"unicode blanks and an inner blank",
       "PUT",
       "/u/\xC3\xBC b",
       {{"x-qiz-meta-note", "\xC2\xA0hello world\xE3\x80\x80"}, {"x-qiz-empty", "\xE2\x80\x83"}},
       {},
       "data",
       ""},
      {"temporary credentials", "DELETE", "/t", {}, {}, "", "session-token-1"},
  };
  FakeServer server;
  auto client = qiz::http::InitExclusiveHTTPClient({});
  auto checker = SignatureChecker::ForKey(kWireAk, kWireSk);
  qiz::auth::QizCredentials creds{kWireAk, kWireSk, ""};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qiz::http::Request r;
    r.SetEndpoint(server.Url());
    r.SetHTTPClient(client);
    r.SetMethod(c.method);
    r.SetUri(c.uri);
    r.SetHeader("Host", r.Host());
    r.SetHeader("x-qiz-date", util::FormatISO8601Date(util::NowUTCSeconds()));
    r.SetHeader("x-qiz-request-id", util::NewUUID());
    for (const auto& [k, v] : c.headers) r.SetHeader(k, v);
    for (const auto& [k, v] : c.params) r.SetParam(k, v);
    // A row with an empty body gets no body, Content-Md5 or Content-Length; the "data" row gets a
    // Content-Length of 4.
    if (*c.body != '\0') {
      auto body = qiz::NewBodyFromString(c.body);
      ASSERT_TRUE(body.has_value());
      r.SetHeader("Content-Md5", (*body)->ContentMD5());
      r.SetHeader("Content-Length", std::to_string((*body)->Size()));
      r.SetBody(*body);
      r.SetLength((*body)->Size());
    }
    // creds is shared by all rows, so the token is assigned even when empty; otherwise one row's
    // token would carry over to the next.
    creds.SessionToken = c.token;
    // Signing comes after every header, parameter and body setter, because a later change can
    // invalidate the signature.
    qiz::auth::QizV1Signer().Sign(&r, &creds, qiz::auth::DefaultSignOptions());

    // Exactly one more request must arrive, which ties LastRequest to this row and makes a silent
    // resend fail.
    size_t before = server.RequestCount();
    auto sent = qiz::http::Execute(r);
    ASSERT_TRUE(sent.has_value()) << sent.error().message();
    ASSERT_EQ(server.RequestCount(), before + 1);
    auto received = server.LastRequest();
    EXPECT_TRUE(checker.Verify(received));
    if (*c.token != '\0') {
      EXPECT_EQ(received.Header("x-qiz-security-token"), c.token);
    }
  }
}

TEST(SignedOnTheWire, AChangeAfterSigningIsCaught) {
  FakeServer server;
  qiz::http::Request r;
  r.SetEndpoint(server.Url());
  r.SetHTTPClient(qiz::http::InitExclusiveHTTPClient({}));
  r.SetMethod("GET");
  r.SetUri("/x");
  r.SetHeader("Host", r.Host());
  qiz::auth::QizCredentials creds{kWireAk, kWireSk, ""};
  qiz::auth::QizV1Signer().Sign(&r, &creds, qiz::auth::DefaultSignOptions());
  r.SetParam("page", "2");  // after the signature
  // Sending still succeeds; the mismatch shows up only when the recorded request is verified.
  ASSERT_TRUE(qiz::http::Execute(r).has_value());
  auto check = SignatureChecker::ForKey(kWireAk, kWireSk).Verify(server.LastRequest());
  // Matching the reason keeps a rejection for some other cause from passing the test.
  EXPECT_NE(check.mismatch.find("signature differs"), std::string::npos) << check.mismatch;
}

}  // namespace
