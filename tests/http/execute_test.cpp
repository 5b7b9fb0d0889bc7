// Execute against the recording fake server: what goes on the wire, what comes back, limits,
// cancellation, connection reuse and redirects.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http/client.hpp"
#include "http/exchanges.hpp"
#include "support/fake_server.hpp"

namespace qiz::http {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// A body that can only be read forwards.
class OnceReader final : public util::Reader {
 public:
  // Takes the string over by move, so the large bodies some tests build are not copied a second
  // time here.
  explicit OnceReader(std::string data) : data_(std::move(data)) {}
  // Hands out the next min(buf.size(), bytes left) bytes and moves pos_ past them, so a body read
  // once is used up. At the end it returns 0, which is how a reader reports its end here. With
  // "hello world" and a buffer of 8 the reads give 8, 3 and then 0.
  util::Result<size_t> Read(std::span<char> buf) override {
    size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  // How many bytes were handed out so far. It grows by at most the bytes left, so it cannot pass
  // data_.size() and the subtraction in Read cannot wrap.
  size_t pos_ = 0;
};

// Fails on its first read without giving a byte. Its text is what a test looks for in the error of
// the whole exchange.
class FailingReader final : public util::Reader {
 public:
  util::Result<size_t> Read(std::span<char>) override { return util::Fail("disk on fire"); }
};

// GoogleTest builds a new fixture for each test, so request counts, connection counts and the
// queue of answers start afresh, and no connection is carried over from an earlier test.
class ExecuteTest : public ::testing::Test {
 protected:
  // Sets the endpoint before it asks for r.Host(), which the Host entry is taken from. The entry
  // stands in the header map like one a caller had set, so tests about a missing or differently
  // cased Host have to remove it first. httptest::To builds a similar request but leaves Host out.
  Request Make(const std::string& method, const std::string& uri) {
    Request r;
    r.SetEndpoint(server_.Url());
    r.SetMethod(method);
    r.SetUri(uri);
    r.SetHeader("Host", r.Host());
    r.SetHTTPClient(client_);
    return r;
  }
  // Gives the failure messages of the assertions their text. A result that holds a response has no
  // error to read, hence the fixed text for that case.
  static std::string Text(const util::Result<Response>& r) {
    return r ? std::string("no error") : r.error().message();
  }

  // Declared before client_ because members are destroyed in reverse order: the fixture lets go of
  // its client, and with it the kept connections, while the server still runs.
  FakeServer server_;
  std::shared_ptr<Client> client_ = InitExclusiveHTTPClient({});
};

// A body read to its end in reads of span bytes; a failed read fails the test and ends it.
template <class Body>
std::string ReadToEnd(Body& body, size_t span) {
  // A read of 0 bytes counts as the end, so span has to be above 0. ADD_FAILURE does not leave the
  // function: after a failed read the caller still gets the bytes collected up to then and goes on
  // with its own comparisons.
  std::string got;
  std::vector<char> buf(span);
  for (;;) {
    auto n = body.Read(buf);
    if (!n) {
      ADD_FAILURE() << n.error().message();
      break;
    }
    if (*n == 0) break;
    got.append(buf.data(), *n);
  }
  return got;
}

// The map's order is by bytes, upper case before lower case: Empty, Host, User-Agent,
// X-Mixed-CASE, x-qiz-date. The expected list therefore shows Host being moved to the front, while
// the other names stay where the map has them.
TEST_F(ExecuteTest, HeadersGoOutExactlyAsSetAndNothingElse) {
  Request r = Make("GET", "/api/v1/aijobs");
  r.SetHeader("x-qiz-date", "2024-05-01T08:00:00Z");
  r.SetHeader("X-Mixed-CASE", "v");
  r.SetHeader("User-Agent", "vokt-cli/curl");
  // libcurl reads a header given as "Name:" with nothing after the colon as an order to leave that
  // header out, so an empty value needs a form of its own to reach the wire.
  r.SetHeader("Empty", "");
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);
  auto got = server_.LastRequest();
  // Host first (as the platform's client writes it), then one line per map entry in the map's
  // order and with its case; no Accept, Expect or anything else.
  EXPECT_EQ(got.HeaderNames(), (std::vector<std::string>{"Host", "Empty", "User-Agent",
                                                         "X-Mixed-CASE", "x-qiz-date"}));
  EXPECT_EQ(got.Header("Host"), server_.HostPort());
  // Header() gives "" for an absent header too, so this line alone would not show that the header
  // was sent. The list of names above does.
  EXPECT_EQ(got.Header("Empty"), "");
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.body, "");
}

TEST_F(ExecuteTest, HostIsSentOnceWhateverItsCase) {
  Request r = Make("GET", "/");
  // Make has already set "Host". It is taken out so that the lower-case entry is the one source of
  // the header, and the count below shows that nothing adds a second one beside it.
  r.Headers().erase("Host");
  r.SetHeader("host", server_.HostPort());
  ASSERT_TRUE(Execute(r));
  auto got = server_.LastRequest();
  EXPECT_EQ(got.HeaderCount("host"), 1u);
  EXPECT_EQ(got.Header("host"), server_.HostPort());

  Request none = Make("GET", "/");
  // With no entry in the map at all, Host has to come from the endpoint.
  none.Headers().clear();
  ASSERT_TRUE(Execute(none));
  EXPECT_EQ(server_.LastRequest().Header("Host"), server_.HostPort());
}

// libcurl adds Accept to requests and Expect to large uploads of its own accord. Holding those
// back must not hit the same headers when the caller has set them, which is what this test guards.
TEST_F(ExecuteTest, AskedForAcceptAndExpectAreSent) {
  Request r = Make("PUT", "/o");
  r.SetHeader("Accept", "application/json");
  r.SetHeader("Expect", "100-continue");
  r.SetBody(std::make_shared<util::StringReader>("abc"));
  r.SetLength(3);
  ASSERT_TRUE(Execute(r));
  auto got = server_.LastRequest();
  EXPECT_EQ(got.Header("Accept"), "application/json");
  EXPECT_EQ(got.Header("Expect"), "100-continue");
  EXPECT_EQ(got.body, "abc");
}

// A URI that is not marked as encoded is taken as a plain path: letters, digits, "-", "_", ".",
// "~" and "/" stay, and the other bytes in these cases become % and two upper-case hex digits. So
// "?" is part of the path and goes out as %3F, and "%" becomes %25, which means that an already
// encoded URI would be encoded twice. EncodedUriGoesOutAsGiven has the other mode.
TEST_F(ExecuteTest, WirePathIsPercentEncodedAndEmptyUriIsRoot) {
  struct Case {
    std::string uri;
    std::string path;
  };
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/api/v1/a b/c~d_e.f-g", "/api/v1/a%20b/c~d_e.f-g"},
      {"/\xe6\x96\x87/x?y#z", "/%E6%96%87/x%3Fy%23z"},
      {"/a/../b/./c", "/a/../b/./c"},  // dot segments go out as given
      {"/100%", "/100%25"},
  };
  for (const auto& c : cases) {
    Request r = Make("GET", c.uri);
    // Parameters go out sorted by name, not in the order they were set, so "flag" comes before
    // "k". An empty value is written without "=", and unlike in the path "/" is encoded: "v/w x"
    // becomes v%2Fw%20x, with %20 and not "+" for the blank.
    r.SetParam("k", "v/w x");
    r.SetParam("flag", "");
    ASSERT_TRUE(Execute(r)) << c.uri;
    auto got = server_.LastRequest();
    EXPECT_EQ(got.rawPath, c.path) << c.uri;
    EXPECT_EQ(got.rawQuery, "flag&k=v%2Fw%20x") << c.uri;
  }
  Request bare = Make("GET", "/x");
  ASSERT_TRUE(Execute(bare));
  EXPECT_FALSE(server_.LastRequest().hasQuery);  // no "?" on the wire without parameters
}

