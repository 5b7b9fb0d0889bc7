// The shared driver's loop thread: it alone calls libcurl on the shared multi handle and on the
// transfers in it, whatever moments exchanges start at; a loop thread that cannot be made fails
// that exchange and leaves the transport usable.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "http/client.hpp"
#include "http/curl_api.hpp"
#include "http/exchanges.hpp"
#include "http/interposed_curl.hpp"
#include "http/pool.hpp"
#include "support/fake_server.hpp"
#include "util/context.hpp"

namespace qiz::http {
namespace {

using namespace httptest;

// Who is inside libcurl on which multi handle: every call on a multi handle, or on a transfer
// while it is in one, is counted for that handle, and a call while another thread is inside it
// is an overlap.
struct CallWatch {
  std::mutex mu;
  const CurlApi* real = nullptr;
  std::map<CURLM*, std::map<std::thread::id, int>> inside;  // per handle: depth per thread
  std::map<CURL*, CURLM*> member;                           // transfer -> its handle
  int calls = 0;
  int overlaps = 0;
  int cleanupsInside = 0;  // transfers freed while still in a handle
  int polls = 0;
  int wakeups = 0;  // curl_multi_wakeup, which any thread may call

  void Enter(CURLM* m) {
    std::lock_guard lock(mu);
    ++calls;
    auto& threads = inside[m];
    for (const auto& [id, depth] : threads) {
      if (id != std::this_thread::get_id() && depth > 0) {
        ++overlaps;
        break;
      }
    }
    ++threads[std::this_thread::get_id()];
  }
  void Leave(CURLM* m) {
    std::lock_guard lock(mu);
    --inside[m][std::this_thread::get_id()];
  }
  CURLM* HandleOf(CURL* e) {
    std::lock_guard lock(mu);
    auto it = member.find(e);
    return it == member.end() ? nullptr : it->second;
  }
};

CallWatch gWatch;

// Counts one call on m (none when m is null) while it lasts.
class Inside {
 public:
  explicit Inside(CURLM* m) : m_(m) {
    if (m_ != nullptr) gWatch.Enter(m_);
  }
  ~Inside() {
    if (m_ != nullptr) gWatch.Leave(m_);
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  CURLM* m_;
};

// A libcurl option setter of the real table (on a multi handle, or on a transfer, counted for the
// handle it is in), its one argument passed on as its option's type.
template <auto Real, bool OnMulti, class O>
auto Setopt(void* h, O opt, ...) {
  Inside in(OnMulti ? h : gWatch.HandleOf(h));
  va_list args;
  va_start(args, opt);
  auto f = gWatch.real->*Real;
  const long o = static_cast<long>(opt);
  auto rc = o < CURLOPTTYPE_OBJECTPOINT                      ? f(h, opt, va_arg(args, long))
            : o >= CURLOPTTYPE_OFF_T && o < CURLOPTTYPE_BLOB ? f(h, opt, va_arg(args, curl_off_t))
                                                             : f(h, opt, va_arg(args, void*));
  va_end(args);
  return rc;
}

CURLMcode MultiAdd(CURLM* m, CURL* e) {
  Inside in(m);
  CURLMcode rc = gWatch.real->multi_add_handle(m, e);
  if (rc == CURLM_OK) {
    std::lock_guard lock(gWatch.mu);
    gWatch.member[e] = m;
  }
  return rc;
}
CURLMcode MultiRemove(CURLM* m, CURL* e) {
  Inside in(m);
  CURLMcode rc = gWatch.real->multi_remove_handle(m, e);
  std::lock_guard lock(gWatch.mu);
  gWatch.member.erase(e);
  return rc;
}
CURLMcode MultiPerform(CURLM* m, int* running) {
  Inside in(m);
  return gWatch.real->multi_perform(m, running);
}
CURLMcode MultiPoll(CURLM* m, curl_waitfd* fds, unsigned n, int ms, int* numfds) {
  {
    std::lock_guard lock(gWatch.mu);
    ++gWatch.polls;
  }
  Inside in(m);
  return gWatch.real->multi_poll(m, fds, n, ms, numfds);
}
CURLMcode MultiWakeup(CURLM* m) {
  {
    std::lock_guard lock(gWatch.mu);
    ++gWatch.wakeups;
  }
  return gWatch.real->multi_wakeup(m);
}
// Armed, a curl_multi_timeout that lets the poll after it wait long (a second or more) raises
// SIGINT before it returns: the call opens every poll, after the round that looked at the limits.
// kAfterHead waits for such a poll of a handle with a transfer whose status line is in.
enum class InterruptAt { kNever, kLongPoll, kAfterHead };
std::atomic<InterruptAt> gInterruptAt{InterruptAt::kNever};
std::atomic<std::chrono::steady_clock::time_point> gInterruptedAt{};
bool HasHead(CURLM* m) {
  std::lock_guard lock(gWatch.mu);
  for (const auto& [e, in] : gWatch.member) {
    long code = 0;
    if (in == m && gWatch.real->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
        code != 0) {
      return true;
    }
  }
  return false;
}
CURLMcode MultiTimeout(CURLM* m, long* ms) {
  CURLMcode rc = [&] {
    Inside in(m);
    return gWatch.real->multi_timeout(m, ms);
  }();
  const InterruptAt at = gInterruptAt.load();
  if (rc == CURLM_OK && (*ms < 0 || *ms >= 1000) &&
      (at == InterruptAt::kLongPoll || (at == InterruptAt::kAfterHead && HasHead(m)))) {
    gInterruptAt = InterruptAt::kNever;
    gInterruptedAt = std::chrono::steady_clock::now();
    std::raise(SIGINT);
  }
  return rc;
}
CURLMsg* MultiInfoRead(CURLM* m, int* queued) {
  Inside in(m);
  return gWatch.real->multi_info_read(m, queued);
}
CURLMcode MultiCleanup(CURLM* m) {
  Inside in(m);
  return gWatch.real->multi_cleanup(m);
}
CURLcode EasyGetinfo(CURL* e, CURLINFO info, ...) {
  Inside in(gWatch.HandleOf(e));
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return gWatch.real->easy_getinfo(e, info, out);
}
CURLcode EasyPause(CURL* e, int bitmask) {
  Inside in(gWatch.HandleOf(e));
  return gWatch.real->easy_pause(e, bitmask);
}
void EasyCleanup(CURL* e) {
  CURLM* m = gWatch.HandleOf(e);
  if (m != nullptr) {
    std::lock_guard lock(gWatch.mu);
    ++gWatch.cleanupsInside;
  }
  Inside in(m);
  gWatch.real->easy_cleanup(e);
}

// While it lives, the transports made get the table of wrappers around the loaded libcurl.
class WatchedCurl {
 public:
  WatchedCurl()
      : interposed_(table_, gWatch.real, [](CurlApi& t) {
          t.multi_add_handle = &MultiAdd;
          t.multi_remove_handle = &MultiRemove;
          t.multi_perform = &MultiPerform;
          t.multi_poll = &MultiPoll;
          t.multi_timeout = &MultiTimeout;
          t.multi_wakeup = &MultiWakeup;
          t.multi_info_read = &MultiInfoRead;
          t.multi_cleanup = &MultiCleanup;
          t.multi_setopt = &Setopt<&CurlApi::multi_setopt, true, CURLMoption>;
          t.easy_setopt = &Setopt<&CurlApi::easy_setopt, false, CURLoption>;
          t.easy_getinfo = &EasyGetinfo;
          t.easy_pause = &EasyPause;
          t.easy_cleanup = &EasyCleanup;
        }) {}

