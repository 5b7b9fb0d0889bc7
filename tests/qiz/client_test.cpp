// The client core against the scripted fake server: request completion, signing, the retry
// table with its exact pauses, body replay, the rewinding and from-bytes sends, cancellation of
// a pause, and many threads on one client.
#include "qiz/client.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "codec/json.hpp"
#include "qiz/core_support.hpp"
#include "qiz/replay.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/crypto.hpp"

namespace {

using namespace std::chrono_literals;
using coretest::Ms;
using coretest::PauseLog;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::SignatureChecker;

// The start of a client error's message. The retry count, " times, error: " and the last failure's
// text follow it, so tests can build the whole message.
constexpr const char* kRetriedPrefix = "execute http request failed! Retried ";

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The bytes cover
// all values, zero included, so a body cut at a NUL or treated as text would show.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

using coretest::Md5Of;

// A successful status holds no error to ask for a message, so success gets a text of its own. That
// makes it fit to stream into a check whichever way the call went.
std::string Text(const util::Status& st) { return st ? "no error" : st.error().message(); }

// A seekable reader that remembers whether it was closed.
class TrackedReader final : public util::Reader, public util::Seeker, public util::Closer {
 public:
  // With seekable false the class still derives from util::Seeker, but Seek fails. That is a
  // different case from ForwardReader, where a cast to Seeker finds nothing: here the failure
  // shows only when a seek is tried.
  explicit TrackedReader(std::string data, bool seekable = true)
      : inner_(std::move(data)), seekable_(seekable) {}
  util::Result<size_t> Read(std::span<char> buf) override { return inner_.Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    if (!seekable_) return util::Fail("seek not supported");
    return inner_.Seek(offset, whence);
  }
  util::Status Close() override {
    closed = true;
    return {};
  }
  // The tests read this after the call to see who owns the closing: SendRequest closes the
  // caller's stream, SendRequestV2 leaves it open.
  std::atomic<bool> closed{false};

 private:
  util::StringReader inner_;
  bool seekable_;
};

// A reader that can only go forwards and remembers whether it was closed.
class ForwardReader final : public util::Reader, public util::Closer {
 public:
  // It has no Seeker base, so a retry can get these bytes again only from a copy kept while they
  // were first read.
  explicit ForwardReader(std::string data) : inner_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return inner_.Read(buf); }
  util::Status Close() override {
    closed = true;
    return {};
  }
  bool closed = false;

 private:
  util::StringReader inner_;
};

// A body made from bytes brings its size and MD5, so SetBody also fills in Content-Length and
// Content-Md5. It stands outside the fixture because the test with many threads, which has no
// fixture, uses it too.
qiz::QizRequest PostRequest(const std::string& uri, const std::string& body) {
  qiz::QizRequest r;
  r.SetMethod("POST");
  r.SetUri(uri);
  auto b = qiz::NewBodyFromBytes(body);
  EXPECT_TRUE(b);
  if (b) r.SetBody(*b);
  return r;
}

// The framework builds a new fixture for each test, so the server's script and the pause log start
// empty and counts can be compared exactly.
class CoreClientTest : public ::testing::Test {
 protected:
  // The adjustment runs before the client is made, so settings that are read at construction take
  // effect too. Pauses go into pauses_ unless a test replaces the client's Sleep; the log
  // therefore has to outlive the client.
  std::shared_ptr<qiz::QizClient> Client(
      std::function<void(qiz::QizClientConfiguration&)> adjust = nullptr) {
    auto config = coretest::ConfigFor(server_.Url());
    if (adjust) adjust(*config);
    auto client = coretest::ClientFor(config, &pauses_);
    EXPECT_TRUE(client);
    return client;
  }
  static qiz::QizRequest Post(const std::string& uri, const std::string& body) {
    return PostRequest(uri, body);
  }
  // Every try of one call carries the same id, date, signature and body bytes.
  static void ExpectSameTries(const std::vector<RecordedRequest>& tries) {
    // Starts at the second try and compares with the first, so with no tries or a single one it
    // checks nothing. Callers check the number of tries themselves.
    for (size_t i = 1; i < tries.size(); ++i) {
      SCOPED_TRACE("try " + std::to_string(i + 1));
      EXPECT_EQ(tries[i].Header("x-qiz-request-id"), tries[0].Header("x-qiz-request-id"));
      EXPECT_EQ(tries[i].Header("x-qiz-date"), tries[0].Header("x-qiz-date"));
      EXPECT_EQ(tries[i].Header("Authorization"), tries[0].Header("Authorization"));
      EXPECT_EQ(tries[i].body, tries[0].body);
    }
  }

  FakeServer server_;
  PauseLog pauses_;
  SignatureChecker checker_ = SignatureChecker::ForKey(coretest::kAccessKey, coretest::kSecretKey);
};

// --- The retry table ----------------------------------------------------------------------

FakeResponse Err(int status, const std::string& code) {
  // The code goes into the JSON text as it is, so it must not hold quotes or backslashes.
  return FakeResponse::Json(status, R"({"code":")" + code + R"(","message":"m","requestId":"r"})");
}

// One row is one call: a script of answers, and what the call must make of it. A row fixes the
// number of tries, the exact pauses between them, and which of three endings the caller sees.
TEST_F(CoreClientTest, RetryTable) {
  // Ok is a 200 in the end. Service means the server answered with an error, which comes back as
  // such. Client means the exchange itself failed, so there is no answer to report.
  enum class Outcome { Ok, Service, Client };
  struct Case {
    std::string name;
    std::vector<FakeResponse> script;  // one answer per try, in order
    // This can be fewer than the tries made: with a closed port the client tries four times, yet
    // the server sees 0 exchanges.
    size_t tries;                      // exchanges the server sees
    // One entry for each retry. The waits start at 300 ms and double, so three retries give 300,
    // 600 and 1200.
    std::vector<std::chrono::milliseconds> pauses;
    Outcome outcome;
    int status = 0;             // Service: the returned error's status
    std::string code = "";      // Service: the returned error's code
    int retried = 0;            // Client: the count in the message
    std::string contains = "";  // Client: part of the failure text
    bool closedPort = false;
    // Twenty minutes, far longer than a row takes, so the limit plays no part unless a row sets
    // its own.
    int64_t timeoutMs = 1200000;
  };
  // Answers after 2.5 s. The row that uses it allows 1000 ms, so the limit runs out well before
  // the answer comes.
  FakeResponse slow = FakeResponse::Status(200, "{}");
  slow.delay = 2500ms;
  // Answers whose framing is invalid: two lengths that differ, and one beyond 63 bits.
  FakeResponse twoLengths = FakeResponse::Json(200, "{}");
  // The body "{}" is 2 bytes long, so one of the two lengths would fit; the answer must be refused
  // because they disagree, not because the body is short.
  twoLengths.WithHeader("Content-Length", "2").WithHeader("Content-Length", "20");
  // With the length in doubt nobody could tell where a next answer begins, so the connection ends
  // with this one.
  twoLengths.close = true;
  FakeResponse hugeLength = FakeResponse::Json(200, "{}");
  hugeLength.WithHeader("Content-Length", "99999999999999999999999");
  hugeLength.close = true;
  // The tries end when the answer is not one to retry or when the three retries are used up. With
  // four failing answers the last one counts: E1 to E4 give E4, and 502, 503, 500, 502 give the
  // final 502 with code D.
  const std::vector<Case> cases = {
      {"500 on every try returns the last service error",
       {Err(500, "E1"), Err(500, "E2"), Err(500, "E3"), Err(500, "E4")},
       4,
       Ms({300, 600, 1200}),
       Outcome::Service,
       500,
       "E4"},
      {"502 then 503 then 500 then 502",
       {Err(502, "A"), Err(503, "B"), Err(500, "C"), Err(502, "D")},
       4,
       Ms({300, 600, 1200}),
       Outcome::Service,
       502,
       "D"},
      {"503 then success",
       {Err(503, "Busy"), FakeResponse::Json(200, "{}")},
       2,
       Ms({300}),
       Outcome::Ok},
      {"404 returns at once",
       {FakeResponse::Status(404)},
       1,
       {},
       Outcome::Service,
       404,
       "NotFound"},
      {"429 is not retried",
       {Err(429, "TooManyRequests")},
       1,
       {},
       Outcome::Service,
       429,
       "TooManyRequests"},
      {"400 Http400 is retried",
       {Err(400, "Http400"), FakeResponse::Json(200, "{}")},
       2,
       Ms({300}),
       Outcome::Ok},
      {"400 with another code is not",
       {Err(400, "InvalidArgument")},
       1,
       {},
       Outcome::Service,
       400,
       "InvalidArgument"},
      {"400 RequestExpired is not",
       {Err(400, "RequestExpired")},
       1,
       {},
       Outcome::Service,
       400,
       "RequestExpired"},
      {"403 RequestExpired is",
       {Err(403, "RequestExpired"), Err(403, "RequestExpired"), FakeResponse::Json(200, "{}")},
       3,
       Ms({300, 600}),
       Outcome::Ok},
      {"403 AccessDenied is not",
       {FakeResponse::Status(403)},
       1,
       {},
       Outcome::Service,
       403,
       "AccessDenied"},
      {"304 is a service error, not a success",
       {FakeResponse::Status(304)},
       1,
       {},
       Outcome::Service,
       304,
       "NotModified"},
      {"a 3xx that names no place to go is the answer, and an error",
       {FakeResponse::Json(300, R"({"code":"MultipleChoices","message":"pick"})")},
       1,
       {},
       Outcome::Service,
       300,
       "MultipleChoices"},
      {"dropped connections are retried",
       {FakeResponse::Dropped(), FakeResponse::Dropped(), FakeResponse::Json(200, "{}")},
       3,
       Ms({300, 600}),
       Outcome::Ok},
      {"dropped on every try",
       {FakeResponse::Dropped(), FakeResponse::Dropped(), FakeResponse::Dropped(),
        FakeResponse::Dropped()},
       4,
       Ms({300, 600, 1200}),
       Outcome::Client,
       0,
       "",
       3,
       "Post \""},
      {"an answer with two lengths is retried as a dropped connection is",
       {twoLengths, hugeLength, FakeResponse::Json(200, "{}")},
       3,
       Ms({300, 600}),
       Outcome::Ok},
      {"answers with invalid lengths on every try",
       {twoLengths, hugeLength, twoLengths, hugeLength},
       4,
       Ms({300, 600, 1200}),
       Outcome::Client,
       0,
       "",
       3,
       "malformed HTTP response: invalid Content-Length \"99999999999999999999999\""},
      {"a closed port", {}, 0, Ms({300, 600, 1200}), Outcome::Client, 0, "", 3, "Post \"", true},
      {"a time limit that ran out is not retried",
       {slow},
       1,
       {},
       Outcome::Client,
       0,
       "",
       0,
       util::kDeadlineExceeded,
       false,
       1000},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server and a pause log for each row, so that requests and pauses of an earlier row cannot
    // leak into the counts.
    FakeServer server;
    for (const auto& answer : c.script) server.Enqueue(answer);
    PauseLog pauses;
    std::string endpoint = server.Url();
    // Nothing listens on this port, so the connection fails before any request is sent. The server
    // above stays unused and records 0 tries.
    if (c.closedPort) endpoint = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
    auto config = coretest::ConfigFor(endpoint);
    // Set before the client is made. The value is in milliseconds, and the client turns it into
    // whole seconds when it completes a request.
    config->ConnectionTimeoutInMillis = c.timeoutMs;
    auto client = coretest::ClientFor(config, &pauses);
    ASSERT_TRUE(client);

    // A POST with a body, so a retry has to send the body again and a non-idempotent method is
    // shown to be retried like others.
    qiz::QizRequest request = Post("/api/v1/aijobs", R"({"name":"job-1"})");
    qiz::QizResponse response;
    util::Status st = client->SendRequest(request, response);

    // Compared as a whole list, so a missing pause, an extra one after the last try or a wrong
    // length all fail.
    EXPECT_EQ(pauses.Pauses(), c.pauses);
    auto tries = server.Requests();
    EXPECT_EQ(tries.size(), c.tries);
    ExpectSameTries(tries);
    // Verified for each try, not just the last, because a retry carries the signature and date of
    // the first.
    for (const auto& t : tries) EXPECT_TRUE(checker_.Verify(t));

    switch (c.outcome) {
      case Outcome::Ok:
        EXPECT_TRUE(st) << Text(st);
        // The response must hold the answer of the successful try, not the 503 or 403 of a try
        // before it.
        EXPECT_EQ(response.StatusCode(), 200);
        break;
      case Outcome::Service: {
        ASSERT_FALSE(st);
        // As gives a null pointer when the error is of another type, so this tells a service error
        // from a client error.
        const auto* se = st.error().As<qiz::QizServiceError>();
        ASSERT_NE(se, nullptr) << st.error().message();
        EXPECT_EQ(se->StatusCode, c.status);
        EXPECT_EQ(se->Code, c.code);
        EXPECT_EQ(st.error().message(), se->Error());
        EXPECT_EQ(response.StatusCode(), c.status);  // the response keeps the last answer
        break;
      }
      case Outcome::Client: {
        ASSERT_FALSE(st);
        const auto* ce = st.error().As<qiz::QizClientError>();
        ASSERT_NE(ce, nullptr) << st.error().message();
        const std::string& msg = st.error().message();
        // The count is of retries, not tries: four failed tries read "Retried 3 times", and a time
        // limit that ran out on the first try reads "Retried 0 times".
        const std::string head = kRetriedPrefix + std::to_string(c.retried) + " times, error: ";
        EXPECT_TRUE(msg.starts_with(head)) << msg;
        // The search begins behind the head, so the text has to be in the failure itself and
        // cannot match the fixed prefix.
        EXPECT_NE(msg.find(c.contains, head.size()), std::string::npos) << msg;
        EXPECT_EQ(ce->Message, msg);
        // The wrapped failure stays reachable as the cause, and the message is exactly the head
        // followed by the cause's text. Code that needs the reason can use the cause rather than
        // cut the message apart.
        ASSERT_NE(st.error().cause(), nullptr);  // the last failure of the exchange
        EXPECT_EQ(msg, head + st.error().cause()->message());
        // No usable answer arrived, so the status stays 0. This holds for the answers with invalid
        // lengths too, although they carried a 200.
        EXPECT_EQ(response.StatusCode(), 0);
        break;
      }
    }
  }
}