// With SetUriEncoded(true) percent signs are left alone, even in a malformed "%zz", and so is the
// case of hex digits. What cannot stand in a URL is still encoded: blanks, quotes, angle brackets
// and bytes outside ASCII. A "?" now starts the query, so "/q?x=1+2&y=%41" splits into "/q" and
// "x=1+2&y=%41", while "#" becomes %23 and does not cut off a fragment.
TEST_F(ExecuteTest, EncodedUriGoesOutAsGiven) {
  struct Case {
    std::string uri;
    std::string path, query;
  };
  const Case cases[] = {
      {"/cli/a+b%41/latest/version.json", "/cli/a+b%41/latest/version.json", ""},
      {"/sub-delims/!$&'()*+,;=:@~", "/sub-delims/!$&'()*+,;=:@~", ""},
      {"/a/../b/./c", "/a/../b/./c", ""},
      {"/%zz%2f%2F", "/%zz%2f%2F", ""},
      {"/a b/\xe6\x96\x87\"<>", "/a%20b/%E6%96%87%22%3C%3E", ""},
      {"/q?x=1+2&y=%41", "/q", "x=1+2&y=%41"},
      {"/h#frag", "/h%23frag", ""},
      {"", "/", ""},
  };
  for (const auto& c : cases) {
    Request r = Make("GET", c.uri);
    r.SetUriEncoded(true);
    auto resp = Execute(r);
    ASSERT_TRUE(resp) << c.uri << ": " << Text(resp);
    auto got = server_.LastRequest();
    EXPECT_EQ(got.rawPath, c.path) << c.uri;
    EXPECT_EQ(got.rawQuery, c.query) << c.uri;
  }
}

// The reader holds 11 bytes in each case, and the length set on the request decides how many go
// out. A positive n sends the first n bytes with Content-Length n; 0 sends none, and then POST
// still states "0" while GET has no such header; -1 reads to the end and sends chunks. An entry in
// the header map has no say: 99 in the map with length 5 goes out as 5.
TEST_F(ExecuteTest, BodyLengthDecidesWhatIsSent) {
  struct Case {
    std::string name, method;
    int64_t length;
    std::string mapLength;  // a Content-Length entry in the map, "" for none
    std::string wantBody, wantLength;
    bool wantChunked;
  };
  const Case cases[] = {
      {"exact", "POST", 5, "5", "hello", "5", false},
      {"prefix only", "PUT", 3, "", "hel", "3", false},
      {"zero sends none", "POST", 0, "", "", "0", false},
      {"zero on GET", "GET", 0, "", "", "", false},
      {"streamed", "PUT", -1, "", "hello world", "", true},
      {"stale map length", "POST", 5, "99", "hello", "5", false},
      {"GET with body", "GET", 5, "5", "hello", "5", false},
  };
  for (const auto& c : cases) {
    Request r = Make(c.method, "/upload");
    r.SetBody(std::make_shared<OnceReader>("hello world"));
    r.SetLength(c.length);
    if (!c.mapLength.empty()) r.SetHeader("Content-Length", c.mapLength);
    auto resp = Execute(r);
    ASSERT_TRUE(resp) << c.name << ": " << Text(resp);
    auto got = server_.LastRequest();
    EXPECT_EQ(got.method, c.method) << c.name;
    EXPECT_EQ(got.body, c.wantBody) << c.name;
    EXPECT_EQ(got.Header("Content-Length"), c.wantLength) << c.name;
    // The count tells a missing header from an empty one, which Header() reports alike. It also
    // shows that the map's entry is not sent next to the computed one.
    EXPECT_EQ(got.HeaderCount("Content-Length"), c.wantLength.empty() ? 0u : 1u) << c.name;
    EXPECT_EQ(got.chunked, c.wantChunked) << c.name;
    EXPECT_FALSE(got.HasHeader("Expect")) << c.name;
  }
}

// At 3 MiB libcurl would by itself add "Expect: 100-continue" and wait for the interim answer, so
// this size shows that the header is held back. The three-byte bodies elsewhere could not.
TEST_F(ExecuteTest, LargeUploadIsStreamedWithoutExpect) {
  std::string big(3 << 20, 'x');
  // Puts a changing letter at every 997th byte: 'a' at 0, 'j' at 997 (997 % 26 is 9), 's' at 1994.
  // A block that is lost, repeated or swapped then changes the body, which a run of equal bytes
  // could hide.
  for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  Request r = Make("PUT", "/big");
  r.SetBody(std::make_shared<OnceReader>(big));
  r.SetLength(static_cast<int64_t>(big.size()));
  ASSERT_TRUE(Execute(r));
  auto got = server_.LastRequest();
  EXPECT_EQ(got.body, big);
  EXPECT_FALSE(got.HasHeader("Expect"));
}

// A body that ends before its stated length must not pass as a complete upload. With 3 bytes for a
// length of 10 the error names both numbers.
TEST_F(ExecuteTest, ShortOrFailingBodyFailsTheExchange) {
  Request shortBody = Make("PUT", "/o");
  shortBody.SetBody(std::make_shared<OnceReader>("abc"));
  shortBody.SetLength(10);
  auto a = Execute(shortBody);
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().message().find("ContentLength=10 with Body length 3"), std::string::npos)
      << a.error().message();

  Request failing = Make("PUT", "/o");
  failing.SetBody(std::make_shared<FailingReader>());
  // Length -1 reads until the reader reports its end, so the reader's own failure is what stops
  // the upload. Its text has to come through in the error of the exchange and not be lost behind a
  // general transport failure.
  failing.SetLength(-1);
  auto b = Execute(failing);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().message().find("disk on fire"), std::string::npos) << b.error().message();
}