 private:
  static inline CurlApi table_{};  // outlives the transports made through it
  InterposedCurl interposed_;
};

// Exchanges started at chosen moments of each other on a new transport each round, the first
// being answered after its delay: no call into libcurl on a multi handle overlaps another, and
// no transfer is freed while it is in one.
TEST(SharedDriver, OneThreadAtATimeIsInsideAHandle) {
  struct Exchange {
    std::chrono::milliseconds start;
    std::chrono::milliseconds answer;  // the server's delay before the status line
    size_t body = 4;                   // bytes of the answer's body
    std::chrono::milliseconds readDelay{0};
  };
  struct Case {
    const char* name;
    std::vector<Exchange> exchanges;
  };
  const std::string big(3 << 20, 'x');  // more than the transfer holds for a slow reader
  const Case cases[] = {
      {"a slow GET, another joining", {{0ms, 300ms}, {100ms, 0ms}}},
      {"two joining at once", {{0ms, 300ms}, {100ms, 0ms}, {100ms, 50ms}}},
      {"a joiner outlasting the first", {{0ms, 100ms}, {50ms, 300ms}, {200ms, 0ms}}},
      {"a slow reader behind a joiner", {{0ms, 0ms, big.size(), 200ms}, {50ms, 100ms}}},
      {"back to back", {{0ms, 0ms}, {0ms, 0ms}, {0ms, 0ms}, {0ms, 0ms}}},
  };
  WatchedCurl watched;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 8; ++round) {
      FakeServer server;
      server.SetHandler([&](const RecordedRequest& req) {
        const Exchange& ex = c.exchanges[static_cast<size_t>(std::stoi(req.rawPath.substr(1)))];
        FakeResponse r = FakeResponse::Status(200, big.substr(0, ex.body));
        r.delay = ex.answer;
        return r;
      });
      auto client = InitExclusiveHTTPClient({});
      std::vector<std::string> bodies(c.exchanges.size());
      {
        std::vector<std::jthread> threads;
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < c.exchanges.size(); ++i) {
          threads.emplace_back([&, i] {
            const Exchange& ex = c.exchanges[i];
            std::this_thread::sleep_until(t0 + ex.start);
            auto resp = Execute(Get(client, server, "/" + std::to_string(i)));
            if (resp && ex.readDelay > 0ms) std::this_thread::sleep_for(ex.readDelay);
            bodies[i] = BodyOf(std::move(resp));
          });
        }
      }
      client.reset();  // the transport and its handles go, through the watched table
      for (size_t i = 0; i < c.exchanges.size(); ++i) {
        EXPECT_EQ(bodies[i].size(), c.exchanges[i].body) << i << ": " << bodies[i].substr(0, 200);
      }
    }
  }
  std::lock_guard lock(gWatch.mu);
  EXPECT_GT(gWatch.calls, 0);
  EXPECT_EQ(gWatch.overlaps, 0);
  EXPECT_EQ(gWatch.cleanupsInside, 0);
}

