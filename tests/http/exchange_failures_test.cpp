// How an exchange fails: each cause in its own words, which of two limits past at once names the
// failure, what becomes of a transfer libcurl ends in ways a peer cannot make it (through a table
// of wrappers around the loaded library), and a body closed while the loop ends its transfer.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "http/client.hpp"
#include "http/curl_api.hpp"
#include "http/exchanges.hpp"
#include "http/interposed_curl.hpp"
#include "support/fake_server.hpp"
#include "util/context.hpp"

namespace qiz::http {
namespace {

using namespace httptest;

class ReaderOnFire final : public util::Reader {
 public:
  util::Result<size_t> Read(std::span<char>) override { return util::Fail("disk on fire"); }
};

// The text of a failed exchange: of the request when it failed there, else of reading its body.
std::string FailureOf(util::Result<Response> resp) {
  if (!resp) return "at the head: " + resp.error().message();
  auto body = resp->ReadBody();
  return body ? "no failure" : "in the body: " + body.error().message();
}

// Every cause, on a fake that answers late (in its head or in its body) or not at all.
TEST(ExchangeFailures, EachCauseInItsOwnWords) {
  struct Case {
    const char* name;
    ClientConfig config;
    FakeResponse answer;
    std::function<void(Request&, FakeServer&)> prepare;  // may be empty
    std::string want;                                    // after "METHOD \"URL/x\": "
  };
  auto late = [](std::chrono::milliseconds head, std::chrono::milliseconds body) {
    FakeResponse r = FakeResponse::Status(200, "late");
    r.delay = head;
    r.bodyDelay = body;
    return r;
  };
  auto withConfig = [](auto set) {
    ClientConfig c;
    set(c);
    return c;
  };
  auto clientLimit = withConfig([](ClientConfig& c) { c.HTTPClientTimeout = 200ms; });
  auto headerLimit = withConfig([](ClientConfig& c) { c.ResponseHeaderTimeout = 200ms; });
  auto readLimit = withConfig([](ClientConfig& c) { c.ReadTimeout = 200ms; });
  auto plainContext = [](Request& r, FakeServer&) { r.SetContext(util::Context()); };
  auto body = [](std::shared_ptr<util::Reader> reader, int64_t length) {
    return [reader, length](Request& r, FakeServer&) {
      r.SetMethod("PUT");
      r.SetBody(reader);
      r.SetLength(length);
    };
  };
  FakeResponse truncated = FakeResponse::Status(200, std::string(100000, 'z'));
  truncated.truncateBody = true;

  const Case cases[] = {
      {"a call cancels the context",
       {},
       late(5s, 0ms),
       [](Request& r, FakeServer& server) {
         const util::Context ctx = util::Context().WithCancel();
         r.SetContext(ctx);
         server.SetHandler([ctx](const RecordedRequest&) {
           ctx.Cancel();
           FakeResponse r = FakeResponse::Status(200, "late");
           r.delay = 5s;
           return r;
         });
       },
       "at the head: context canceled"},
      {"the context's deadline",
       {},
       late(5s, 0ms),
       [](Request& r, FakeServer&) { r.SetContext(util::Context().WithTimeout(200ms)); },
       "at the head: context deadline exceeded"},
      {"the client's limit, awaiting the head", clientLimit, late(5s, 0ms), plainContext,
       "at the head: context deadline exceeded (Client.Timeout exceeded while awaiting headers)"},
      {"the client's limit, in the body", clientLimit, late(0ms, 5s), plainContext,
       "in the body: context deadline exceeded (Client.Timeout or context cancellation while "
       "reading body)"},
      {"the response-header timeout",
       headerLimit,
       late(5s, 0ms),
       {},
       "at the head: net/http: timeout awaiting response headers"},
      {"the read gap, awaiting the head",
       readLimit,
       late(5s, 0ms),
       {},
       "at the head: read: i/o timeout"},
      {"the read gap, in the body", readLimit, late(0ms, 5s), {}, "in the body: read: i/o timeout"},
      {"the reader of a large body fails",
       {},
       late(0ms, 0ms),
       body(std::make_shared<ReaderOnFire>(), -1),
       "at the head: disk on fire"},
      {"a large body ends before its length",
       {},
       late(0ms, 0ms),
       body(std::make_shared<util::StringReader>("abc"), 100000),
       "at the head: http: ContentLength=100000 with Body length 3"},
      {"a small body ends before its length",
       {},
       late(0ms, 0ms),
       body(std::make_shared<util::StringReader>("abc"), 10),
       "at the head: http: ContentLength=10 with Body length 3"},
      {"the peer closes before its answer",
       {},
       FakeResponse::Dropped(),
       {},
       "at the head: Empty reply from server"},
      {"the peer closes within the body",
       {},
       truncated,
       {},
       "in the body: transfer closed with 50000 bytes remaining to read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.SetDefault(c.answer);
    Request r = Get(InitExclusiveHTTPClient(c.config), server, "/x");
    if (c.prepare) c.prepare(r, server);
    const std::string method = r.Method() == "PUT" ? "Put" : "Get";
    const std::string want = c.want.substr(0, c.want.find(": ") + 2) +
                             fmt::format("{} \"{}/x\": ", method, server.Url()) +
                             c.want.substr(c.want.find(": ") + 2);
    EXPECT_EQ(FailureOf(Execute(r)), want);
  }
}

// The limits that do not hold: a response-header timeout of zero sets none, and the read gap does
// not run while a body waits for its reader (the transfer holds still until it asks), nor counts
// that wait once the reader asked.
TEST(ExchangeFailures, LimitsThatDoNotHold) {
  struct Case {
    const char* name;
    ClientConfig config;
    FakeResponse answer;
    std::chrono::milliseconds beforeReading;
  };
  ClientConfig noHeaderLimit;
  noHeaderLimit.ResponseHeaderTimeout = 0ms;
  ClientConfig readLimit;
  readLimit.ReadTimeout = 200ms;
  FakeResponse lateHead = FakeResponse::Status(200, "late");
  lateHead.delay = 400ms;
  const std::string large(4 << 20, 'l');  // more than the exchange holds before its reader asks
  const Case cases[] = {
      {"a response-header timeout of zero", noHeaderLimit, lateHead, 0ms},
      {"a body that waits for its reader", readLimit, FakeResponse::Status(200, large), 600ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.SetDefault(c.answer);
    auto resp = Execute(Get(InitExclusiveHTTPClient(c.config), server, "/x"));
    ASSERT_TRUE(resp) << resp.error().message();
    std::this_thread::sleep_for(c.beforeReading);
    auto body = resp->ReadBody();
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, c.answer.body);
  }
}

// A peer that takes connections (the system does, from its backlog) and never reads from them.
class DeafPeer {
 public:
  DeafPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
    }
    port_ = ntohs(a.sin_port);
  }
  ~DeafPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeafPeer(const DeafPeer&) = delete;
  DeafPeer& operator=(const DeafPeer&) = delete;
  std::string Url() const { return fmt::format("http://127.0.0.1:{}", port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A body of `size` bytes made as it is read.
class Filler final : public util::Reader {
 public:
  explicit Filler(int64_t size) : left_(size) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(buf.size())));
    std::memset(buf.data(), 'f', n);
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  int64_t left_;
};

// A request body that stops moving, because the peer reads none of it, ends the exchange once the
// write timeout passed.
TEST(ExchangeFailures, ABodyThatStopsMovingEndsAtTheWriteTimeout) {
  DeafPeer peer;
  ClientConfig c;
  c.WriteTimeout = 200ms;
  Request r;
  r.SetEndpoint(peer.Url());
  r.SetMethod("PUT");
  r.SetUri("/x");
  r.SetHTTPClient(InitExclusiveHTTPClient(c));
  r.SetBody(std::make_shared<Filler>(int64_t(1) << 30));  // far more than the sockets hold
  r.SetLength(-1);
  EXPECT_EQ(FailureOf(Execute(r)),
            fmt::format("at the head: Put \"{}/x\": write: i/o timeout", peer.Url()));
}

// Of the limits past when the exchange is next looked at, the context's wins, then the whole
// exchange's, the response-header timeout, the read gap: in that order, whichever of them fell
// first. A hook of the request body's last block holds the thread that drives the transfer (a
// large body has a driver of its own) until every limit set has passed.
TEST(ExchangeFailures, OfLimitsPastAtOnceTheFirstListedWins) {
  enum class Ctx { kNone, kPlain, kCanceledInHook, kTimeout };
  struct Case {
    const char* name;
    Ctx ctx;
    std::optional<Duration> client, header, read;
    std::string want;
  };
  constexpr int64_t kBody = 100000;
  const Case cases[] = {
      {"a canceled context, the client's limit, the header and read timeouts", Ctx::kCanceledInHook,
       600ms, 100ms, 150ms, "context canceled"},
      {"the context's deadline after the client's limit", Ctx::kTimeout, 600ms, std::nullopt,
       std::nullopt, "context deadline exceeded"},
      {"the client's limit after the header and read timeouts", Ctx::kPlain, 600ms, 100ms, 150ms,
       "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"},
      {"the header timeout after the read timeout", Ctx::kNone, std::nullopt, 150ms, 100ms,
       "net/http: timeout awaiting response headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    FakeResponse late = FakeResponse::Status(200, "late");
    late.delay = 5s;
    server.SetDefault(late);
    std::optional<util::Context> ctx;
    if (c.ctx == Ctx::kPlain) ctx = util::Context();
    if (c.ctx == Ctx::kCanceledInHook) ctx = util::Context().WithCancel();
    if (c.ctx == Ctx::kTimeout) ctx = util::Context().WithTimeout(900ms);
    ClientConfig config;
    config.HTTPClientTimeout = c.client;
    config.ResponseHeaderTimeout = c.header;
    config.ReadTimeout = c.read;
    auto sent = std::make_shared<int64_t>(0);
    config.PostWrite.push_back(
        [sent, ctx, cancel = c.ctx == Ctx::kCanceledInHook](int64_t n, const util::Error*) {
          if ((*sent += n) < kBody) return;
          if (cancel) ctx->Cancel();
          std::this_thread::sleep_for(1200ms);  // past every limit of the table
        });
    Request r = To(InitExclusiveHTTPClient(config), server, "PUT", "/x");
    r.SetBody(std::make_shared<util::StringReader>(std::string(kBody, 'b')));
    r.SetLength(kBody);
    r.SetContext(ctx);
    EXPECT_EQ(FailureOf(Execute(r)),
              fmt::format("at the head: Put \"{}/x\": {}", server.Url(), c.want));
  }
}

// ---- libcurl's side, through a table of wrappers around the loaded library ---------------------

// What the wrappers do to the transfers of the transports made while a Tampered lives.
enum class Tamper {
  kNone,
  kEndWellBeforeAnyHead,  // a transfer libcurl ends is reported to have ended well
  kFailWithoutWords,      // a transfer that ended well is reported failed, its error text empty
  kRefuseToAdd,           // the handle refuses transfers
  kBreakOnePerform,       // the next round of the handle fails as a whole
  kTellEnds,              // each end read from the handle is told to onEnd first
};

struct TamperState {
  const CurlApi* real = nullptr;
  std::atomic<Tamper> how{Tamper::kNone};
  std::mutex mu;
  std::function<void()> onEnd;
};
TamperState gTamper;

CURLMsg* TamperedInfoRead(CURLM* m, int* queued) {
  CURLMsg* msg = gTamper.real->multi_info_read(m, queued);
  if (msg == nullptr || msg->msg != CURLMSG_DONE) return msg;
  switch (gTamper.how.load()) {
    case Tamper::kEndWellBeforeAnyHead: msg->data.result = CURLE_OK; break;
    case Tamper::kFailWithoutWords:
      if (msg->data.result == CURLE_OK) msg->data.result = CURLE_RECV_ERROR;
      break;
    case Tamper::kTellEnds: {
      std::function<void()> tell;
      {
        std::lock_guard lock(gTamper.mu);
        tell = gTamper.onEnd;
      }
      if (tell) tell();
      break;
    }
    default: break;
  }
  return msg;
}
CURLMcode TamperedAdd(CURLM* m, CURL* e) {
  if (gTamper.how.load() == Tamper::kRefuseToAdd) return CURLM_OUT_OF_MEMORY;
  return gTamper.real->multi_add_handle(m, e);
}
CURLMcode TamperedPerform(CURLM* m, int* running) {
  Tamper once = Tamper::kBreakOnePerform;
  if (gTamper.how.compare_exchange_strong(once, Tamper::kNone)) return CURLM_INTERNAL_ERROR;
  return gTamper.real->multi_perform(m, running);
}

// While it lives, the transports made get the table of wrappers, tampering as how says.
class Tampered {
 public:
  explicit Tampered(Tamper how)
      : interposed_(table_, gTamper.real, [](CurlApi& t) {
          t.multi_info_read = &TamperedInfoRead;
          t.multi_add_handle = &TamperedAdd;
          t.multi_perform = &TamperedPerform;
        }) {
    gTamper.how = how;
  }
  ~Tampered() {
    gTamper.how = Tamper::kNone;
    std::lock_guard lock(gTamper.mu);
    gTamper.onEnd = nullptr;
  }
  Tampered(const Tampered&) = delete;
  Tampered& operator=(const Tampered&) = delete;

 private:
  static inline CurlApi table_{};  // outlives the transports made through it
  InterposedCurl interposed_;
};

// A transfer that libcurl ends without words of its own, or that the handle cannot take or move,
// fails its exchange with what the exchange can tell, on the shared driver and on one of its own.
TEST(ExchangeFailures, LibcurlsEndsWithoutAPeersCause) {
  struct Case {
    const char* name;
    Tamper how;
    FakeResponse answer;
    std::string want;  // {} stands for the request's method and address
  };
  const std::string brokenRound = (*Curl())->multi_strerror(CURLM_INTERNAL_ERROR);
  const Case cases[] = {
      {"ended well before any head", Tamper::kEndWellBeforeAnyHead, FakeResponse::Dropped(),
       "at the head: {}: server closed the connection without a response"},
      {"failed without an error text", Tamper::kFailWithoutWords, FakeResponse::Status(200, "fine"),
       "in the body: {}: " + std::string((*Curl())->easy_strerror(CURLE_RECV_ERROR))},
      {"refused by the handle", Tamper::kRefuseToAdd, FakeResponse::Status(200, "fine"),
       "at the head: {}: libcurl: cannot start the request"},
      {"a round of the handle fails", Tamper::kBreakOnePerform, FakeResponse::Status(200, "fine"),
       "at the head: {}: " + brokenRound},
  };
  for (const bool callerDriven : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}{}", c.name, callerDriven ? ", caller-driven" : ""));
      FakeServer server;
      server.SetDefault(c.answer);
      Tampered tampered(c.how);
      ClientConfig config;
      config.CallerDriven = callerDriven;
      const std::string at = fmt::format("Get \"{}/x\"", server.Url());
      EXPECT_EQ(FailureOf(Execute(Get(InitExclusiveHTTPClient(config), server, "/x"))),
                fmt::format(fmt::runtime(c.want), at));
    }
  }
}

// A body closed while the loop thread ends its transfer (the peer cut it short): the close and the
// end see one failure, and the body reads no more. Under ThreadSanitizer this is where a look at
// the failure outside the driver's lock shows.
TEST(ExchangeFailures, ABodyClosedWhileTheLoopEndsItsTransfer) {
  FakeServer server;
  // The peer cuts the body short once the response is in this thread's hands.
  std::promise<void> headed;
  std::shared_future<void> go = headed.get_future().share();
  FakeResponse cut = FakeResponse::Status(200);
  cut.WithHeader("Content-Length", "100000");
  cut.streamBody = [go](const std::function<bool(std::string_view)>& write) {
    go.wait();
    write(std::string(1000, 'z'));
  };
  server.SetDefault(cut);
  Tampered tampered(Tamper::kTellEnds);
  std::promise<void> ended;
  {
    std::lock_guard lock(gTamper.mu);
    gTamper.onEnd = [&ended, told = false]() mutable {
      if (!std::exchange(told, true)) ended.set_value();
    };
  }
  auto resp = Execute(Get(InitExclusiveHTTPClient({}), server, "/x"));
  headed.set_value();
  ASSERT_TRUE(resp) << resp.error().message();
  // The loop reads the end and, holding its lock, hands it to the exchange, while this thread
  // closes the body.
  ended.get_future().wait();
  ASSERT_TRUE(resp->Body()->Close());
  char b[16];
  auto read = resp->Body()->Read(b);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "http: read on closed response body");
}

}  // namespace
}  // namespace qiz::http