// A line break in a method, header name or value would let one field start further header lines or
// a second request, so such requests are refused before anything is sent. Values may hold no
// control character but the tab; names and methods are held to a narrower set, without blanks or
// colons.
TEST_F(ExecuteTest, RefusesControlCharactersBeforeSending) {
  struct Case {
    std::string name, method, header, value;
    std::string refusal;
  };
  // The refusal names the header but does not repeat its value, so the same text serves for each
  // bad value, and a credential in a header would not get into a log this way.
  const std::string valueOfXA = "net/http: invalid header field value for \"X-A\"";
  // Two values are spelled with care. The one with NUL passes its length of 3, since a string
  // built from a bare pointer would end at the NUL. The one with SOH is split into two literals,
  // since "\x01b" would be read as the single hex escape 0x1b.
  const Case cases[] = {
      {"value with LF", "GET", "X-A", "a\nInjected: 1", valueOfXA},
      {"value with CR", "GET", "X-A", "a\rb", valueOfXA},
      {"value with NUL", "GET", "X-A", std::string("a\0b", 3), valueOfXA},
      {"value with SOH", "GET", "X-A",
       "a\x01"
       "b",
       valueOfXA},
      {"value with ESC", "GET", "X-A", "\x1b[31mred", valueOfXA},
      {"value with US", "GET", "X-A", "a\x1f", valueOfXA},
      {"value with DEL", "GET", "X-A", "a\x7f", valueOfXA},
      {"value with vertical tab", "GET", "X-A", "a\vb", valueOfXA},
      {"name with CRLF", "GET", "X-A\r\nInjected", "1",
       R"(net/http: invalid header field name "X-A\r\nInjected")"},
      {"name with colon", "GET", "X-A:", "1", R"(net/http: invalid header field name "X-A:")"},
      {"method with CRLF", "GET /x HTTP/1.1\r\nX:", "X-A", "1",
       R"(net/http: invalid method "GET /x HTTP/1.1\r\nX:")"},
      {"method with blank", "GE T", "X-A", "1", R"(net/http: invalid method "GE T")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = Make(c.method, "/");
    r.SetHeader(c.header, c.value);
    auto resp = Execute(r);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().message(), c.refusal);
  }
  // Neither a request nor a connection reached the server in any of the cases: the check comes
  // before connecting, not while the headers are written.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(server_.ConnectionCount(), 0);

  // Visible characters, blanks, tabs and bytes from 0x80 up are what a value holds: sent as set.
  const std::string value = "a\tb c \xc3\xa9 \x80\xff !~";
  Request ok = Make("GET", "/");
  ok.SetHeader("X-Ok", value);
  // The same server and client still work after all the refusals, so a refused request leaves
  // nothing behind that disturbs the next one.
  ASSERT_TRUE(Execute(ok));
  EXPECT_EQ(server_.LastRequest().Header("X-Ok"), value);
}

// A 404 is a result and not an error: Execute fails when no response could be had, and judging the
// status is left to the caller.
TEST_F(ExecuteTest, ResponseStatusHeadersAndBody) {
  server_.Enqueue(FakeResponse::Json(404, R"({"code":"NotFound"})")
                      .WithHeader("x-qiz-request-id", "req-1")
                      .WithHeader("X-QIZ-DEBUG-ID", "dbg-1")
                      .WithHeader("x-multi", "one")
                      .WithHeader("X-Multi", "two"));
  auto resp = Execute(Make("GET", "/missing"));
  ASSERT_TRUE(resp) << Text(resp);
  EXPECT_EQ(resp->StatusCode(), 404);
  EXPECT_EQ(resp->StatusText(), "404 Not Found");
  EXPECT_EQ(resp->Protocol(), "HTTP/1.1");
  // GetHeader finds a name whatever its case, on either side. Where a header came more than once,
  // as x-multi did, it gives the first value received.
  EXPECT_EQ(resp->GetHeader("X-Qiz-Request-Id"), "req-1");
  EXPECT_EQ(resp->GetHeader("x-qiz-debug-id"), "dbg-1");
  EXPECT_EQ(resp->GetHeader("x-multi"), "one");
  // The map's keys are in canonical form, a capital at the start and after each hyphen and lower
  // case elsewhere, so X-QIZ-DEBUG-ID is found under X-Qiz-Debug-Id. Unlike GetHeader, a lookup in
  // this map depends on case, so the name as sent is not in it.
  auto headers = resp->GetHeaders();
  EXPECT_TRUE(headers.contains("X-Qiz-Request-Id"));
  EXPECT_TRUE(headers.contains("X-Qiz-Debug-Id"));
  EXPECT_TRUE(headers.contains("Content-Type"));
  EXPECT_FALSE(headers.contains("x-qiz-request-id"));
  // The 19 bytes of the JSON text, as the Content-Length header states them; the body has not been
  // read yet.
  EXPECT_EQ(resp->ContentLength(), 19);
  auto body = resp->ReadBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, R"({"code":"NotFound"})");
  EXPECT_GT(resp->ElapsedTime().count(), 0);
}

TEST_F(ExecuteTest, ReasonPhraseAsReceivedAndInterimResponsesSkipped) {
  FakeResponse odd = FakeResponse::Status(299, "x");
  // 299 has no standard phrase, so the text can only come from the status line that was received
  // and not from a table of known codes.
  odd.reason = "Quite Fine Indeed";
  server_.Enqueue(odd);
  auto resp = Execute(Make("GET", "/"));
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->StatusText(), "299 Quite Fine Indeed");

  // With "Expect: 100-continue" the fake answers "100 Continue" first.
  Request r = Make("PUT", "/");
  r.SetHeader("Expect", "100-continue");
  r.SetBody(std::make_shared<util::StringReader>("abc"));
  r.SetLength(3);
  server_.Enqueue(FakeResponse::Status(201).WithHeader("X-Final", "yes"));
  auto put = Execute(r);
  ASSERT_TRUE(put) << Text(put);
  // The interim 100 has a status line and a header block of its own. Had either been taken for the
  // answer, the status would be 100 or X-Final would be missing.
  EXPECT_EQ(put->StatusCode(), 201);
  EXPECT_EQ(put->GetHeader("X-Final"), "yes");
}

// Content-Length on a HEAD response describes the body a GET would bring, so 12345 is reported
// although nothing follows. Reading must end at once with an empty body, not wait for 12345 bytes
// or report them as cut off, as TruncatedBodyIsAReadError expects for a GET.
TEST_F(ExecuteTest, HeadGetsHeadersOnly) {
  server_.Enqueue(FakeResponse::Status(200).WithHeader("Content-Length", "12345"));
  auto resp = Execute(Make("HEAD", "/object"));
  ASSERT_TRUE(resp) << Text(resp);
  EXPECT_EQ(resp->ContentLength(), 12345);
  auto body = resp->ReadBody();
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, "");
  EXPECT_EQ(server_.LastRequest().method, "HEAD");
}

TEST_F(ExecuteTest, LargeChunkedBodyIsReadAsAStream) {
  std::string big;
  // Counting numbers ("0,1,2,...") make the text differ from place to place, so bytes that are
  // lost, doubled or out of order show up in the comparison.
  for (int i = 0; big.size() < (6u << 20); ++i) big += std::to_string(i) + ",";
  FakeResponse r = FakeResponse::Status(200, big);
  r.chunked = true;
  // Chunks of 100000 bytes and reads of 7777 do not line up: twelve reads make 93324 and the
  // thirteenth would cross into the next chunk. The reader has to carry leftovers over these
  // borders.
  r.chunkSize = 100000;
  server_.Enqueue(r);
  auto resp = Execute(Make("GET", "/download"));
  ASSERT_TRUE(resp) << Text(resp);
  // A chunked response states no length, and -1 stands for unknown.
  EXPECT_EQ(resp->ContentLength(), -1);
  const std::string got = ReadToEnd(*resp->Body(), 7777);
  EXPECT_EQ(got.size(), big.size());
  // Compared through EXPECT_TRUE so that a mismatch does not print two strings of 6 MiB; the size
  // check before it gives a first hint instead.
  EXPECT_TRUE(got == big);
  EXPECT_TRUE(resp->Body()->Close());
}