// While a request waits a second for its answer, with no limit of its own near, the loop polls
// as long as libcurl asks, not in short ticks.
TEST(SharedDriver, TheLoopWaitsAsLongAsNothingIsDue) {
  WatchedCurl watched;
  FakeServer server;
  FakeResponse slow = FakeResponse::Status(200, "late");
  slow.delay = 1s;
  server.SetDefault(slow);
  auto client = InitExclusiveHTTPClient({});
  const int before = [] {
    std::lock_guard lock(gWatch.mu);
    return gWatch.polls;
  }();
  EXPECT_EQ(BodyOf(Execute(Get(client, server, "/"))), "late");
  std::lock_guard lock(gWatch.mu);
  EXPECT_LT(gWatch.polls - before, 10);  // a 50 ms tick polls 20 times
}

// Between requests made one after another, the loop has no transfer and waits for work: the next
// request wakes it from that wait, not from a poll it would have to break.
TEST(SharedDriver, AnIdleLoopWaitsForWorkNotInAPoll) {
  WatchedCurl watched;
  FakeServer server;
  server.SetDefault(FakeResponse::Status(200, "ok"));
  auto client = InitExclusiveHTTPClient({});
  const int before = [] {
    std::lock_guard lock(gWatch.mu);
    return gWatch.wakeups;
  }();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(BodyOf(Execute(Get(client, server, "/"))), "ok");
    std::this_thread::sleep_for(100ms);
  }
  std::lock_guard lock(gWatch.mu);
  EXPECT_EQ(gWatch.wakeups - before, 0);
}

// How often the calling thread has blocked so far (its voluntary context switches).
long TimesBlocked() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// The ways an exchange waits: for the loop thread or driving its own handle, for its headers or
// for its body.
struct Wait {
  const char* name;
  bool callerDriven;
  bool inBody;  // the headers come at once, the body late
};
constexpr Wait kWaits[] = {
    {"headers, on the shared driver", false, false},
    {"body, on the shared driver", false, true},
    {"headers, caller-driven", true, false},
    {"body, caller-driven", true, true},
};

// A fake whose answer to "/wait" comes after delay, in its headers or in its body (any other path
// is answered at once), and a client that waits as w says.
struct LateAnswer {
  LateAnswer(const Wait& w, std::chrono::milliseconds delay) {
    server.SetHandler([w, delay](const RecordedRequest& req) {
      FakeResponse r = FakeResponse::Status(200, "late");
      if (req.rawPath == "/wait") (w.inBody ? r.bodyDelay : r.delay) = delay;
      return r;
    });
    ClientConfig config;
    config.CallerDriven = w.callerDriven;
    client = InitExclusiveHTTPClient(config);
  }
  // The request that waits, with ctx.
  Request Late(const util::Context& ctx) const {
    Request r = Get(client, server, "/wait");
    r.SetContext(ctx);
    return r;
  }

  FakeServer server;
  std::shared_ptr<Client> client;
};

// A request that waits two seconds, with a context that a call may cancel, blocks its thread a
// few times, not once per tick: on the shared driver it sleeps until the loop has news for it,
// and a caller-driven one polls for as long as nothing is due.
TEST(Waiting, ALongWaitBlocksItsThreadAFewTimes) {
  for (const Wait& w : kWaits) {
    SCOPED_TRACE(w.name);
    LateAnswer f(w, 2s);
    ASSERT_EQ(BodyOf(Execute(Get(f.client, f.server, "/warm"))), "late");
    const Request r = f.Late(util::Context().WithCancel());
    const long before = TimesBlocked();
    EXPECT_EQ(BodyOf(Execute(r)), "late");
    EXPECT_LE(TimesBlocked() - before, 8);  // a look every 50 ms blocks 40 times
  }
}