// --- Body replay ----------------------------------------------------------------------------

TEST_F(CoreClientTest, RetriesReplayTheSameBytesAndSignature) {
  // 300 KiB is too much for a small read buffer, so the body goes out in many pieces and a copy
  // that misses one of them would show.
  const std::string data = RandomBytes(300 * 1024, 7);
  auto stream = std::make_shared<ForwardReader>(data);
  // Built by hand because the stream can only go forwards; size and MD5 are given here since the
  // stream itself cannot be asked for them.
  auto body = std::make_shared<qiz::Body>(stream, nullptr, int64_t(data.size()), Md5Of(data));
  // A failed status, then a dropped connection, then success: the replay has to work after both
  // kinds of failure within one call.
  server_.Enqueue(Err(503, "Busy"));
  server_.Enqueue(FakeResponse::Dropped());
  server_.Enqueue(FakeResponse::Json(200, R"({"ok":true})"));
  auto client = Client();

  qiz::QizRequest request;
  request.SetMethod("PUT");
  request.SetUri("/api/v1/blob");
  request.SetBody(body);
  qiz::QizResponse response;
  ASSERT_TRUE(client->SendRequest(request, response));

  auto tries = server_.Requests();
  ASSERT_EQ(tries.size(), 3u);
  ExpectSameTries(tries);
  for (const auto& t : tries) {
    EXPECT_EQ(t.body, data);
    EXPECT_EQ(t.Header("Content-Length"), std::to_string(data.size()));
    EXPECT_EQ(t.Header("Content-Md5"), Md5Of(data));
    // The id was made up by the client and written back to the request, so the caller can match it
    // with what the server saw.
    EXPECT_EQ(t.Header("x-qiz-request-id"), request.RequestId());
    EXPECT_TRUE(checker_.Verify(t));
  }
  EXPECT_EQ(pauses_.Pauses(), Ms({300, 600}));
  EXPECT_TRUE(stream->closed);  // the caller's body is closed when the call returns
}

TEST_F(CoreClientTest, APolicyThatNeverRetriesKeepsNoCopy) {
  server_.Enqueue(Err(500, "Oops"));
  // A policy with 0 retries: the first failure is final, so there is no later try that could need
  // the bytes.
  auto client = Client(
      [](qiz::QizClientConfiguration& c) { c.Retry = qiz::NewBackOffRetryPolicy(0, 20000, 300); });
  auto stream = std::make_shared<ForwardReader>("payload");
  auto body = std::make_shared<qiz::Body>(stream, nullptr, 7, "");
  qiz::QizRequest request;
  request.SetMethod("POST");
  request.SetBody(body);
  qiz::QizResponse response;
  auto st = client->SendRequest(request, response);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_TRUE(pauses_.Pauses().empty());
  // The body was sent as it was, not through a copying stream.
  EXPECT_EQ(request.Body().get(), body.get());
  EXPECT_TRUE(stream->closed);
}