// A request's own receive buffer (bounded either way) changes how the body arrives, never what
// arrives: whatever the buffer, the reader's span, the framing or a redirect in front.
TEST_F(ExecuteTest, BodyArrivesWholeThroughAReceiveBufferOfItsOwn) {
  std::string big;
  // The last numbers take 7 bytes each with their ";", so the body ends 5 to 11 bytes past 3 MiB.
  // It is therefore no multiple of the 256 KiB or 3 MiB spans, and the last bytes have to come in
  // a short read.
  for (int i = 0; big.size() < (3u << 20) + 5; ++i) big += std::to_string(i) + ";";
  struct Case {
    int64_t buffer;
    size_t span;
    bool chunked;
    bool redirected;
  };
  // The buffers run from 0 and 1 byte up to 12 MiB, far more than the whole body, and the spans
  // from 100 bytes to 3 MiB. So there are cases where the reader asks for less than the buffer
  // holds and cases where it asks for more.
  const Case cases[] = {
      {0, 7777, false, false},           {1, 7777, false, false},
      {256 << 10, 7777, false, false},   {256 << 10, 256 << 10, true, false},
      {256 << 10, 3 << 20, false, true}, {12 << 20, 100, false, false},
      {12 << 20, 2 << 20, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "buffer " << c.buffer << ", span " << c.span << (c.chunked ? ", chunked" : "")
                 << (c.redirected ? ", redirected" : ""));
    // Drops what the previous case left, so that the count at the end of the loop is that of this
    // case alone: one request, or two with the redirect.
    server_.Clear();
    // Queued answers are served in order, so the redirect has to go in before the response with
    // the body.
    if (c.redirected) server_.Enqueue(FakeResponse::Redirect(307, "/there"));
    FakeResponse r = FakeResponse::Status(200, big);
    r.chunked = c.chunked;
    r.chunkSize = 300000;
    server_.Enqueue(r);
    Request req = Make("GET", "/download");
    req.SetReceiveBuffer(c.buffer);
    auto resp = Execute(req);
    ASSERT_TRUE(resp) << Text(resp);
    const std::string got = ReadToEnd(*resp->Body(), c.span);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
    EXPECT_TRUE(resp->Body()->Close());
    EXPECT_EQ(server_.Requests().size(), c.redirected ? 2u : 1u);
  }
}

// The headers arrive whole, so Execute succeeds and the loss can only show while the body is read.
// It has to be an error there, or a caller would take part of the data for all of it.
TEST_F(ExecuteTest, TruncatedBodyIsAReadError) {
  FakeResponse r = FakeResponse::Status(200, std::string(100000, 'z'));
  r.truncateBody = true;
  server_.Enqueue(r);
  auto resp = Execute(Make("GET", "/"));
  ASSERT_TRUE(resp) << Text(resp);
  EXPECT_FALSE(resp->ReadBody());
}

TEST_F(ExecuteTest, DroppedConnectionIsAnOrdinaryFailure) {
  server_.SetDefault(FakeResponse::Dropped());
  auto resp = Execute(Make("GET", "/"));
  ASSERT_FALSE(resp);
  const std::string& msg = resp.error().message();
  // Failures of a time limit or a cancellation are told from others by the word "context" in their
  // text, so an ordinary connection failure must not contain it.
  EXPECT_EQ(msg.find("context"), std::string::npos) << msg;  // retried by the request core
  // The text starts with the method in title case and the quoted URL, in the form: Get "<url>/":
  // cause.
  EXPECT_TRUE(msg.starts_with("Get \"" + server_.Url() + "/\": ")) << msg;
}

// A kept-alive connection that the peer cuts once it read the whole request: a request with a
// body, staged whole or streamed, that can seek or not, goes out once and fails as on a new
// connection; one without a body goes out once more, on a new connection.
TEST_F(ExecuteTest, ACutReusedConnectionSendsNoBodyAgain) {
  struct Case {
    const char* name;
    std::string method;
    size_t body;  // bytes; 0: none
    bool seeks;
  };
  const Case cases[] = {
      {"a staged body", "POST", 1000, false},
      {"a staged body that can seek", "POST", 1000, true},
      {"a streamed body", "PUT", 300 * 1024, false},
      {"a streamed body that can seek", "PUT", 300 * 1024, true},
      {"no body", "GET", 0, false},
  };
  // Runs each body against each way the fake can cut a connection. Server and client are made anew
  // inside the loop, so connections and requests are counted from the start each time.
  for (const auto& cut : testsupport::Cuts()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cut.name) + ", " + c.name);
      FakeServer server;
      auto client = InitExclusiveHTTPClient({});
      auto make = [&](const std::string& path) {
        Request r;
        r.SetEndpoint(server.Url());
        r.SetMethod(c.method);
        r.SetUri(path);
        r.SetHTTPClient(client);
        // StringReader can go back to its start and OnceReader cannot. Both are here to show that
        // being able to send a body again does not lead to sending it again.
        if (c.body > 0) {
          std::string data(c.body, 'b');
          if (c.seeks) {
            r.SetBody(std::make_shared<util::StringReader>(std::move(data)));
          } else {
            r.SetBody(std::make_shared<OnceReader>(std::move(data)));
          }
          r.SetLength(static_cast<int64_t>(c.body));
        }
        return r;
      };
      // The first request leaves its connection in the cache; the second is cut.
      server.Enqueue(FakeResponse::Status(200, "kept"));
      auto first = Execute(make("/first"));
      ASSERT_TRUE(first);
      // The body has to be read to its end before the connection can go back to the cache;
      // otherwise the next request would open a new one and the cut would not hit a reused
      // connection.
      ASSERT_TRUE(first->ReadBody());
      server.Enqueue(FakeResponse::CutOff(cut.cut));
      // Stands ready for a second attempt. Without a body it is what the caller gets; with one it
      // must stay unused, and a wrongful resend would show as a success and a third request.
      server.Enqueue(FakeResponse::Status(200, "again"));
      auto cutOff = Execute(make("/cut"));
      auto reqs = server.Requests();
      ASSERT_GE(reqs.size(), 2u);
      // The precondition of the whole case: the request that was cut really went out on the kept
      // connection.
      EXPECT_EQ(reqs[1].connection, reqs[0].connection);
      if (c.body > 0) {
        EXPECT_EQ(reqs.size(), 2u);
        EXPECT_FALSE(cutOff);
        // The expectation above has recorded the failure already; going on would read the error of
        // a result that has none.
        if (cutOff) continue;
        // A reset and an orderly close reach libcurl as different errors, so the expected text
        // depends on the kind of cut.
        const bool reset =
            cut.cut == testsupport::Cut::Reset || cut.cut == testsupport::Cut::ResetAfterWork;
        EXPECT_EQ(cutOff.error().message(),
                  fmt::format("{} \"{}/cut\": {}", c.method == "PUT" ? "Put" : "Post", server.Url(),
                              reset ? "Recv failure: Connection reset by peer"
                                    : "Empty reply from server"));
      } else {
        ASSERT_TRUE(cutOff) << cutOff.error().message();
        EXPECT_EQ(*cutOff->ReadBody(), "again");
        ASSERT_EQ(reqs.size(), 3u);
        // The repeat has to leave the dead connection. Here no other was idle, so it opens a new
        // one; the next test has a second idle one.
        EXPECT_NE(reqs[2].connection, reqs[1].connection);
      }
    }
  }
}

