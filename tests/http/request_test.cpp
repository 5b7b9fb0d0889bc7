// The request record, the configuration overlay and header canonicalisation.
#include "http/request.hpp"

#include <gtest/gtest.h>

#include "http/client.hpp"
#include "http/response.hpp"
#include "http/wire.hpp"
#include "support/string_body.hpp"

namespace qiz::http {
namespace {

using std::chrono::seconds;

TEST(RequestEndpoint, SplitsProtocolHostAndPort) {
  struct Case {
    std::string endpoint;
    std::string protocol, host;
    int port;
  };
  const Case cases[] = {
      {"open.example", "http", "open.example", 80},
      {"https://open.example", "https", "open.example", 443},
      {"https://open.example:8443", "https", "open.example:8443", 8443},
      {"127.0.0.1:18080", "http", "127.0.0.1:18080", 18080},
      {"ftp://files.example", "ftp", "files.example", 0},
      {"http://h.example:8x", "http", "h.example:8x", 80},  // unparsable port: by protocol
      {"http://a://b", "http", "a://b", 80},                // only the first "://" splits
  };
  for (const auto& c : cases) {
    // A new request for each row, so that no port left by one row can decide the result of the
    // next.
    Request r;
    r.SetEndpoint(c.endpoint);
    EXPECT_EQ(r.Protocol(), c.protocol) << c.endpoint;
    EXPECT_EQ(r.Host(), c.host) << c.endpoint;
    EXPECT_EQ(r.Port(), c.port) << c.endpoint;
    EXPECT_EQ(r.Endpoint(), c.protocol + "://" + c.host) << c.endpoint;
  }
}

// The port is kept apart from the host text, so changing the host alone can leave Port at a number
// that Host no longer shows.
TEST(RequestEndpoint, EarlierPortStaysWhenHostNamesNone) {
  Request r;
  r.SetEndpoint("https://a.example:9000");
  r.SetHost("b.example");
  EXPECT_EQ(r.Port(), 9000);
  EXPECT_EQ(r.Host(), "b.example");
  Request empty;
  // With nothing set the result is empty, not a bare "://".
  EXPECT_EQ(empty.Endpoint(), "");
}

TEST(RequestQuery, EncodesNamesAndValuesWithSlash) {
  Request r;
  EXPECT_EQ(r.QueryString(), "");
  r.SetParam("action", "DescribeDatasets");
  r.SetParam("marker", "");
  r.SetParam("path/to", "a b/c~d");
  r.SetParam("action", "ListJobs");  // a later value replaces the earlier one
  // An empty value leaves the name alone, without "=". A slash is escaped in names and values
  // alike, a blank becomes %20 and not a plus, and "~" stays. The names were first set in
  // alphabetical order, so this text does not tell sorted order from insertion order.
  EXPECT_EQ(r.QueryString(), "action=ListJobs&marker&path%2Fto=a%20b%2Fc~d");
  EXPECT_EQ(r.Param("marker"), "");
  // An absent name reads the same as one set to an empty value; Param cannot tell them apart.
  EXPECT_EQ(r.Param("missing"), "");
}

TEST(RequestUrl, WithAndWithoutPortAlwaysHasQuestionMark) {
  Request r;
  r.SetEndpoint("https://open.example");
  r.SetUri("/api/v1/aijobs");
  EXPECT_EQ(r.GenerateUrl(false), "https://open.example/api/v1/aijobs?");
  // The endpoint names no port, so 443 comes from https.
  EXPECT_EQ(r.GenerateUrl(true), "https://open.example:443/api/v1/aijobs?");
  r.SetParam("pageNo", "1");
  EXPECT_EQ(r.GenerateUrl(false), "https://open.example/api/v1/aijobs?pageNo=1");
}

TEST(RequestString, LeavesCredentialsOut) {
  Request r;
  r.SetEndpoint("open.example");
  r.SetMethod("POST");
  r.SetUri("/");
  r.SetHeader("Authorization", "qiz-auth-v1/AK/2024-01-01T00:00:00Z/1800/host/SIGNATURE");
  r.SetHeader("x-qiz-security-token", "TOKEN-VALUE");
  r.SetHeader("Content-Type", "application/json");
  r.SetHeader("Host", "open.example");
  std::string s = r.String();
  // Line breaks stand between the headers, with none after the last; without headers the one after
  // the URL remains, as the bare request below shows.
  EXPECT_EQ(s,
            "\tPOST http://open.example/?\n\tContent-Type=application/json\n\tHost=open.example");
  EXPECT_EQ(s.find("SIGNATURE"), std::string::npos);
  EXPECT_EQ(s.find("TOKEN-VALUE"), std::string::npos);

  Request bare;
  bare.SetEndpoint("open.example");
  bare.SetMethod("GET");
  EXPECT_EQ(bare.String(), "\tGET http://open.example?\n");
  // SetHeader stores names as spelled, so the filter has to ignore case, or a lower-case
  // authorization would be printed.
  bare.SetHeader("authorization", "LOWER-SIGNATURE");
  bare.SetHeader("X-Qiz-Security-Token", "OTHER-TOKEN");
  EXPECT_EQ(bare.String(), "\tGET http://open.example?\n");
}

TEST(RequestHeaders, ExactAndAnyCaseAccessors) {
  Request r;
  // SetHeader and Header keep names exactly as given.
  r.SetHeader("Content-Type", "application/zip");
  r.SetHeader("content-type", "text/plain");
  EXPECT_EQ(r.Headers().size(), 2u);
  EXPECT_EQ(r.Header("CONTENT-TYPE"), "");
  // Capitals sort before small letters ('C' is 0x43, 'c' is 0x63), so "Content-Type" comes first.
  EXPECT_EQ(r.HeaderAnyCase("CONTENT-TYPE"), "application/zip");  // the first in map order
  EXPECT_EQ(r.HeaderAnyCase("content-type"), "text/plain");       // the exact spelling first

  // ReplaceHeader makes them one, under the spelling of the latest.
  r.ReplaceHeader("CONTENT-type", "a/b");
  EXPECT_EQ(r.Headers(), (Request::HeaderMap{{"CONTENT-type", "a/b"}}));
  r.SetHeader("X-Other", "1");
  r.SetHeader("x-other-2", "2");
  EXPECT_TRUE(r.HasHeaderAnyCase("x-OTHER"));
  EXPECT_FALSE(r.HasHeaderAnyCase("x-other-3"));
  // Removal ignores case but compares whole names: "X-Other" goes, while "x-other-2" stays.
  r.DelHeader("X-OTHER");
  r.DelHeader("content-type");
  EXPECT_EQ(r.Headers(), (Request::HeaderMap{{"x-other-2", "2"}}));
}

TEST(RequestAccessors, AbsentContextAndClientKeepTheSetOnes) {
  Request r;
  util::Context ctx;
  r.SetContext(ctx);
  r.SetContext(std::nullopt);
  ASSERT_TRUE(r.Context().has_value());
  // Cancelled only after it was stored, so the request can see it only through shared state.
  ctx.Cancel();
  EXPECT_TRUE(r.Context()->Done());  // the same context, not a copy of its state

  auto client = InitExclusiveHTTPClient({});
  r.SetHTTPClient(client);
  r.SetHTTPClient(nullptr);
  EXPECT_EQ(r.HTTPClient(), client);
}

// Zero and negative sizes must be sorted out before clamping, or 0 would be raised to the minimum
// as 1 is. Positive sizes are brought into the range from kMinReceiveBuffer to kMaxReceiveBuffer:
// 65536 passes unchanged, and 12 MiB is cut to the maximum.
TEST(WireReceiveBuffer, UnsetKeepsTheDefaultAndASetOneStaysInBounds) {
  const std::pair<int64_t, long> cases[] = {
      {0, 0},
      {-4096, 0},
      {1, kMinReceiveBuffer},
      {64 << 10, 64 << 10},
      {kMaxReceiveBuffer, kMaxReceiveBuffer},
      {12 << 20, kMaxReceiveBuffer},
  };
  for (const auto& [asked, sent] : cases) {
    Request r;
    r.SetEndpoint("http://example.test");
    r.SetReceiveBuffer(asked);
    EXPECT_EQ(BuildWire(r, "GET").receiveBuffer, sent) << asked;
  }
}

TEST(ClientConfigCopy, OverlaysSwitchesDurationsAndHooks) {
  // The hooks hold this counter by reference, so it is declared before the configurations that
  // keep them.
  int calls = 0;
  ClientConfig to;
  to.RedirectDisabled = true;
  to.DialTimeout = seconds(5);
  to.ReadTimeout = seconds(7);
  to.PostRead.push_back([&](int64_t, const util::Error*) { ++calls; });

  ClientConfig from;
  from.NoVerifySSL = true;
  from.DialTimeout = seconds(9);
  from.PostRead.push_back([&](int64_t, const util::Error*) { calls += 10; });
  to.Copy(from);

  EXPECT_FALSE(to.RedirectDisabled);  // switches are always taken, also when false
  EXPECT_FALSE(to.NoVerifySSL);       // never taken over
  EXPECT_EQ(to.DialTimeout, seconds(9));
  EXPECT_EQ(to.ReadTimeout, seconds(7));  // absent in from: kept
  // Hooks are appended, not replaced. They add 1 and 10, so a total of 11 means that each ran
  // once.
  ASSERT_EQ(to.PostRead.size(), 2u);
  for (auto& h : to.PostRead) h(1, nullptr);
  EXPECT_EQ(calls, 11);

  // A null configuration is accepted and changes nothing.
  to.Copy(nullptr);
  EXPECT_EQ(to.DialTimeout, seconds(9));
}

TEST(ClientConfigMerge, DefaultsThenEachConfigInTurn) {
  ClientConfig none = MergeWithDefaultConfig();
  EXPECT_EQ(none.DialTimeout, seconds(30));
  EXPECT_EQ(none.KeepAlive, seconds(30));
  EXPECT_EQ(none.TLSHandshakeTimeout, seconds(10));
  EXPECT_EQ(none.IdleConnectionTimeout, seconds(90));
  EXPECT_EQ(none.ResponseHeaderTimeout, seconds(60));
  EXPECT_EQ(none.HTTPClientTimeout, seconds(1200));
  // Reading and writing have no default limit; they stay absent, which is not the same as zero.
  EXPECT_FALSE(none.ReadTimeout.has_value());
  EXPECT_FALSE(none.WriteTimeout.has_value());

  ClientConfig a, b;
  a.NoVerifySSL = true;
  a.RedirectDisabled = true;
  a.HTTPClientTimeout = seconds(5);
  b.WriteTimeout = seconds(3);
  // Set in b as well, because switches are taken even when false: b is laid over a, and its false
  // would undo the true from a.
  b.RedirectDisabled = true;
  ClientConfig m = MergeWithDefaultConfig(a, b);
  EXPECT_FALSE(m.NoVerifySSL);
  EXPECT_TRUE(m.RedirectDisabled);
  // The 5 seconds from a replace the default 1200 and survive b, which leaves this duration
  // absent.
  EXPECT_EQ(m.HTTPClientTimeout, seconds(5));
  EXPECT_EQ(m.WriteTimeout, seconds(3));
  EXPECT_EQ(m.DialTimeout, seconds(30));
}

// One character that a token may not hold leaves the whole name as it is. Otherwise the first
// letter and each letter after a hyphen become capitals and the rest small, so an empty word, as
// in "x--double", does no harm.
TEST(CanonicalHeaderKey, WordsCapitalisedInvalidNamesUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"x-qiz-request-id", "X-Qiz-Request-Id"},
      {"CONTENT-TYPE", "Content-Type"},
      {"etag", "Etag"},
      {"www-authenticate", "Www-Authenticate"},
      {"x--double", "X--Double"},
      {"-leading", "-Leading"},
      {"bad header", "bad header"},  // a blank: not a token, left alone
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(ResponseHeader, CaseInsensitiveFirstValueAndCanonicalMap) {
  Header h;
  h.Add("x-qiz-request-id", "first");
  h.Add("X-QIZ-REQUEST-ID", "second");
  h.Add("content-type", "text/plain");
  // The header is passed without a move because its full list of values is read again below; 5 is
  // the length of "hello".
  Response resp(HttpResponse{200, "200 OK", "HTTP/1.1", h, 5, testsupport::NewStringBody("hello")},
                std::chrono::milliseconds(3));
  EXPECT_EQ(resp.GetHeader("X-Qiz-Request-Id"), "first");
  EXPECT_EQ(resp.GetHeader("x-qiz-REQUEST-id"), "first");
  EXPECT_EQ(resp.GetHeader("missing"), "");
  auto all = resp.GetHeaders();
  // Both spellings fall under one canonical name, and the map keeps just the first value; the full
  // list is had from Values.
  EXPECT_EQ(all, (std::map<std::string, std::string>{{"Content-Type", "text/plain"},
                                                     {"X-Qiz-Request-Id", "first"}}));
  EXPECT_EQ(h.Values("x-qiz-request-id"), (std::vector<std::string>{"first", "second"}));
  auto body = resp.ReadBody();
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, "hello");
  // An empty span asks for no bytes, so the failure comes from the closed body and not from having
  // reached its end.
  EXPECT_FALSE(resp.Body()->Read(std::span<char>()).has_value());  // closed
}

}  // namespace
}  // namespace qiz::http