TEST_F(CoreClientTest, BodyIsClosedOnEveryWayOut) {
  auto client = Client();
  struct Case {
    std::string name;
    std::vector<FakeResponse> script;
  };
  // One row for each kind of ending. The last needs four drops, one for the first try and three
  // for the retries; with fewer the script would not cover the whole call.
  const std::vector<Case> cases = {
      {"success", {FakeResponse::Json(200, "{}")}},
      {"service error", {FakeResponse::Status(404)}},
      {"failure after retries",
       {FakeResponse::Dropped(), FakeResponse::Dropped(), FakeResponse::Dropped(),
        FakeResponse::Dropped()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is shared by the rows, so what is left of the row before is removed before the
    // new script goes in.
    server_.Clear();
    for (const auto& a : c.script) server_.Enqueue(a);
    auto stream = std::make_shared<ForwardReader>("abc");
    qiz::QizRequest request;
    request.SetMethod("POST");
    request.SetBody(std::make_shared<qiz::Body>(stream, nullptr, 3, ""));
    qiz::QizResponse response;
    (void)client->SendRequest(request, response);
    // The send's own result is ignored above, because the closing must not depend on it.
    EXPECT_TRUE(stream->closed);
  }
}

// A seekable reader over bytes that notes every seek from the start (the replays of a body
// that is sent again from its own bytes).
class RewindRecorder final : public util::Reader, public util::Seeker {
 public:
  explicit RewindRecorder(std::string data) : inner_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return inner_.Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    // Only seeks from the start are noted. Asking for the current position is a seek as well, and
    // counting it would make the list of replays too long.
    if (whence == util::Whence::Start) rewinds.push_back(offset);
    return inner_.Seek(offset, whence);
  }
  // Offsets in the order they were asked for: two retries of a body that began at 1000 give 1000,
  // 1000.
  std::vector<int64_t> rewinds;

 private:
  util::StringReader inner_;
};

// A writer that keeps what it was fed since it last started over (a checksum, in effect).
class ResettableRecorder final : public util::Writer, public qiz::reseter {
 public:
  util::Status Write(std::string_view data) override {
    out.append(data);
    return {};
  }
  // Dropping what was fed is what a checksum does when it goes back to its start value, so out
  // ends up holding the bytes a checksum would cover.
  void Reset() override { out.clear(); }
  std::string out;
};

// Hands every read (and seek) on to the body beneath, as a wrapper that keeps a body open does.
class Forwarding final : public util::Reader, public util::Seeker, public qiz::Forwarder {
 public:
  explicit Forwarding(std::shared_ptr<util::Reader> body) : body_(std::move(body)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return body_->Read(buf); }
  util::Result<int64_t> Seek(int64_t offset, util::Whence whence) override {
    // The class always offers Seek, but whether it works depends on the body beneath, which is
    // known only at run time. A body that cannot seek gives an error.
    auto* s = dynamic_cast<util::Seeker*>(body_.get());
    if (s == nullptr) return util::Fail("seek not supported");
    return s->Seek(offset, whence);
  }
  // Lets the replay look through the wrapper to the body or tee beneath, where the mark and the
  // writers are. Seeking through the wrapper alone would move the bytes but leave a fed digest
  // running on.
  const std::shared_ptr<util::Reader>& Forwarded() const override { return body_; }

 private:
  std::shared_ptr<util::Reader> body_;
};

// Bodies that can seek are sent again by seeking back, not from a copy. The rows vary where the
// stream stands before the call, whether a body or a tee feeds the writer, whether that writer can
// start over, and whether a wrapper hides it all.
TEST_F(CoreClientTest, SeekableBodiesAreReplayedFromTheirOwnBytes) {
  const std::string data = RandomBytes(200 * 1024, 5);
  struct Case {
    std::string name;
    size_t readBefore;  // bytes the caller had read from the stream before the call
    bool tee;           // the stream is a tee with a writer, else a body with one
    bool writer;
    bool resettable = false;  // the writer starts over when the body is rewound
    bool wrapped = false;     // the request's body forwards to the body
  };
  const std::vector<Case> cases = {
      {"plain body at its start", 0, false, false},
      {"plain body read part-way before the call", 1000, false, false},
      {"body that feeds its writer", 0, false, true},
      {"tee that feeds its writer", 333, true, true},
      {"body that feeds a digest", 0, false, true, true},
      {"tee that feeds a digest, behind a forwarding wrapper", 333, true, true, true, true},
      {"body that feeds its writer, behind a forwarding wrapper", 0, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Clear();
    server_.Enqueue(Err(503, "Busy"));
    server_.Enqueue(FakeResponse::Dropped());
    server_.Enqueue(FakeResponse::Json(200, "{}"));
    auto client = Client();

    auto reader = std::make_shared<RewindRecorder>(data);
    std::string skipped(c.readBefore, '\0');
    // Moves the stream on as a caller might have done. With 1000 bytes read, the body is the rest
    // of the data, and a retry has to go back to 1000, not to 0.
    ASSERT_EQ(reader->Read(skipped).value_or(0), c.readBefore);
    const std::string expected = data.substr(c.readBefore);
    auto plain = std::make_shared<util::StringWriter>();
    auto digest = std::make_shared<ResettableRecorder>();
    std::shared_ptr<util::Writer> writer;
    // The two recorders have no common base pointer type the conditional could pick, so one side
    // is turned into a Writer pointer explicitly.
    if (c.writer) writer = c.resettable ? std::shared_ptr<util::Writer>(digest) : plain;
    std::shared_ptr<qiz::Body> body;
    if (c.tee) {
      auto tee = qiz::NewTeeReadNopCloser(reader);
      if (writer) tee->AddWriter(writer);
      // The tee already feeds the writer, so the body around it gets none; with both, every byte
      // would be fed twice.
      body = std::make_shared<qiz::Body>(tee, nullptr, int64_t(expected.size()), "");
    } else {
      body = std::make_shared<qiz::Body>(reader, writer, int64_t(expected.size()), "");
    }
    qiz::QizRequest request;
    request.SetMethod("PUT");
    request.SetUri("/api/v1/blob");
    request.SetBody(body);
    if (c.wrapped) {
      // Calls the base class's SetBody, which takes any reader and only swaps the stream. The
      // length set through the body above stays, while the client now sees the wrapper instead of
      // the body.
      request.qiz::http::Request::SetBody(std::make_shared<Forwarding>(request.Body()));
    }
    qiz::QizResponse response;
    ASSERT_TRUE(client->SendRequest(request, response));

    auto tries = server_.Requests();
    ASSERT_EQ(tries.size(), 3u);
    ExpectSameTries(tries);
    // The other tries are compared with this one above, so checking the first is enough.
    EXPECT_EQ(tries[0].body, expected);
    // Each replay rewinds the stream to where the first try began; nothing holds a copy.
    EXPECT_EQ(reader->rewinds,
              (std::vector<int64_t>{int64_t(c.readBefore), int64_t(c.readBefore)}));
    // A writer fed by the body sees its bytes once: a digest, which starts over with every
    // rewind, the bytes of the try that succeeded; any other writer, as the first try and its
    // completion read them.
    const std::string& fed = c.resettable ? digest->out : plain->out;
    // Compared inside EXPECT_TRUE so that a failure prints the size, not 200 KiB of binary data.
    // Without a writer in the row, both recorders must have stayed empty.
    EXPECT_TRUE(fed == (c.writer ? expected : "")) << fed.size() << " bytes fed";
  }
}

// The bodies callers usually make, each sent three times. Their streams differ (memory, a file, a
// part of a file), but the bytes on the wire must be the same on each try.
TEST_F(CoreClientTest, BodiesOfTheConstructorsReplayByteForByte) {
  const std::string data = RandomBytes(150 * 1024, 9);
  // The process id keeps two runs of the tests on one machine from writing the same file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("core-replay-" + std::to_string(::getpid()) + ".bin");
  { std::ofstream(path, std::ios::binary) << data; }
  struct Case {
    std::string name;
    // A function rather than a finished body, because sending uses a body up and closes it, and
    // because a failure to make one should be reported under its own row.
    std::function<util::Result<std::shared_ptr<qiz::Body>>()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"bytes", [&] { return qiz::NewBodyFromBytes(data); }, data},
      {"bytes, rewindable", [&] { return qiz::NewBodyFromBytesV2(data, true); }, data},
      {"file", [&] { return qiz::NewBodyFromFile(path.string()); }, data},
      {"section of a file",
       [&]() -> util::Result<std::shared_ptr<qiz::Body>> {
         auto f = util::File::OpenRead(path.string());
         if (!f) return std::unexpected(f.error());
         // A section that starts at neither 0 nor a multiple of 4096. A replay that went back to
         // the start of the file instead of the section would send other bytes.
         return qiz::NewBodyFromSectionFileV2(std::make_shared<util::File>(std::move(*f)), 4097,
                                              50000, false);
       },
       data.substr(4097, 50000)},
      {"reader copied into memory",
       [&] {
         // This reader is gone when the function returns, so the body can be sent only because it
         // holds its own copy of the bytes. -1 asks for everything the reader has.
         util::StringReader r(data);
         return qiz::NewBodyFromSizedReaderV2(r, -1, false);
       },
       data},
  };
  auto client = Client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Clear();
    server_.Enqueue(Err(500, "Oops"));
    // An expired request is retried although it is a 403; both failures here leave the body read
    // and in need of a rewind.
    server_.Enqueue(Err(403, "RequestExpired"));
    server_.Enqueue(FakeResponse::Json(200, "{}"));
    auto body = c.make();
    ASSERT_TRUE(body) << body.error().message();
    qiz::QizRequest request;
    request.SetMethod("POST");
    request.SetUri("/api/v1/blob");
    request.SetBody(*body);
    qiz::QizResponse response;
    ASSERT_TRUE(client->SendRequest(request, response));
    auto tries = server_.Requests();
    ASSERT_EQ(tries.size(), 3u);
    ExpectSameTries(tries);
    EXPECT_EQ(tries[0].body, c.expected);
    // Looks at the last try, since a rewind that lost its place would show up there as a wrong
    // length.
    EXPECT_EQ(tries[2].Header("Content-Length"), std::to_string(c.expected.size()));
  }
  std::filesystem::remove(path);
}

TEST_F(CoreClientTest, ABodyThatCannotSeekIsCopiedWhileItIsSent) {
  // A stream that claims to seek but fails is kept like one that cannot seek at all.
  const std::string data = RandomBytes(70 * 1024, 13);
  // The second argument makes Seek fail, although a cast to Seeker succeeds. The client has to
  // notice that and fall back to keeping a copy.
  auto reader = std::make_shared<TrackedReader>(data, false);
  auto seen = std::make_shared<util::StringWriter>();
  server_.Enqueue(FakeResponse::Dropped());
  server_.Enqueue(Err(502, "Gateway"));
  server_.Enqueue(FakeResponse::Json(200, "{}"));
  auto client = Client();
  qiz::QizRequest request;
  request.SetMethod("PUT");
  request.SetBody(std::make_shared<qiz::Body>(reader, seen, int64_t(data.size()), ""));
  qiz::QizResponse response;
  ASSERT_TRUE(client->SendRequest(request, response));
  auto tries = server_.Requests();
  ASSERT_EQ(tries.size(), 3u);
  ExpectSameTries(tries);
  EXPECT_EQ(tries[0].body, data);
  // Three tries went out but the writer saw the data once: the later tries read the copy, which
  // does not pass through the body and its writer again.
  EXPECT_EQ(seen->out, data);
  EXPECT_TRUE(reader->closed);
}

// --- SendRequestV2 ----------------------------------------------------------------------------

TEST_F(CoreClientTest, V2RewindsATeeBodyAndLeavesItOpen) {
  // This form keeps no copy; it marks the tee before the first try and resets it before each later
  // one. The caller may want to use the stream afterwards, so it is not closed.
  const std::string data = RandomBytes(64 * 1024, 11);
  auto reader = std::make_shared<TrackedReader>(data);
  auto tee = qiz::NewTeeReadNopCloser(reader);
  auto body = std::make_shared<qiz::Body>(tee, nullptr, int64_t(data.size()), "");
  server_.Enqueue(Err(500, "E"));
  server_.Enqueue(FakeResponse::Dropped());
  server_.Enqueue(FakeResponse::Json(200, "{}"));
  auto client = Client();

  qiz::QizRequest request;
  request.SetMethod("PUT");
  request.SetUri("/bucket/object");
  request.SetBody(body);
  // For a body whose stream is a tee, SetBody puts the tee itself into the request. That is how
  // the send finds something it can mark and reset.
  EXPECT_EQ(request.Body().get(), tee.get());  // the rewindable stream itself
  qiz::QizResponse response;
  ASSERT_TRUE(client->SendRequestV2(request, response));
  auto tries = server_.Requests();
  ASSERT_EQ(tries.size(), 3u);
  ExpectSameTries(tries);
  EXPECT_EQ(tries[0].body, data);
  EXPECT_EQ(pauses_.Pauses(), Ms({300, 600}));
  // The mark was set by the send, as the test did not call Mark. The stream stood at 0, so that is
  // where the retries went back to.
  EXPECT_EQ(tee->MarkedPosition(), 0);
  EXPECT_FALSE(reader->closed);
}