// A request without a body whose kept-alive connection the peer closes after reading it goes out
// once more on another idle connection, as libcurl picks it; then it is not sent again.
TEST_F(ExecuteTest, ACutReusedConnectionSendsNoBodyAgainOnAnotherIdleOne) {
  for (const auto& cut : testsupport::Cuts()) {
    SCOPED_TRACE(cut.name);
    FakeServer server;
    FakeResponse warm = FakeResponse::Status(200, "warm");
    warm.delay = 200ms;  // the two warm-up requests overlap: two connections
    server.SetDefault(warm);
    auto client = InitExclusiveHTTPClient({});
    auto get = [&](const std::string& path) { return httptest::Get(client, server, path); };
    {
      // The jthread joins at the end of the block, so both warm-up exchanges are over and both
      // connections idle before anything is cut.
      std::jthread other([&] { EXPECT_EQ(*Execute(get("/warm1"))->ReadBody(), "warm"); });
      EXPECT_EQ(*Execute(get("/warm2"))->ReadBody(), "warm");
    }
    // Had the warm-ups shared one connection, the retry would open a new one and the test would be
    // about something else, so it stops here.
    ASSERT_EQ(server.ConnectionCount(), 2);
    server.Enqueue(FakeResponse::CutOff(cut.cut));
    server.Enqueue(FakeResponse::Status(200, "again"));
    auto resp = Execute(get("/cut"));
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(*resp->ReadBody(), "again");
    // Requests 0 and 1 are the warm-ups, 2 is the attempt that was cut and 3 its repeat.
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[3].rawPath, "/cut");
    EXPECT_NE(reqs[3].connection, reqs[2].connection);
    EXPECT_EQ(server.ConnectionCount(), 2);  // the second try was on the other idle one
  }
}

// Error texts quote the URL and tend to end up in logs, while query parameters can carry
// credentials. The quoted URL therefore stops before the query.
TEST_F(ExecuteTest, ErrorTextsLeaveTheQueryOut) {
  server_.SetDefault(FakeResponse::Dropped());
  Request r = Make("GET", "/p");
  r.SetParam("x-qiz-security-token", "SECRET-TOKEN");
  auto resp = Execute(r);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().message().find("SECRET-TOKEN"), std::string::npos);
}

// --- Time limits and cancellation ---------------------------------------------------------

TEST_F(ExecuteTest, RequestTimeoutEndsTheExchange) {
  FakeResponse slow = FakeResponse::Status(200);
  slow.delay = 5s;
  server_.SetDefault(slow);
  Request r = Make("GET", "/slow");
  // Whole seconds. The exchange should end after about 1 s, and the bound of 4 s leaves room for a
  // slow machine while staying under the 5 s after which the server would have answered.
  r.SetTimeout(1);
  auto start = std::chrono::steady_clock::now();
  auto resp = Execute(r);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message().find(util::kDeadlineExceeded), std::string::npos)
      << resp.error().message();
  EXPECT_LT(took, 4s);
}

// The limit runs on from the start of the request into the reading of the body and does not end
// with the headers. So Execute succeeds, and it is ReadBody that fails after about 1 s, long
// before the body would come at 5 s.
TEST_F(ExecuteTest, TimeLimitCoversTheBody) {
  FakeResponse slowBody = FakeResponse::Status(200, "late");
  slowBody.bodyDelay = 5s;
  server_.SetDefault(slowBody);
  Request r = Make("GET", "/slow-body");
  r.SetTimeout(1);
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);  // the headers came in time
  auto body = resp->ReadBody();
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().message().find(util::kDeadlineExceeded), std::string::npos)
      << body.error().message();
}

TEST_F(ExecuteTest, CancellationEndsAWaitingRequestPromptly) {
  FakeResponse slow = FakeResponse::Status(200);
  slow.delay = 10s;
  server_.SetDefault(slow);
  util::Context ctx = util::Context().WithCancel();
  Request r = Make("GET", "/");
  r.SetContext(ctx);
  // The thread holds its own copy of the context, and cancelling the copy has to reach the one in
  // the request: copies share their state. The 300 ms give the request time to be sent, so the
  // cancellation meets it while it waits for the response.
  std::jthread canceller([ctx] {
    std::this_thread::sleep_for(300ms);
    ctx.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto resp = Execute(r);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message().find(util::kContextCanceled), std::string::npos)
      << resp.error().message();
  // Well below the server's 10 s, so it was the cancellation that ended the wait and not the
  // answer.
  EXPECT_LT(took, 3s);
}

TEST_F(ExecuteTest, ContextDeadlineAndItsPrecedenceOverTheRequestTimeout) {
  FakeResponse slow = FakeResponse::Status(200, "ok");
  slow.delay = 1500ms;
  server_.SetDefault(slow);

  // With a context the request's own timeout does not apply; the client's limit (1200 s) does.
  Request r = Make("GET", "/");
  r.SetTimeout(1);
  r.SetContext(util::Context());
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);

  Request d = Make("GET", "/");
  // A deadline in the context does count: 500 ms run out before the answer comes at 1500 ms.
  d.SetContext(util::Context().WithTimeout(500ms));
  auto late = Execute(d);
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().message().find(util::kDeadlineExceeded), std::string::npos);
}

// The context has no deadline here, so of the limits set on this exchange only the client's 500 ms
// can end it before the answer at 3 s. A context replaces the request's own timeout but not the
// client's limit.
TEST_F(ExecuteTest, ClientLimitAppliesToRequestsWithAContext) {
  ClientConfig c;
  c.HTTPClientTimeout = 500ms;
  Request r = Make("GET", "/");
  r.SetHTTPClient(InitExclusiveHTTPClient(c));
  r.SetContext(util::Context());
  FakeResponse slow = FakeResponse::Status(200);
  slow.delay = 3s;
  server_.SetDefault(slow);
  auto resp = Execute(r);
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message().find(util::kDeadlineExceeded), std::string::npos);
}