// A context canceled by a call from another thread ends the waiting exchange at once, whoever
// drives it and whatever it waits for.
TEST(Waiting, ACancelByACallEndsTheWait) {
  for (const Wait& w : kWaits) {
    SCOPED_TRACE(w.name);
    LateAnswer f(w, 10s);
    const util::Context ctx = util::Context().WithCancel();
    std::jthread canceller([ctx] {
      std::this_thread::sleep_for(200ms);
      ctx.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string got = BodyOf(Execute(f.Late(ctx)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(got.find("error: "), 0u) << got;
    EXPECT_NE(got.find(util::kContextCanceled), std::string::npos) << got;
  }
}

// An interrupt that lands between the round that found nothing due and the poll after it (raised
// by the poll's first call into libcurl) ends the exchange with the canceled context, whoever
// drives it and whatever it waits for, where the peer stays silent for ten seconds. Left unseen,
// the handler's alarm ends the child after three.
TEST(Waiting, AnInterruptBeforeThePollEndsTheWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Wait& w : kWaits) {
    SCOPED_TRACE(w.name);
    EXPECT_EXIT(
        {
          util::Context::InstallSignalHandlers();
          WatchedCurl watched;
          LateAnswer f(w, 10s);
          const Request r = f.Late(util::Context::Background());
          gInterruptAt = w.inBody ? InterruptAt::kAfterHead : InterruptAt::kLongPoll;
          const std::string got = BodyOf(Execute(r));
          const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - gInterruptedAt.load());
          alarm(0);
          std::fprintf(stderr, "ended %lld ms after the interrupt: %s\n",
                       static_cast<long long>(took.count()), got.c_str());
          std::_Exit(got.find(util::kContextCanceled) != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "context canceled");
  }
}

std::thread NoThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// While no thread can be made, the exchanges that need the loop thread fail at once with the
// cause; once threads can be made again, the next exchange on the same transport works, and
// none waits past its limit.
TEST(SharedDriver, ALoopThreadThatCannotStartFailsItsExchangeOnly) {
  FakeServer server;
  server.SetHandler([](const RecordedRequest& req) {
    FakeResponse r = FakeResponse::Status(200, "done " + req.rawPath);
    if (req.rawPath == "/slow") r.delay = 300ms;
    return r;
  });
  auto client = InitExclusiveHTTPClient({});
  const std::string cause =
      std::make_error_code(std::errc::resource_unavailable_try_again).message();
  auto within = [](std::chrono::seconds limit, auto f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "no answer and no failure after " << limit.count() << " s";
      std::abort();  // the exchange waits for ever: nothing else can be checked
    }
    return done.get();
  };

  SetLoopThreadStarterForTesting(&NoThread);
  std::string slow, joiner;
  {
    std::jthread first(
        [&] { slow = within(5s, [&] { return BodyOf(Execute(Get(client, server, "/slow"))); }); });
    std::this_thread::sleep_for(100ms);
    joiner = within(5s, [&] {
      try {
        return BodyOf(Execute(Get(client, server, "/joiner")));
      } catch (const std::exception& e) {
        return std::string("threw: ") + e.what();
      }
    });
  }
  SetLoopThreadStarterForTesting(nullptr);
  for (const std::string& got : {slow, joiner}) {
    EXPECT_TRUE(got.starts_with("error: ")) << got;
    EXPECT_NE(got.find(cause), std::string::npos) << got;
  }

  Request after = Get(client, server, "/after");
  after.SetTimeout(1);
  EXPECT_EQ(within(5s, [&] { return BodyOf(Execute(after)); }), "done /after");
}

// A caller-driven client needs no loop thread: while none can be made, its requests are answered,
// one after another on one connection, where a client on the shared driver fails.
TEST(CallerDriven, NeedsNoLoopThreadAndKeepsItsConnection) {
  FakeServer server;
  server.SetHandler(
      [](const RecordedRequest& req) { return FakeResponse::Status(200, "done " + req.rawPath); });
  ClientConfig config;
  config.CallerDriven = true;
  auto callerDriven = InitExclusiveHTTPClient(config);
  auto shared = InitExclusiveHTTPClient({});

  SetLoopThreadStarterForTesting(&NoThread);
  std::vector<std::string> got;
  for (const char* path : {"/a", "/b", "/c"}) {
    got.push_back(BodyOf(Execute(Get(callerDriven, server, path))));
  }
  const std::string sharedGot = BodyOf(Execute(Get(shared, server, "/shared")));
  SetLoopThreadStarterForTesting(nullptr);

  EXPECT_EQ(got, (std::vector<std::string>{"done /a", "done /b", "done /c"}));
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_TRUE(sharedGot.starts_with("error: ")) << sharedGot;
}

}  // namespace
}  // namespace qiz::http