// This form finds out that the body cannot be rewound only after the pause, when it prepares the
// next try. So one pause is logged, one request is seen, and the failure of that try becomes the
// result.
TEST_F(CoreClientTest, V2GivesUpAfterTheFirstPauseWhenTheBodyCannotRewind) {
  struct Case {
    std::string name;
    FakeResponse answer;
    bool seekableTee;  // a tee over a reader whose seek fails, or a plain body
    bool wantService;
  };
  const std::vector<Case> cases = {
      {"plain body, failed exchange", FakeResponse::Dropped(), false, false},
      {"plain body, failed status", Err(503, "Busy"), false, true},
      {"tee over a reader that cannot seek", FakeResponse::Dropped(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    // Set as the answer to any request, not queued once, so a wrong second try would fail in the
    // same way and be counted.
    server.SetDefault(c.answer);
    PauseLog pauses;
    auto client = coretest::ClientFor(coretest::ConfigFor(server.Url()), &pauses);
    ASSERT_TRUE(client);

    qiz::QizRequest request;
    request.SetMethod("PUT");
    if (c.seekableTee) {
      // The tee looks rewindable from outside, but the reader beneath refuses to seek, so there is
      // no mark to go back to.
      auto tee = qiz::NewTeeReadNopCloser(std::make_shared<TrackedReader>("xyz", false));
      request.SetBody(std::make_shared<qiz::Body>(tee, nullptr, 3, ""));
    } else {
      request.SetBody(
          std::make_shared<qiz::Body>(std::make_shared<ForwardReader>("xyz"), nullptr, 3, ""));
    }
    qiz::QizResponse response;
    auto st = client->SendRequestV2(request, response);
    ASSERT_FALSE(st);
    EXPECT_EQ(server.RequestCount(), 1u);
    // The 300 ms wait happened although no second try followed.
    EXPECT_EQ(pauses.Pauses(), Ms({300}));
    if (c.wantService) {
      const auto* se = st.error().As<qiz::QizServiceError>();
      ASSERT_NE(se, nullptr);
      EXPECT_EQ(se->StatusCode, 503);
    } else {
      // The exchange's own failure, not wrapped into a client error.
      EXPECT_EQ(st.error().As<qiz::QizClientError>(), nullptr) << st.error().message();
      EXPECT_FALSE(st.error().message().starts_with(kRetriedPrefix)) << st.error().message();
      // The text begins with the method and the address, as the exchange reported it, with no
      // retry count in front. SendRequest, by contrast, would wrap such a failure into a client
      // error.
      EXPECT_TRUE(st.error().message().starts_with("Put \"")) << st.error().message();
    }
  }
}

// With no body there is nothing to rewind, so a retry can go ahead and the call behaves like the
// other form.
TEST_F(CoreClientTest, V2WithoutBodyRetriesLikeSendRequest) {
  server_.Enqueue(Err(502, "G"));
  server_.Enqueue(FakeResponse::Json(200, "{}"));
  auto client = Client();
  qiz::QizRequest request;
  request.SetMethod("GET");
  qiz::QizResponse response;
  ASSERT_TRUE(client->SendRequestV2(request, response));
  EXPECT_EQ(server_.RequestCount(), 2u);
  EXPECT_EQ(pauses_.Pauses(), Ms({300}));
  EXPECT_NE(server_.Requests()[0].Header("User-Agent"), "");
}

// --- SendRequestFromBytes ---------------------------------------------------------------------

TEST_F(CoreClientTest, FromBytesSendsTheBytesOnEveryTry) {
  const std::string bytes = RandomBytes(10000, 3);
  server_.Enqueue(Err(500, "E"));
  server_.Enqueue(FakeResponse::Dropped());
  server_.Enqueue(FakeResponse::Json(200, "{}"));
  auto client = Client();
  qiz::QizRequest request;
  request.SetMethod("POST");
  // The bytes are handed to the send and not to SetBody, so nothing fills in the length; the
  // caller sets both the field and the header before signing.
  request.SetLength(int64_t(bytes.size()));
  request.SetHeader("Content-Length", std::to_string(bytes.size()));
  qiz::QizResponse response;
  ASSERT_TRUE(client->SendRequestFromBytes(request, response, bytes));
  auto tries = server_.Requests();
  ASSERT_EQ(tries.size(), 3u);
  ExpectSameTries(tries);
  EXPECT_EQ(tries[0].body, bytes);
  EXPECT_EQ(pauses_.Pauses(), Ms({300, 600}));
  EXPECT_EQ(request.Body(), nullptr);  // no stream over the caller's bytes is left behind
}

// --- Request completion -------------------------------------------------------------------------

TEST_F(CoreClientTest, CompletionOnTheWire) {
  struct Case {
    std::string name;
    std::function<void(qiz::QizRequest&)> prepare;
    std::function<void(const RecordedRequest&, const qiz::QizRequest&)> check;
  };
  const std::vector<Case> cases = {
      {"defaults", [](qiz::QizRequest&) {},
       [&](const RecordedRequest& got, const qiz::QizRequest& req) {
         EXPECT_EQ(got.method, "GET");
         EXPECT_EQ(got.rawPath, "/");
         EXPECT_EQ(got.Header("Host"), server_.HostPort());
         // A second Host line would be possible if both the client and the transport set one.
         EXPECT_EQ(got.HeaderCount("Host"), 1u);
         EXPECT_EQ(got.Header("User-Agent"), qiz::DefaultUserAgent());
         EXPECT_EQ(got.Header("Content-Type"), "application/json;charset=utf-8");
         EXPECT_EQ(got.Header("x-qiz-request-id"), req.RequestId());
         // An id in the usual UUID text form: 36 characters with dashes, where the character at
         // index 14 is the version digit, 4 for a random one.
         EXPECT_EQ(req.RequestId().size(), 36u);
         EXPECT_EQ(req.RequestId()[14], '4');
         const std::string date = got.Header("x-qiz-date");
         // UTC time to the second: 10 characters of date, the T at index 10, 8 characters of time
         // and the closing Z make 20.
         ASSERT_EQ(date.size(), 20u) << date;
         EXPECT_EQ(date[10], 'T');
         EXPECT_EQ(date.back(), 'Z');
         EXPECT_TRUE(got.Header("Authorization").starts_with("qiz-auth-v1/"))
             << got.Header("Authorization");
       }},
      {"caller's request id is kept", [](qiz::QizRequest& r) { r.SetRequestId("my-own-id"); },
       [](const RecordedRequest& got, const qiz::QizRequest& req) {
         EXPECT_EQ(got.Header("x-qiz-request-id"), "my-own-id");
         EXPECT_EQ(req.RequestId(), "my-own-id");
       }},
      {"no request-id header, yet an id", [](qiz::QizRequest& r) { r.SetWithOutRequestId(true); },
       [](const RecordedRequest& got, const qiz::QizRequest& req) {
         EXPECT_FALSE(got.HasHeader("x-qiz-request-id"));
         // Leaving out the header does not leave out the id: the caller still gets one on the
         // request.
         EXPECT_EQ(req.RequestId().size(), 36u);
       }},
      {"caller's content type stays, user agent is replaced",
       [](qiz::QizRequest& r) {
         r.SetHeader("Content-Type", "text/plain");
         // The client overwrites this one, while the content type above it is kept because it is
         // not empty.
         r.SetHeader("User-Agent", "mine/1.0");
       },
       [](const RecordedRequest& got, const qiz::QizRequest&) {
         EXPECT_EQ(got.Header("Content-Type"), "text/plain");
         EXPECT_EQ(got.Header("User-Agent"), qiz::DefaultUserAgent());
       }},
      {"an empty content type is replaced",
       [](qiz::QizRequest& r) { r.SetHeader("Content-Type", ""); },
       [](const RecordedRequest& got, const qiz::QizRequest&) {
         EXPECT_EQ(got.Header("Content-Type"), "application/json;charset=utf-8");
       }},
      {"query and path are signed",
       [](qiz::QizRequest& r) {
         r.SetMethod("DELETE");
         r.SetUri("/api/v1/aijobs/job-1");
         // A parameter without a value and one with a blank and a slash: both need the same
         // canonical form on the signing and the checking side, or the signature would not match.
         r.SetParam("force", "");
         r.SetParam("reason", "a b/c");
       },
       [](const RecordedRequest& got, const qiz::QizRequest&) {
         EXPECT_EQ(got.method, "DELETE");
         EXPECT_EQ(got.rawPath, "/api/v1/aijobs/job-1");
         EXPECT_EQ(got.QueryParams().at("reason"), "a b/c");
       }},
      {"a body of size 0 goes out without body and length",
       [](qiz::QizRequest& r) {
         r.SetMethod("POST");
         r.SetBody(*qiz::NewBodyFromBytes(""));
       },
       [](const RecordedRequest& got, const qiz::QizRequest& req) {
         EXPECT_EQ(got.body, "");
         EXPECT_EQ(got.Header("Content-Md5"), Md5Of(""));
         EXPECT_FALSE(got.chunked);
         // The core sets no length; a "Content-Length: 0" on the wire is the transport's own
         // and is not part of the signature.
         EXPECT_EQ(req.Header("Content-Length"), "");
         // The Authorization value names the headers it covers, so a length missing from it was
         // not signed.
         EXPECT_EQ(got.Header("Authorization").find("content-length"), std::string::npos);
       }},
  };
  auto client = Client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Clear();
    qiz::QizRequest request;
    c.prepare(request);
    qiz::QizResponse response;
    ASSERT_TRUE(client->SendRequest(request, response));
    auto got = server_.LastRequest();
    // An empty body leaves room for the transport to add a length the client did not sign. The
    // checker is told to accept that one header unsigned and stays strict about the others.
    SignatureChecker::Options lenient;
    lenient.mayArriveUnsigned = {"content-length"};
    EXPECT_TRUE(
        SignatureChecker::ForKey(coretest::kAccessKey, coretest::kSecretKey, lenient).Verify(got));
    c.check(got, request);
  }
}

// Completes requests without sending them, so the hosts need not exist. The rows show which side
// wins: the request's host over the endpoint, but the configured proxy over the request's.
TEST(CoreCompletion, EndpointProxyAndTimeLimit) {
  struct Case {
    std::string name;
    std::string endpoint;
    std::string configProxy;
    // Milliseconds in the configuration become whole seconds on the request, rounded down: 1200000
    // gives 1200, 1000 gives 1, and 999 gives 0, which means no limit.
    int64_t timeoutMs;
    std::string requestHost;   // set on the request before completion
    std::string requestProxy;  // idem
    std::string wantProtocol, wantHost, wantProxy;
    int wantPort;
    int64_t wantTimeout;
  };
  const std::vector<Case> cases = {
      {"bare host", "svc.example", "", 1200000, "", "", "http", "svc.example", "", 80, 1200},
      {"scheme and port", "https://svc.example:8443", "", 1000, "", "", "https", "svc.example:8443",
       "", 8443, 1},
      {"999 ms is no limit", "svc.example", "", 999, "", "", "http", "svc.example", "", 80, 0},
      {"the request's host wins", "svc.example", "", 0, "other.example:81", "", "http",
       "other.example:81", "", 81, 0},
      {"the configured proxy wins", "svc.example", "http://proxy:3128", 5000, "", "http://mine:1",
       "http", "svc.example", "http://proxy:3128", 80, 5},
      {"no configured proxy keeps the request's", "svc.example", "", 5000, "", "http://mine:1",
       "http", "svc.example", "http://mine:1", 80, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = coretest::ConfigFor(c.endpoint);
    config->ProxyUrl = c.configProxy;
    config->ConnectionTimeoutInMillis = c.timeoutMs;
    qiz::QizClient client(config, std::make_shared<qiz::auth::QizV1Signer>());
    qiz::QizRequest r;
    // An empty host is not set at all, so the endpoint's is used.
    if (!c.requestHost.empty()) r.SetHost(c.requestHost);
    r.SetProxyUrl(c.requestProxy);
    client.CompleteRequest(r);
    EXPECT_EQ(r.Protocol(), c.wantProtocol);
    EXPECT_EQ(r.Host(), c.wantHost);
    // The header carries the port when the host was given with one, such as "svc.example:8443";
    // Port() then gives 8443, and 80 when there is none.
    EXPECT_EQ(r.Header("Host"), c.wantHost);
    EXPECT_EQ(r.Port(), c.wantPort);
    EXPECT_EQ(r.ProxyUrl(), c.wantProxy);
    EXPECT_EQ(r.Timeout(), c.wantTimeout);
  }
}

TEST(CoreCompletion, AnonymousConfigurationSignsNothing) {
  auto config = coretest::ConfigFor("svc.example");
  // No credentials means anonymous use: completion must not fail on the null pointer, and it still
  // sets the date although it signs nothing.
  config->Credentials = nullptr;
  qiz::QizClient client(config, std::make_shared<qiz::auth::QizV1Signer>());
  qiz::QizRequest r;
  client.CompleteRequest(r);
  EXPECT_EQ(r.Header("Authorization"), "");
  EXPECT_NE(r.Header("x-qiz-date"), "");
}

TEST_F(CoreClientTest, AClientErrorOnTheRequestIsReturnedUnsent) {
  auto client = Client();
  qiz::QizRequest request;
  // An error found while the request was being put together is stored on it, so building code need
  // not return it; the send hands it to the caller.
  request.SetClientError(qiz::NewQizClientError("invalid object key: a/../b"));
  qiz::QizResponse response;
  // These two forms have the same signature, so one loop can call both through a member pointer.
  // The third takes the bytes as well and is called on its own below.
  for (auto send : {&qiz::QizClient::SendRequest, &qiz::QizClient::SendRequestV2}) {
    auto st = (client.get()->*send)(request, response);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "invalid object key: a/../b");
    ASSERT_NE(st.error().As<qiz::QizClientError>(), nullptr);
  }
  auto st = client->SendRequestFromBytes(request, response, "x");
  EXPECT_FALSE(st);
  EXPECT_EQ(server_.RequestCount(), 0u);
  // The id is empty, so the sends returned before completing the request, and the printable form
  // gives the error in place of the request.
  EXPECT_EQ(request.String(), "requestId=, client error: invalid object key: a/../b");
}

// --- SetBody and the printable forms --------------------------------------------------------

TEST(CoreRequest, SetBodyHeadersAndStream) {
  struct Case {
    std::string name;
    std::shared_ptr<qiz::Body> body;
    std::string wantMd5, wantLength;
    int64_t wantSize;
    bool streamItself;
  };
  const std::vector<Case> cases = {
      {"bytes", *qiz::NewBodyFromBytes("hello"), Md5Of("hello"), "5", 5, false},
      {"empty bytes: MD5 but no length", *qiz::NewBodyFromBytes(""), Md5Of(""), "", 0, false},
      {"rewindable without MD5", *qiz::NewBodyFromBytesV2("hello", false), "", "5", 5, true},
      {"streamed size",
       std::make_shared<qiz::Body>(std::make_shared<ForwardReader>("x"), nullptr, -1, ""), "", "",
       -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qiz::QizRequest r;
    r.SetHeader("Content-Length", "");  // never removed, only set
    r.SetBody(c.body);
    EXPECT_EQ(r.Header("Content-Md5"), c.wantMd5);
    // Header() gives an empty string both for a header that is absent and for one that is empty;
    // the count tells them apart.
    EXPECT_EQ(r.Headers().count("Content-Md5"), c.wantMd5.empty() ? 0u : 1u);
    EXPECT_EQ(r.Header("Content-Length"), c.wantLength);
    // The size is kept on the request even when no header is set: 0 for the empty body, -1 for the
    // streamed one.
    EXPECT_EQ(r.Length(), c.wantSize);
    // A tee goes into the request itself, so that it can be rewound; other streams stay behind
    // their body.
    if (c.streamItself) EXPECT_EQ(r.Body().get(), c.body->Stream().get());
    else EXPECT_EQ(r.Body().get(), c.body.get());
  }
}

TEST(CoreRequest, PrintableFormLeavesCredentialsOut) {
  qiz::QizRequest r;
  r.SetEndpoint("svc.example");
  r.SetMethod("GET");
  r.SetUri("/x");
  r.SetHeader("Authorization", "qiz-auth-v1/secret");
  r.SetHeader("x-qiz-security-token", "TOKEN");
  r.SetRequestId("id-1");
  const std::string s = r.String();
  // The base class's text follows the id line. It is compared as a whole, and the two searches
  // below then make sure that neither header's value got into it.
  EXPECT_TRUE(s.starts_with("requestId=id-1\n" + r.qiz::http::Request::String())) << s;
  EXPECT_EQ(s.find("secret"), std::string::npos);
  EXPECT_EQ(s.find("TOKEN"), std::string::npos);
}

TEST(CoreConfiguration, StringHasElevenLinesAndNoSecret) {
  auto config = coretest::ConfigFor("svc.example");
  config->ProxyUrl = "http://proxy:1";
  config->RedirectDisabled = true;
  // Compared character by character, so a changed order, indent or sign fails. The last setting is
  // indented with tabs and has no semicolon, unlike the ones before it.
  const std::string want =
      "QizClientConfiguration [\n"
      "        Endpoint=svc.example;\n"
      "        ProxyUrl=http://proxy:1;\n"
      "        Region=bj;\n"
      "        UserAgent=" +
      qiz::DefaultUserAgent() +
      ";\n"
      "        Credentials=" +
      config->Credentials->String() +
      ";\n"
      "        SignOption=" +
      config->SignOption.String() +
      ";\n"
      "        RetryPolicy=qiz::BackOffRetryPolicy;\n"
      "        ConnectionTimeoutInMillis=1200000;\n"
      "\t\tRedirectDisabled=true\n"
      "    ]";
  EXPECT_EQ(config->String(), want);
  EXPECT_EQ(config->String().find(coretest::kSecretKey), std::string::npos);

  // A configuration nobody filled in has null credentials and a null policy; the text must say so
  // and not follow the pointers.
  qiz::QizClientConfiguration empty;
  const std::string s = empty.String();
  EXPECT_NE(s.find("Credentials=<nil>;"), std::string::npos) << s;
  EXPECT_NE(s.find("RetryPolicy=<nil>;"), std::string::npos) << s;
  EXPECT_NE(s.find("RedirectDisabled=false\n"), std::string::npos) << s;
}

TEST(CoreConfiguration, DefaultUserAgentHasFiveParts) {
  const std::string& ua = qiz::DefaultUserAgent();
  std::vector<std::string> parts;
  size_t start = 0;
  // Cuts at each slash; what remains after the last one is added below. Four slashes make five
  // parts, so a part that itself held a slash would raise the count.
  for (size_t pos; (pos = ua.find('/', start)) != std::string::npos; start = pos + 1)
    parts.push_back(ua.substr(start, pos - start));
  parts.push_back(ua.substr(start));
  ASSERT_EQ(parts.size(), 5u) << ua;
  EXPECT_EQ(parts[1], "0.9.277");
  for (const auto& p : parts) EXPECT_FALSE(p.empty()) << ua;
#if defined(__linux__) && defined(__x86_64__)
  // The system and processor parts depend on where the test was built, so they are checked only
  // for this platform.
  EXPECT_EQ(parts[3], "linux");
  EXPECT_EQ(parts[4], "amd64");
#endif
}

// --- The back-off policy on its own ----------------------------------------------------------

TEST(CoreRetryPolicy, DelaysAndDecisions) {
  // The three numbers are the most retries, the longest pause and the first pause, both in
  // milliseconds.
  qiz::BackOffRetryPolicy p(3, 20000, 300);
  struct Delay {
    int attempts;
    int64_t want;
  };
  // The pause is 300 times 2 to the power of attempts, at most 20000: 6 gives 300 * 64 = 19200,
  // while 7 would give 38400 and is cut to 20000. Below 0 and above 63 the answer is 0, since such
  // a shift would have no meaning.
  for (auto [attempts, want] : std::vector<Delay>{{-1, 0},
                                                  {0, 300},
                                                  {1, 600},
                                                  {2, 1200},
                                                  {3, 2400},
                                                  {6, 19200},
                                                  {7, 20000},
                                                  {62, 20000},
                                                  {63, 20000},
                                                  {64, 0},
                                                  {100, 0}}) {
    EXPECT_EQ(p.GetDelayBeforeNextRetryInMillis(nullptr, attempts).count(), want) << attempts;
  }

  // The three network errors differ only in their text. The decision depends on it: a refused
  // connection may work next time, but a passed deadline or a cancelled context would only fail
  // again.
  const qiz::QizNetworkError refused(util::Error("Get \"http://h/\": connection refused"));
  const qiz::QizNetworkError deadline(util::Error("Get \"http://h/\": context deadline exceeded"));
  const qiz::QizNetworkError canceled(util::Error("Get \"http://h/\": context canceled"));
  const qiz::QizClientError client("bad");
  auto se = [](int status, std::string code) {
    return qiz::NewQizServiceError(std::move(code), "m", "r", status);
  };
  struct Decision {
    std::string name;
    // Points to the objects above, which live until the end of the test; null stands for no error
    // at all.
    const qiz::QizError* err;
    int attempts;
    bool want;
  };
  const auto e500 = se(500, ""), e502 = se(502, ""), e503 = se(503, ""), e504 = se(504, "");
  const auto e400 = se(400, "Http400"), e400x = se(400, "RequestExpired"),
             e403x = se(403, "RequestExpired"), e404 = se(404, "NotFound"),
             e403 = se(403, "AccessDenied");
  // The limit comes first: with 3 attempts made nothing is retried, whatever the error. Below it,
  // network failures and 500, 502 and 503 are retried but 504 is not, and for 400 and 403 the
  // error code decides.
  for (const auto& d : std::vector<Decision>{
           {"no error", nullptr, 0, true},
           {"no error at the limit", nullptr, 3, false},
           {"network", &refused, 2, true},
           {"network at the limit", &refused, 3, false},
           {"deadline", &deadline, 0, false},
           {"canceled", &canceled, 0, false},
           {"client error", &client, 0, false},
           {"500", &e500, 0, true},
           {"502", &e502, 1, true},
           {"503", &e503, 2, true},
           {"504", &e504, 0, false},
           {"400 Http400", &e400, 0, true},
           {"400 RequestExpired", &e400x, 0, false},
           {"403 RequestExpired", &e403x, 0, true},
           {"403", &e403, 0, false},
           {"404", &e404, 0, false},
       }) {
    EXPECT_EQ(p.ShouldRetry(d.err, d.attempts), d.want) << d.name;
  }
  // A huge base interval caps instead of overflowing.
  qiz::BackOffRetryPolicy huge(3, 20000, int64_t{1} << 60);
  // 2 to the power of 60 doubled ten times would need 70 bits, so the cap has to be applied
  // without computing the product.
  EXPECT_EQ(huge.GetDelayBeforeNextRetryInMillis(nullptr, 10).count(), 20000);

  const auto& def = qiz::DefaultRetryPolicy();
  // Two calls give the same object, so clients that set no policy share one.
  EXPECT_EQ(def, qiz::DefaultRetryPolicy());
  const auto* b = dynamic_cast<const qiz::BackOffRetryPolicy*>(def.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->MaxErrorRetry(), 3);
  EXPECT_EQ(b->MaxDelayInMillis(), 20000);
  EXPECT_EQ(b->BaseIntervalInMillis(), 300);
}

// --- Real pauses and cancellation -------------------------------------------------------------

TEST_F(CoreClientTest, RealPausesAreWaited) {
  server_.Enqueue(Err(500, "E"));
  server_.Enqueue(Err(503, "E"));
  server_.Enqueue(FakeResponse::Json(200, "{}"));
  auto client = Client();
  // Without a Sleep function the client waits for real; the fixture's log then stays unused.
  client->Sleep = nullptr;  // the real pause
  qiz::QizRequest request = Post("/x", "body");
  qiz::QizResponse response;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->SendRequest(request, response));
  // Two retries wait 300 + 600 = 900 ms. Only the lower bound is checked, since a busy machine can
  // make it longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(server_.RequestCount(), 3u);
}

TEST_F(CoreClientTest, CancellingTheContextEndsThePause) {
  server_.SetDefault(Err(500, "E"));
  auto client = Client([](qiz::QizClientConfiguration& c) {
    c.Retry = qiz::NewBackOffRetryPolicy(3, 60000, 30000);  // pauses of 30 s and more
  });
  client->Sleep = nullptr;
  // The context and the copy given to the request share their state, so cancelling here reaches
  // the pause inside the send.
  util::Context ctx = util::Context().WithCancel();
  qiz::QizRequest request = Post("/x", "body");
  request.SetContext(ctx);
  std::jthread canceller([&] {
    // The first request has to arrive before the cancelling, or the exchange itself would be
    // cancelled. The 100 ms after it give the client time to read the answer and enter its pause.
    server_.WaitForRequests(1);
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  qiz::QizResponse response;
  auto st = client->SendRequest(request, response);
  // The pause is 30 s, so a call that ends within 20 s cannot have waited it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  ASSERT_FALSE(st);
  // The retry is counted before its pause, so the message says 1 although the second request was
  // not sent and the server saw one.
  EXPECT_EQ(st.error().message(),
            std::string(kRetriedPrefix) + "1 times, error: " + util::kContextCanceled);
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST(CoreSleep, SleepForEndsWithItsContext) {
  // Without a context nothing can end the wait early, and true says that the full time passed.
  EXPECT_TRUE(qiz::SleepFor(1ms, nullptr));
  util::Context ctx = util::Context().WithCancel();
  ctx.Cancel();
  // The context is cancelled beforehand, so the call answers false at once; the 10 s would
  // otherwise be felt in the test's run time.
  EXPECT_FALSE(qiz::SleepFor(10s, &ctx));
}

// --- Constructors ---------------------------------------------------------------------------

TEST(CoreConstructors, ExclusiveTimeoutAndShared) {
  auto signer = std::make_shared<qiz::auth::QizV1Signer>();
  {
    auto config = coretest::ConfigFor("svc.example");
    // One limit is set and the other left alone, to show which slot it fills: index 1 is the
    // upload and index 0 the download, which stays null.
    config->UploadRatelimit = 100;
    auto c = qiz::NewQizClientWithExclusiveHTTPClient(config, signer);
    ASSERT_TRUE(c);
    EXPECT_TRUE((*c)->HTTPClient);
    EXPECT_EQ((*c)->RateLimiters[0], nullptr);
    ASSERT_NE((*c)->RateLimiters[1], nullptr);
    // The setting counts in KiB and the limiter in bytes, so 100 becomes 102400.
    EXPECT_EQ((*c)->RateLimiters[1]->Bandwidth, 100 * 1024);
    EXPECT_EQ((*c)->GetQizClientConfig(), config);  // shared, not copied
    EXPECT_EQ((*c)->Signer, signer);
  }
  {
    auto config = coretest::ConfigFor("svc.example");
    config->DownloadRatelimit = 2048;
    // A client given in the configuration must be used as it is, not replaced by a newly made one;
    // the pointers are compared below.
    auto own = qiz::http::InitExclusiveHTTPClient({});
    config->HTTPClient = own;
    auto c = qiz::NewQizClientWithExclusiveHTTPClient(config, signer);
    ASSERT_TRUE(c);
    EXPECT_EQ((*c)->HTTPClient.Load(), own);
    ASSERT_NE((*c)->RateLimiters[0], nullptr);
    EXPECT_EQ((*c)->RateLimiters[0]->Bandwidth, 2048 * 1024);
  }
  {
    auto config = coretest::ConfigFor("svc.example");
    config->DialTimeout = 3s;
    config->WriteTimeOut = 4s;
    config->NoVerifySSL = true;
    // Looks at the settings in the form the transport takes, as the finished client does not show
    // them.
    auto tc = qiz::TransportConfigOf(*config);
    EXPECT_EQ(tc.DialTimeout, std::optional<qiz::http::Duration>(3s));
    EXPECT_EQ(tc.WriteTimeout, std::optional<qiz::http::Duration>(4s));
    EXPECT_TRUE(tc.NoVerifySSL);
    EXPECT_TRUE(tc.PostRead.empty());
    auto c = qiz::NewQizClientWithTimeout(config, signer);
    // No HTTP client of its own: these two constructors rely on the shared one, which exists once
    // the first of them has run.
    EXPECT_FALSE(c->HTTPClient);
    EXPECT_NE(qiz::http::SharedClient(), nullptr);
    auto d = qiz::NewQizClient(config, signer);
    EXPECT_FALSE(d->HTTPClient);
    EXPECT_EQ(d->Config, config);
  }
}

TEST(CoreConstructors, BandwidthHooksPaceTheExchange) {
  // 64 KiB/s with a 4 MiB burst that starts empty: a 64 KiB upload needs about a second.
  FakeServer server;
  auto config = coretest::ConfigFor(server.Url());
  config->UploadRatelimit = 64;
  auto client =
      qiz::NewQizClientWithExclusiveHTTPClient(config, std::make_shared<qiz::auth::QizV1Signer>());
  ASSERT_TRUE(client);
  qiz::QizRequest request;
  request.SetMethod("PUT");
  request.SetBody(*qiz::NewBodyFromBytes(std::string(64 * 1024, 'u')));
  qiz::QizResponse response;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE((*client)->SendRequest(request, response));
  // Less than the full second, so that small differences in how the time is counted do not fail
  // the test. Without pacing, 64 KiB to a local server would take a few milliseconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
  EXPECT_EQ(server.LastRequest().body.size(), 64u * 1024);
}

// --- Each send form's replay on its own ---------------------------------------------------------

std::string ReadUpTo(util::Reader& r, size_t limit) {
  std::string out;
  std::array<char, 4096> buf;
  while (out.size() < limit) {
    // Asks for no more than is still wanted, so the reader stops exactly at the limit: 5000 is
    // read as at most 4096 and then the rest. Reading further would move the place a replay starts
    // from.
    auto n = r.Read(std::span<char>(buf.data(), std::min(buf.size(), limit - out.size())));
    if (!n || *n == 0) break;
    out.append(buf.data(), *n);
  }
  return out;
}
// npos is the largest size_t, so the limit is not reached and the stream is read to its end.
std::string ReadRest(util::Reader& r) { return ReadUpTo(r, std::string::npos); }

// A reader that can only go forwards and fails once it has given its first `good` bytes.
class BreakingReader final : public util::Reader {
 public:
  BreakingReader(std::string data, size_t good) : inner_(std::move(data)), good_(good) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    // Fails instead of reporting the end, although the inner reader may hold more bytes, so it
    // looks like a disk error in mid-file.
    if (given_ >= good_) return util::Fail("disk gone");
    // Cut to what is left of the good bytes, so with good_ at 10 a large read gives 10 and the
    // next call fails.
    auto n = inner_.Read(buf.first(std::min(buf.size(), good_ - given_)));
    if (n) given_ += *n;
    return n;
  }

 private:
  util::StringReader inner_;
  size_t good_;
  size_t given_ = 0;
};

// What ended the try before, as the send loop hands it to the replay.
const util::Error kExchangeFailure("Put \"http://127.0.0.1:9/blob\": connection reset by peer");
const util::Error kServiceFailure("503 Busy");
// The flag says whether the exchange itself failed (true) or the server answered with an error
// (false); the replay words its own errors accordingly. The number is the count that goes into the
// message.
qiz::FailedTry Exchange(int attempts = 0) { return {kExchangeFailure, true, attempts}; }
qiz::FailedTry Service(int attempts = 0) { return {kServiceFailure, false, attempts}; }

// The three forms share one send loop and differ in these answers. Copy prepares the next try
// before the pause, the other two after it, which is why a body that cannot be rewound still costs
// SendRequestV2 one wait.
TEST(CoreReplay, EachFormSaysWhenItReplaysAndHowItLogs) {
  struct Case {
    qiz::ReplayMode mode;
    std::string sendLog;
    bool warnsWhenSlow, afterPause;
  };
  const Case cases[] = {
      {qiz::ReplayMode::Copy, "send http request", true, false},
      {qiz::ReplayMode::Rewind, "send http request v2", true, true},
      {qiz::ReplayMode::FromBytes, "send http request", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sendLog + (c.afterPause ? ", after the pause" : ", before the pause"));
    qiz::QizRequest request;
    // The request has no body and no bytes are given, as these answers depend on the form alone.
    auto replay = qiz::MakeReplay(c.mode, request, qiz::DefaultRetryPolicy().get(), "");
    EXPECT_EQ(replay->SendLog(), c.sendLog);
    EXPECT_EQ(replay->WarnsWhenSlow(), c.warnsWhenSlow);
    EXPECT_EQ(replay->AfterPause(), c.afterPause);
  }
}

TEST(CoreReplay, CopyFormGivesEveryLaterTryTheWholeBody) {
  // The first try is cut off part-way; each later try must read the body whole from where the
  // first began, and a writer the body feeds sees its bytes once (a digest: those of the last
  // try).
  const std::string data = RandomBytes(90 * 1024, 21);
  // None: nothing is fed. Plain: a writer that cannot start over and must get each byte once.
  // Digest: one that starts over with a rewind and must end with the bytes of the last try.
  enum class Fed { None, Plain, Digest };
  struct Case {
    std::string name;
    bool seekable;
    size_t readBefore;  // read by the caller before the call (a seekable reader)
    Fed fed;
    bool tee = false;      // the body's stream is a tee that feeds the writer
    bool wrapped = false;  // the request's body forwards to the body
  };
  const std::vector<Case> cases = {
      {"seekable reader at its start", true, 0, Fed::None},
      {"seekable reader read part-way before the call", true, 777, Fed::None},
      {"seekable reader feeding a writer", true, 0, Fed::Plain},
      {"seekable reader feeding a digest", true, 0, Fed::Digest},
      {"tee feeding a digest behind a forwarding wrapper", true, 777, Fed::Digest, true, true},
      {"reader that cannot seek", false, 0, Fed::None},
      {"reader that cannot seek, feeding a writer", false, 0, Fed::Plain},
      {"reader that cannot seek, behind a forwarding wrapper", false, 0, Fed::Plain, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<util::Reader> reader;
    std::shared_ptr<RewindRecorder> rewinds;
    if (c.seekable) {
      rewinds = std::make_shared<RewindRecorder>(data);
      ASSERT_EQ(ReadUpTo(*rewinds, c.readBefore).size(), c.readBefore);
      // The base pointer goes to the body, while rewinds keeps the recorder's own type so that its
      // list can be read at the end; it stays null for the reader that cannot seek.
      reader = rewinds;
    } else {
      reader = std::make_shared<ForwardReader>(data);
    }
    const std::string expected = data.substr(c.readBefore);
    auto plain = std::make_shared<util::StringWriter>();
    auto digest = std::make_shared<ResettableRecorder>();
    std::shared_ptr<util::Writer> writer;
    if (c.fed == Fed::Plain) writer = plain;
    if (c.fed == Fed::Digest) writer = digest;
    std::shared_ptr<qiz::Body> body;
    if (c.tee) {
      auto tee = qiz::NewTeeReadNopCloser(reader);
      tee->AddWriter(writer);
      body = std::make_shared<qiz::Body>(tee, nullptr, int64_t(expected.size()), "");
    } else {
      body = std::make_shared<qiz::Body>(reader, writer, int64_t(expected.size()), "");
    }
    qiz::QizRequest request;
    request.SetBody(body);
    if (c.wrapped)
      request.qiz::http::Request::SetBody(std::make_shared<Forwarding>(request.Body()));

    auto replay =
        qiz::MakeReplay(qiz::ReplayMode::Copy, request, qiz::DefaultRetryPolicy().get(), "");
    // Must come before the first read: it notes where the body begins or puts a copying stream in
    // its place, so request.Body() has to be fetched again afterwards.
    replay->First(request);
    // Stands for a try that broke off: 5000 of the 90 KiB are read. The replay has to supply both
    // these bytes and the ones that were not read yet.
    EXPECT_EQ(ReadUpTo(*request.Body(), 5000), expected.substr(0, 5000));
    for (int retry = 0; retry < 2; ++retry) {
      SCOPED_TRACE("retry " + std::to_string(retry + 1));
      // Next gets the request ready for another try. An empty result means go on; a value is the
      // error that ends the call. The two rounds cover both kinds of failure.
      auto end = replay->Next(request, retry == 0 ? Exchange(retry) : Service(retry));
      ASSERT_FALSE(end) << end->message();
      EXPECT_TRUE(ReadRest(*request.Body()) == expected);
    }
    // For the reader that can seek, two retries make exactly two rewinds, both to where the call
    // found it, such as 777.
    if (rewinds) {
      EXPECT_EQ(rewinds->rewinds,
                (std::vector<int64_t>{int64_t(c.readBefore), int64_t(c.readBefore)}));
    }
    if (c.fed != Fed::None) {
      // A plain writer got 5000 bytes from the first try and must have the remaining ones once,
      // without the first 5000 being repeated.
      const std::string& fed = c.fed == Fed::Plain ? plain->out : digest->out;
      EXPECT_TRUE(fed == expected) << fed.size() << " bytes fed";
    }
  }
}

TEST(CoreReplay, CopyFormWithoutAReplayOrWithABodyThatCannotGoAgain) {
  const auto noRetries = qiz::NewBackOffRetryPolicy(0, 20000, 300);
  // The 2 is the attempts value the rows hand over in their failed try, not something this test
  // counts.
  const std::string retried = std::string(kRetriedPrefix) + "2 times, error: ";
  struct Case {
    std::string name;
    const qiz::RetryPolicy* policy;
    bool body;
    qiz::FailedTry last;
    // The wording depends on what came before. After a failed exchange the call ends with a client
    // error that has the retry count; after a service error the reader's own error stands alone.
    // If the exchange had already failed on the reader, its longer text is kept.
    std::string wantEnd;  // "": the next try goes ahead
    bool replaced;        // the request's body was replaced by a replaying stream
  };
  const std::vector<Case> cases = {
      {"a policy without retries: the body goes as it is", noRetries.get(), true, Exchange(), "",
       false},
      {"no policy", nullptr, true, Exchange(), "", false},
      {"no body", qiz::DefaultRetryPolicy().get(), false, Exchange(), "", false},
      {"the reader fails after a failed exchange", qiz::DefaultRetryPolicy().get(), true,
       Exchange(2), retried + "disk gone", true},
      {"the reader fails after an exchange that failed on it",
       qiz::DefaultRetryPolicy().get(),
       true,
       {util::Error("Put \"http://h/blob\": disk gone"), true, 2},
       retried + "Put \"http://h/blob\": disk gone",
       true},
      {"the reader fails after a service error", qiz::DefaultRetryPolicy().get(), true, Service(2),
       "disk gone", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten good bytes of the sixteen the body promises. The first try reads four of them, so the
    // failure comes when the replay has to fetch the rest for its copy.
    auto reader = std::make_shared<BreakingReader>("0123456789abcdef", 10);
    auto body = std::make_shared<qiz::Body>(reader, nullptr, 16, "");
    qiz::QizRequest request;
    if (c.body) request.SetBody(body);
    // Kept to see whether First put another stream in. Without a body it is null and has to stay
    // so.
    const auto given = request.Body();
    {
      auto replay = qiz::MakeReplay(qiz::ReplayMode::Copy, request, c.policy, "");
      replay->First(request);
      EXPECT_EQ(request.Body() != given, c.replaced);
      if (request.Body()) {
        // The first try works as if nothing were wrong, with or without a copy being kept.
        EXPECT_EQ(ReadUpTo(*request.Body(), 4), "0123");
      }
      auto end = replay->Next(request, c.last);
      EXPECT_EQ(end ? end->message() : "", c.wantEnd);
      // Only after a failed exchange is the error a client error with a cause beneath it.
      if (end && c.last.exchange) {
        EXPECT_NE(end->As<qiz::QizClientError>(), nullptr);
        ASSERT_NE(end->cause(), nullptr);
      }
    }
  }
}

TEST(CoreReplay, RewindFormResetsTheTeeToItsMark) {
  const std::string data = RandomBytes(40 * 1024, 23);
  struct Case {
    std::string name;
    bool body;
    bool tee;
    bool seekable;
    size_t readBefore;
    bool wrapped;
    // Having no body counts as rewound, since there is nothing that would have to go back.
    bool rewinds;  // else the failure of the try before ends the call
  };
  const std::vector<Case> cases = {
      {"tee at its start", true, true, true, 0, false, true},
      {"tee read part-way before the call", true, true, true, 333, false, true},
      {"tee behind a forwarding wrapper", true, true, true, 333, true, true},
      {"tee over a reader that cannot seek", true, true, false, 0, false, false},
      {"plain body", true, false, true, 0, false, false},
      {"no body", false, false, false, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = std::make_shared<TrackedReader>(data, c.seekable);
    // The tee is made after this read, so its mark belongs at the place the caller left: 333 in
    // two of the rows.
    ASSERT_EQ(ReadUpTo(*reader, c.readBefore).size(), c.readBefore);
    const std::string expected = data.substr(c.readBefore);
    qiz::QizRequest request;
    if (c.body) {
      std::shared_ptr<util::Reader> stream = reader;
      // With no tee the reader goes into the body directly. It can seek, but this form rewinds by
      // way of a tee's mark and so gives up.
      if (c.tee) stream = qiz::NewTeeReadNopCloser(reader);
      request.SetBody(std::make_shared<qiz::Body>(stream, nullptr, int64_t(expected.size()), ""));
    }
    if (c.wrapped)
      request.qiz::http::Request::SetBody(std::make_shared<Forwarding>(request.Body()));
    const auto given = request.Body();
    {
      auto replay =
          qiz::MakeReplay(qiz::ReplayMode::Rewind, request, qiz::DefaultRetryPolicy().get(), "");
      replay->First(request);
      EXPECT_EQ(request.Body(), given);  // the caller's body itself goes out
      if (given) {
        EXPECT_EQ(ReadUpTo(*given, 1000), expected.substr(0, 1000));
      }
      // Two rounds on one replay: the mark has to survive the first reset so that the second goes
      // back to the same place.
      for (const auto& last : {Exchange(), Service(1)}) {
        SCOPED_TRACE(last.exchange ? "after a failed exchange" : "after a service error");
        auto end = replay->Next(request, last);
        if (c.rewinds) {
          ASSERT_FALSE(end) << end->message();
          if (given) {
            EXPECT_TRUE(ReadRest(*given) == expected);
          }
        } else {
          ASSERT_TRUE(end);
          // The error of the try before is handed back with its message unchanged, whichever kind
          // it was.
          EXPECT_EQ(end->message(), last.error.message());
        }
        EXPECT_EQ(request.Body(), given);
      }
    }
    EXPECT_FALSE(reader->closed);  // left open for the caller
  }
}

TEST(CoreReplay, FromBytesFormReadsTheBytesAfreshAndPutsTheCallersBodyBack) {
  struct Case {
    std::string name;
    std::string bytes;
    bool callerBody;
  };
  const std::vector<Case> cases = {
      {"bytes", RandomBytes(9000, 25), false},
      {"bytes beside a body of the caller's", RandomBytes(9000, 27), true},
      {"no bytes", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto callers = std::make_shared<ForwardReader>("the caller's");
    qiz::QizRequest request;
    // A bare reader is not a qiz::Body, so it goes in through the base class's SetBody.
    if (c.callerBody) request.qiz::http::Request::SetBody(callers);
    {
      // The bytes are given at the start and read again for each try, so they have to stay in
      // place as long as the replay exists.
      auto replay = qiz::MakeReplay(qiz::ReplayMode::FromBytes, request,
                                    qiz::DefaultRetryPolicy().get(), c.bytes);
      replay->First(request);
      ASSERT_NE(request.Body(), nullptr);
      // A try that broke off after 100 bytes; the next one must begin at the first byte again. For
      // the row without bytes both sides are empty.
      EXPECT_EQ(ReadUpTo(*request.Body(), 100), c.bytes.substr(0, 100));
      for (const auto& last : {Exchange(), Service(1)}) {
        auto end = replay->Next(request, last);
        ASSERT_FALSE(end) << end->message();
        EXPECT_TRUE(ReadRest(*request.Body()) == c.bytes);
      }
    }
    // No stream over the bytes outlives the call; the caller's body is back, and closed.
    if (c.callerBody) {
      // Checked after the inner block, because the request gets its body back when the replay is
      // destroyed. It is closed too, although none of its bytes were sent.
      EXPECT_EQ(request.Body(), callers);
      EXPECT_TRUE(callers->closed);
    } else {
      EXPECT_EQ(request.Body(), nullptr);
    }
  }
}

// --- Many threads on one client ---------------------------------------------------------------

struct Echo {
  std::string id;
  std::string body;
};
// Names the fields for the JSON codec, so the server below can encode an Echo and the client can
// decode it.
VOKT_RECORD(Echo, VOKT_FIELD(id, "id"), VOKT_FIELD(body, "body"));

TEST(CoreConcurrency, ManyThreadsShareOneClientWhileItsSettingsChange) {
  FakeServer server;
  // The handler runs for many requests at a time, so the set and the counter are changed under
  // this lock.
  std::mutex mu;
  std::set<std::string> seen;
  int firsts = 0;
  // The first try of every other call gets a 503, so that retries (and replays) run
  // concurrently too; a retry always succeeds.
  server.SetHandler([&](const RecordedRequest& req) {
    const std::string id = req.Header("x-qiz-request-id");
    {
      std::lock_guard<std::mutex> lock(mu);
      // The counter moves only for an id not seen before, so a retry is let through. Counts 0, 2,
      // 4 and so on get the 503: the first, third and fifth new call.
      if (seen.insert(id).second && firsts++ % 2 == 0) return Err(503, "Busy");
    }
    Echo e{id, req.body};
    // Sends back the id and the body it got, so a thread can tell whether the answer belongs to
    // its own call.
    return FakeResponse::Json(200, *codec::json::Encode(e));
  });
  auto config = coretest::ConfigFor(server.Url());
  auto client = coretest::ClientFor(config, nullptr);
  ASSERT_TRUE(client);
  // Answers true at once, as after a full pause, so the retries run without waiting and more of
  // them overlap.
  client->Sleep = [](std::chrono::milliseconds, const util::Context*) { return true; };
  auto otherHttp = qiz::http::InitExclusiveHTTPClient({});
  auto firstHttp = client->HTTPClient.Load();
  SignatureChecker checker = SignatureChecker::ForKey(coretest::kAccessKey, coretest::kSecretKey);

  constexpr int kThreads = 12;
  constexpr int kCalls = 15;
  std::atomic<bool> stop{false};
  std::mutex failuresMu;
  std::vector<std::string> failures;
  {
    // Another thread keeps changing the time limit and the HTTP client meanwhile.
    std::jthread changer([&] {
      for (int i = 0; !stop.load(); ++i) {
        // 0 means no limit and 1200000 is twenty minutes. Neither can cut a call short, so a
        // failure here comes from the sharing and not from a time limit.
        client->Config->ConnectionTimeoutInMillis = (i % 2 == 0) ? 0 : 1200000;
        // Switches between two working clients, so a call may find either and has to succeed with
        // both.
        client->HTTPClient = (i % 2 == 0) ? otherHttp : firstHttp;
        std::this_thread::sleep_for(1ms);
      }
    });
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value, since the loop has moved on by the time the thread
      // reads it; the rest is shared by reference.
      workers.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          // Different for each call, so a body mixed up between threads cannot pass for the right
          // one.
          const std::string payload = "thread " + std::to_string(t) + " call " + std::to_string(i);
          qiz::QizRequest request = PostRequest("/echo", payload);
          qiz::QizResponse response;
          auto st = client->SendRequest(request, response);
          Echo echo;
          std::string fault;
          // Faults are gathered as text and checked once at the end, which gives one message in
          // place of up to 180.
          if (!st) {
            fault = st.error().message();
          } else if (auto dec = response.ParseJsonBody(echo); !dec) {
            fault = dec.error().message();
          } else if (echo.id != request.RequestId() || echo.body != payload) {
            fault = "answer of another call: " + echo.id + " " + echo.body;
          }
          if (!fault.empty()) {
            std::lock_guard<std::mutex> lock(failuresMu);
            failures.push_back(payload + ": " + fault);
          }
        }
      });
    }
    // Comes before stop is set, so that the settings keep changing until the last call is done.
    workers.clear();  // joins
    // Has to be set before the block ends: the changer is joined there and would otherwise loop
    // for ever.
    stop = true;
  }
  // front() is reached only when the check fails, and then the list is not empty.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  auto all = server.Requests();
  // 12 * 15 = 180 calls, and every other one needs a second try: 180 + 181 / 2 = 180 + 90 = 270
  // requests.
  EXPECT_EQ(all.size(), size_t(kThreads * kCalls + (kThreads * kCalls + 1) / 2));
  // A signature mixed from two calls would fail here, even if the server's answer looked right to
  // the thread.
  for (const auto& r : all) EXPECT_TRUE(checker.Verify(r));
}

}  // namespace