TEST_F(ExecuteTest, TransportTimeoutsAreNotContextFailures) {
  struct Case {
    std::string name;
    ClientConfig config;
    FakeResponse answer;
    // Where the failure shows. A wait for headers that is too long fails Execute itself; a gap
    // before the body leaves Execute successful and fails the read.
    bool failsAtHeaders;
    std::string want;
  };
  ClientConfig rht;
  rht.ResponseHeaderTimeout = 300ms;
  ClientConfig read;
  // Limits the wait between two arrivals of data, not the whole exchange: the headers come in
  // time, then nothing for 300 ms ends the read.
  read.ReadTimeout = 300ms;
  FakeResponse lateHeaders = FakeResponse::Status(200);
  lateHeaders.delay = 2s;
  FakeResponse lateBody = FakeResponse::Status(200, "body");
  lateBody.bodyDelay = 2s;
  const Case cases[] = {
      {"response headers", rht, lateHeaders, true, "timeout awaiting response headers"},
      {"read gap", read, lateBody, false, "i/o timeout"},
  };
  for (const auto& c : cases) {
    server_.SetDefault(c.answer);
    Request r = Make("GET", "/");
    r.SetHTTPClient(InitExclusiveHTTPClient(c.config));
    auto resp = Execute(r);
    std::string msg;
    if (c.failsAtHeaders) {
      ASSERT_FALSE(resp) << c.name;
      msg = resp.error().message();
    } else {
      ASSERT_TRUE(resp) << c.name << ": " << Text(resp);
      auto body = resp->ReadBody();
      ASSERT_FALSE(body) << c.name;
      msg = body.error().message();
    }
    EXPECT_NE(msg.find(c.want), std::string::npos) << c.name << ": " << msg;
    // These limits belong to the connection and not to the caller's deadline, so the text must not
    // make them look like an expired or cancelled context.
    EXPECT_EQ(msg.find("context"), std::string::npos) << c.name << ": " << msg;
  }
}

TEST_F(ExecuteTest, ConcurrentRequestsKeepTheirOwnLimits) {
  // Makes sure a shared client exists. If another test has built one already, this call leaves it
  // in place, so the test does not depend on the order of the tests.
  InitClient({});
  FakeResponse slow = FakeResponse::Status(200, "done");
  slow.delay = 2s;
  server_.SetDefault(slow);
  // A Result has to hold something from the start, and "not run" would show if a thread never got
  // to its call. Each thread writes only its own variable, and the main thread reads them after
  // the block has joined both, so no lock is needed.
  util::Result<Response> limited = util::Fail("not run"), unlimited = util::Fail("not run");
  {
    std::jthread a([&] {
      Request shared;  // no client of its own: the shared client
      shared.SetEndpoint(server_.Url());
      shared.SetMethod("GET");
      shared.SetUri("/a");
      shared.SetTimeout(1);
      limited = Execute(shared);
    });
    std::jthread b([&] {
      Request shared;
      shared.SetEndpoint(server_.Url());
      shared.SetMethod("GET");
      shared.SetUri("/b");
      // 0 means no limit of its own. The answer takes 2 s, so this request would fail if the 1 s
      // of the other one were kept in the client they share.
      shared.SetTimeout(0);
      unlimited = Execute(shared);
    });
  }
  ASSERT_FALSE(limited);
  EXPECT_NE(limited.error().message().find(util::kDeadlineExceeded), std::string::npos);
  ASSERT_TRUE(unlimited) << unlimited.error().message();
  auto body = unlimited->ReadBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "done");
}

TEST_F(ExecuteTest, ManyThreadsShareOneClient) {
  InitClient({});
  // The answer repeats the path of its request, so a response delivered to the wrong thread would
  // not match and would not be counted.
  server_.SetHandler([](const testsupport::RecordedRequest& req) {
    return FakeResponse::Status(200, "echo " + req.rawPath);
  });
  constexpr int kThreads = 8, kEach = 10;
  std::atomic<int> good{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value since the loop changes it while the threads run; the rest is
      // captured by reference and outlives them, as the vector joins its threads at the end of the
      // block.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          Request r;  // through the shared client
          r.SetEndpoint(server_.Url());
          r.SetMethod("GET");
          std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
          r.SetUri(path);
          auto resp = Execute(r);
          // A failed exchange is only left out of the count. The total of 80 (8 threads with 10
          // requests each) then fails the test once the threads are done.
          if (!resp) continue;
          auto body = resp->ReadBody();
          if (body && *body == "echo " + path) ++good;
        }
      });
    }
  }
  EXPECT_EQ(good.load(), kThreads * kEach);
  // Connections were reused, not one per request.
  EXPECT_LT(server_.ConnectionCount(), kThreads * kEach);
}

// --- Connections ------------------------------------------------------------------------------

TEST_F(ExecuteTest, ConnectionsAreReusedExceptAfterAFailedUpload) {
  struct Case {
    std::string name, method;
    int status;
    bool reused;  // whether the next request rides the same connection
  };
  const Case cases[] = {
      {"GET 200", "GET", 200, true},   {"GET 404", "GET", 404, true},
      {"POST 200", "POST", 200, true}, {"POST 400", "POST", 400, false},
      {"PUT 503", "PUT", 503, false},  {"DELETE 500", "DELETE", 500, true},
  };
  for (const auto& c : cases) {
    server_.Enqueue(FakeResponse::Status(c.status, "x"));
    server_.Enqueue(FakeResponse::Status(200, "y"));
    auto first = Execute(Make(c.method, "/1"));
    ASSERT_TRUE(first) << c.name;
    // Without reading to the end the connection might not be reusable for that reason alone, and
    // the case would say nothing about the status.
    ASSERT_TRUE(first->ReadBody());
    auto second = Execute(Make("GET", "/2"));
    ASSERT_TRUE(second) << c.name;
    ASSERT_TRUE(second->ReadBody());
    auto reqs = server_.Requests();
    ASSERT_GE(reqs.size(), 2u);
    // The server is not cleared between cases and its list keeps growing, so the last two entries
    // are the pair of this case.
    bool same = reqs[reqs.size() - 1].connection == reqs[reqs.size() - 2].connection;
    EXPECT_EQ(same, c.reused) << c.name;
  }
}

// Closing the idle connections shuts them down at once: the peer sees them closed, and the next
// request, one with a body that is never sent twice, goes out once on a new connection.
TEST_F(ExecuteTest, ClosedIdleConnectionsAreNeitherKeptNorReused) {
  for (int idle : {1, 3}) {
    SCOPED_TRACE(idle);
    FakeServer server;
    auto client = InitExclusiveHTTPClient({});
    auto make = [&](const std::string& method, const std::string& path) {
      return httptest::To(client, server, method, path);
    };
    server.SetHandler([](const testsupport::RecordedRequest&) {
      FakeResponse r = FakeResponse::Status(200, "ok");
      // Keeps the calls overlapping, so that none of them finds an idle connection left by another
      // and each opens its own.
      r.delay = 100ms;
      return r;
    });
    {
      std::vector<std::jthread> calls;
      for (int i = 0; i < idle; ++i) {
        calls.emplace_back([&, i] { EXPECT_TRUE(Execute(make("GET", "/" + std::to_string(i)))); });
      }
    }
    ASSERT_EQ(server.ConnectionCount(), idle);
    client->Transport()->CloseIdleConnections();
    const auto until = std::chrono::steady_clock::now() + 2s;
    // The peer learns of the close a little later, so the count is polled for up to 2 s and not
    // read just once.
    while (server.OpenConnections() > 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.OpenConnections(), 0);
    Request post = make("POST", "/after");
    post.SetBody(std::make_shared<OnceReader>("body"));
    post.SetLength(4);
    auto resp = Execute(post);
    ASSERT_TRUE(resp) << resp.error().message();
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), static_cast<size_t>(idle + 1));
    // The server numbers its connections from 1 in the order they are opened. After 3 idle ones
    // the POST has to be on number 4; a lower number would mean that a closed one was used.
    EXPECT_EQ(reqs.back().connection, idle + 1);
  }
}

// The bodies are read to their end, which would otherwise make the connection fit for reuse, so
// three connections for three requests come from the setting alone.
TEST_F(ExecuteTest, DisabledKeepAlivesOpenAConnectionPerRequest) {
  ClientConfig c;
  c.DisableKeepAlives = true;
  auto client = InitExclusiveHTTPClient(c);
  for (int i = 0; i < 3; ++i) {
    Request r = Make("GET", "/");
    r.SetHTTPClient(client);
    auto resp = Execute(r);
    ASSERT_TRUE(resp);
    ASSERT_TRUE(resp->ReadBody());
  }
  EXPECT_EQ(server_.ConnectionCount(), 3);
}

// The shared client's transport keeps a connection for 1200 s after its last read or write, and
// waits 60 s for response headers; a custom transport keeps one for the smallest of its idle,
// read and write timeouts (1200 s standing in for an absent read or write timeout).
TEST(TransportLimits, IdleExpiryAndHeaderLimitOfEachTransport) {
  // Takes a function that changes single fields, so each case names only what differs. The
  // defaults are merged in afterwards, as NewTransportCustom gets a complete configuration here.
  auto custom = [](auto fill) {
    ClientConfig c;
    fill(c);
    return NewTransportCustom(MergeWithDefaultConfig(c));
  };
  struct Case {
    std::string name;
    std::shared_ptr<Transport> transport;
    Duration idle, headers;
  };
  // The arithmetic of the custom cases: min(90, 1200, 1200) gives 90 s by default; an idle timeout
  // of 0 sets no bound and leaves 1200; a read timeout of 300 gives 300; and min(2000, 1200, 700)
  // gives 700.
  const Case cases[] = {
      {"shared", NewSharedTransport({}), 1200s, 60s},
      {"shared, keep-alives off", NewSharedTransport([] {
         ClientConfig c;
         c.DisableKeepAlives = true;
         return c;
       }()),
       1200s, 60s},
      {"custom, defaults", custom([](ClientConfig&) {}), 90s, 60s},
      {"custom, no idle timeout", custom([](ClientConfig& c) { c.IdleConnectionTimeout = 0s; }),
       1200s, 60s},
      {"custom, read timeout", custom([](ClientConfig& c) {
         c.IdleConnectionTimeout = 0s;
         c.ReadTimeout = 300s;
       }),
       300s, 60s},
      {"custom, write timeout", custom([](ClientConfig& c) {
         c.IdleConnectionTimeout = 2000s;
         c.WriteTimeout = 700s;
         c.ResponseHeaderTimeout = 5s;
       }),
       700s, 5s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.transport->IdleExpiry(), c.idle) << c.name;
    EXPECT_EQ(c.transport->ResponseHeaderTimeout(), c.headers) << c.name;
  }
}

TEST_F(ExecuteTest, SharedTransportReusesAConnectionUntilItExpires) {
  SharedTransportLimits limits;
  // Takes the place of the 1200 s a shared transport has otherwise, which no test could wait for.
  limits.IdleExpiry = 1s;
  auto client = std::make_shared<Client>(NewSharedTransport({}, limits), std::nullopt, false);
  auto get = [&](const std::string& path) {
    Request r = Make("GET", path);
    r.SetHTTPClient(client);
    auto resp = Execute(r);
    // A failed ASSERT leaves only this lambda and not the test. The count of three requests below
    // catches an exchange that did not come about.
    ASSERT_TRUE(resp) << Text(resp);
    ASSERT_TRUE(resp->ReadBody());
  };
  get("/first");
  get("/at-once");
  // Idle for longer than the expiry (counted in whole seconds).
  std::this_thread::sleep_for(2500ms);
  get("/later");
  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The second request followed at once and rides the first connection. The third came after the
  // expiry and had to open a new one, although the server had kept the old one open.
  EXPECT_EQ(reqs[1].connection, reqs[0].connection);
  EXPECT_NE(reqs[2].connection, reqs[1].connection);
  EXPECT_EQ(server_.ConnectionCount(), 2);
}

TEST_F(ExecuteTest, SharedTransportHeaderLimitCoversTheHeadersOnly) {
  SharedTransportLimits limits;
  // Set between nothing and both delays: the late headers (3 s) and the late body (2 s) each take
  // longer, so only the phase they fall into decides the outcome.
  limits.ResponseHeaderTimeout = 500ms;
  auto client = std::make_shared<Client>(NewSharedTransport({}, limits), std::nullopt, false);
  FakeResponse lateHeaders = FakeResponse::Status(200, "late");
  lateHeaders.delay = 3s;
  FakeResponse lateBody = FakeResponse::Status(200, "slow body");
  lateBody.bodyDelay = 2s;

  server_.Enqueue(lateHeaders);
  Request r = Make("GET", "/late-headers");
  r.SetHTTPClient(client);
  auto resp = Execute(r);
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message().find("net/http: timeout awaiting response headers"),
            std::string::npos)
      << resp.error().message();

  // Headers in time, then a body that takes longer than the header limit.
  server_.Enqueue(lateBody);
  Request b = Make("GET", "/late-body");
  b.SetHTTPClient(client);
  auto ok = Execute(b);
  ASSERT_TRUE(ok) << Text(ok);
  auto body = ok->ReadBody();
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, "slow body");
}

TEST_F(ExecuteTest, HooksSeeTheBytesOfEveryReadAndWrite) {
  // Atomic, so the sums hold whichever thread the hooks are called on.
  std::atomic<int64_t> readBytes{0}, writeBytes{0};
  ClientConfig c;
  c.PostRead.push_back([&](int64_t n, const util::Error*) { readBytes += n; });
  c.PostWrite.push_back([&](int64_t n, const util::Error*) { writeBytes += n; });
  server_.Enqueue(FakeResponse::Status(200, std::string(50000, 'r')));
  Request r = Make("PUT", "/");
  r.SetHTTPClient(InitExclusiveHTTPClient(c));
  r.SetBody(std::make_shared<util::StringReader>(std::string(70000, 'w')));
  r.SetLength(70000);
  auto resp = Execute(r);
  ASSERT_TRUE(resp);
  ASSERT_TRUE(resp->ReadBody());
  // The count is exact: the write hook sees the 70000 bytes of the body but not the request line
  // or the headers. For reads only a lower bound is checked, so more than the body may be counted
  // there.
  EXPECT_EQ(writeBytes.load(), 70000);
  EXPECT_GE(readBytes.load(), 50000);
}

// --- Redirects ----------------------------------------------------------------------------

TEST_F(ExecuteTest, RedirectRefusedReturnsThe3xx) {
  ClientConfig c;
  c.RedirectDisabled = true;
  server_.Enqueue(FakeResponse::Redirect(302, "/elsewhere"));
  Request r = Make("GET", "/start");
  r.SetHTTPClient(InitExclusiveHTTPClient(c));
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);
  EXPECT_EQ(resp->StatusCode(), 302);
  EXPECT_EQ(resp->GetHeader("location"), "/elsewhere");
  EXPECT_EQ(server_.RequestCount(), 1u);
}

// 301, 302 and 303 lead to a GET without the body; that holds for the body even where the method
// was GET to begin with, as in the 302 case. 307 and 308 repeat the method and the body, which has
// to be rewound first, so this test uses a StringReader.
TEST_F(ExecuteTest, RedirectFollowedByMethodRules) {
  struct Case {
    int status;
    std::string method;
    std::string wantMethod, wantBody;
  };
  const Case cases[] = {
      {301, "POST", "GET", ""},         {302, "GET", "GET", ""},        {303, "PUT", "GET", ""},
      {307, "POST", "POST", "payload"}, {308, "PUT", "PUT", "payload"},
  };
  for (const auto& c : cases) {
    server_.Clear();
    server_.Enqueue(FakeResponse::Redirect(c.status, "/next?from=" + std::to_string(c.status)));
    server_.Enqueue(FakeResponse::Status(200, "arrived"));
    Request r = Make(c.method, "/start");
    r.SetBody(std::make_shared<util::StringReader>("payload"));
    r.SetLength(7);
    // Stays in the header map across the redirect. If it went out with a GET that has lost its
    // body, the server would wait for seven bytes that do not come.
    r.SetHeader("Content-Length", "7");
    r.SetHeader("Authorization", "signed");
    auto resp = Execute(r);
    ASSERT_TRUE(resp) << c.status << ": " << Text(resp);
    EXPECT_EQ(resp->StatusCode(), 200) << c.status;
    auto reqs = server_.Requests();
    ASSERT_EQ(reqs.size(), 2u) << c.status;
    EXPECT_EQ(reqs[1].method, c.wantMethod) << c.status;
    EXPECT_EQ(reqs[1].rawPath, "/next") << c.status;
    EXPECT_EQ(reqs[1].rawQuery, "from=" + std::to_string(c.status)) << c.status;
    EXPECT_EQ(reqs[1].body, c.wantBody) << c.status;
    EXPECT_EQ(reqs[1].Header("Authorization"), "signed") << c.status;  // same host: kept
    EXPECT_EQ(reqs[1].HeaderCount("Host"), 1u) << c.status;
  }
}

// A 307 asks for the same body again, but the reader is used up by the first request. Following it
// would send an empty or partial body, so the redirect itself is returned and the caller can
// decide.
TEST_F(ExecuteTest, RedirectWithBodyThatCannotRewindIsTheResult) {
  server_.Enqueue(FakeResponse::Redirect(307, "/again"));
  Request r = Make("POST", "/start");
  r.SetBody(std::make_shared<OnceReader>("payload"));
  r.SetLength(7);
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);
  EXPECT_EQ(resp->StatusCode(), 307);
  EXPECT_EQ(server_.RequestCount(), 1u);
}

// Credentials are meant for the host they were made for, so Authorization and the security token
// are left out when a redirect leads to another server. Ordinary headers such as x-qiz-date still
// go along. RedirectFollowedByMethodRules shows the counterpart: on the same host Authorization is
// kept.
TEST_F(ExecuteTest, RedirectToAnotherHostDropsCredentials) {
  FakeServer other;
  other.SetDefault(FakeResponse::Status(200, "other"));
  server_.Enqueue(FakeResponse::Redirect(302, other.Url() + "/landing"));
  Request r = Make("GET", "/start");
  r.SetHeader("Authorization", "qiz-auth-v1/AK/...");
  r.SetHeader("x-qiz-security-token", "TOKEN");
  r.SetHeader("x-qiz-date", "2024-05-01T08:00:00Z");
  auto resp = Execute(r);
  ASSERT_TRUE(resp) << Text(resp);
  auto body = resp->ReadBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "other");
  auto got = other.LastRequest();
  EXPECT_FALSE(got.HasHeader("Authorization"));
  EXPECT_FALSE(got.HasHeader("x-qiz-security-token"));
  EXPECT_EQ(got.Header("x-qiz-date"), "2024-05-01T08:00:00Z");
  // Make wrote the first server's address into the Host entry, so it has to be replaced on the
  // way; sent on unchanged, it would name the wrong server.
  EXPECT_EQ(got.Header("Host"), other.HostPort());
  EXPECT_EQ(got.HeaderCount("Host"), 1u);
}

TEST_F(ExecuteTest, EndlessRedirectsStopAfterTen) {
  server_.SetDefault(FakeResponse::Redirect(302, "/loop"));
  auto resp = Execute(Make("GET", "/loop"));
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().message().find("stopped after 10 redirects"), std::string::npos);
  // The first request and ten followed redirects make 11; the redirect in the eleventh answer is
  // the one that is refused.
  EXPECT_EQ(server_.RequestCount(), 11u);
}

// --- Clients ------------------------------------------------------------------------------

TEST(Clients, SharedClientIsBuiltOnce) {
  ClientConfig first;
  InitClient(first);
  auto shared = SharedClient();
  ASSERT_NE(shared, nullptr);
  ClientConfig other;
  // The shared client lasts for the whole process and another test may have built it, so its
  // settings are not assumed. Taking the opposite of what it has makes sure that a rebuild from
  // this configuration would be noticed.
  other.RedirectDisabled = !shared->RedirectDisabled();
  InitClient(other);
  InitClientWithTimeout(other);
  EXPECT_EQ(SharedClient(), shared);
  EXPECT_NE(SharedClient()->RedirectDisabled(), other.RedirectDisabled);
}

// Only a missing client is refused. One without a transport is accepted, as the second call shows.
TEST(Clients, AdoptingRequiresAClient) {
  auto st = InitWithSpecifiedClient(nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "custom HTTP Client is nil");
  EXPECT_TRUE(InitWithSpecifiedClient(std::make_shared<Client>(nullptr, std::nullopt, false)));
  auto exclusive = InitExclusiveHTTPClient({});
  // Two calls give two clients, so tests that use exclusive ones do not share connections or
  // settings, in contrast to the shared client above.
  EXPECT_NE(exclusive, InitExclusiveHTTPClient({}));
  EXPECT_NE(exclusive->Transport(), nullptr);
  EXPECT_EQ(exclusive->Timeout(), std::chrono::seconds(1200));
}

}  // namespace
}  // namespace qiz::http
