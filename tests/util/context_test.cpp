#include "util/context.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace util {
namespace {

TEST(Context, CancelAndDeadlinePropagateToChildren) {
  Context parent;
  Context child = parent.WithCancel();
  EXPECT_FALSE(child.Done());
  parent.Cancel();
  EXPECT_EQ(child.Err(), kContextCanceled);

  Context timed = Context().WithTimeout(std::chrono::milliseconds(5));
  EXPECT_TRUE(timed.Err().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(timed.Err(), kDeadlineExceeded);
  EXPECT_TRUE(timed.Deadline().has_value());
}

// Who runs a hook, and when: Cancel on the context or on one it descends from runs it once, on
// the canceling thread; a sibling's Cancel, a deadline and a hook removed first do not; on a
// context canceled already it runs at once on the registering thread.
TEST(CancelHook, RunsOnceOnTheThreadThatCancels) {
  struct Case {
    const char* name;
    int cancel;    // 0: the context itself, 1: its parent, 2: a sibling, 3: itself and its parent
    bool before;   // canceled before the hook is registered
    bool removed;  // the hook is gone before the cancel
    int runs;
  };
  const Case cases[] = {
      {"the context", 0, false, false, 1},     {"its parent", 1, false, false, 1},
      {"a sibling", 2, false, false, 0},       {"both, at most once", 3, false, false, 1},
      {"canceled already", 0, true, false, 1}, {"parent canceled already", 1, true, false, 1},
      {"removed first", 0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context parent;
    Context ctx = parent.WithCancel().WithTimeout(std::chrono::milliseconds(1));
    Context sibling = parent.WithCancel();
    auto cancel = [&] {
      if (c.cancel == 0 || c.cancel == 3) ctx.Cancel();
      if (c.cancel == 1 || c.cancel == 3) parent.Cancel();
      if (c.cancel == 2) sibling.Cancel();
    };
    std::vector<std::thread::id> ranOn;
    std::thread::id canceler;
    if (c.before) {
      cancel();
      canceler = std::this_thread::get_id();
    }
    {
      Context::CancelHook hook(ctx, [&] { ranOn.push_back(std::this_thread::get_id()); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the deadline
      if (!c.before && !c.removed) {
        std::thread t([&] {
          canceler = std::this_thread::get_id();
          cancel();
        });
        t.join();
      }
    }
    if (c.removed) cancel();
    ASSERT_EQ(static_cast<int>(ranOn.size()), c.runs);
    if (c.runs > 0) {
      EXPECT_EQ(ranOn[0], canceler);
    }
  }
}

// A hook removed while a Cancel on another thread runs it waits until it has run: what its
// function touches may go once the hook is gone.
TEST(CancelHook, RemovalWaitsForTheRunningHook) {
  for (int round = 0; round < 200; ++round) {
    Context ctx = Context().WithCancel();
    std::atomic<bool> go{false};
    std::thread canceler([&] {
      while (!go.load()) {
      }
      ctx.Cancel();
    });
    int touched = 0;  // lives as long as the hook needs it, no longer
    {
      const auto nap = std::chrono::microseconds(round % 3 == 0 ? 200 : 0);
      Context::CancelHook hook(ctx, [&touched, nap] {
        std::this_thread::sleep_for(nap);
        ++touched;
      });
      go.store(true);
      if (round % 2 == 0) std::this_thread::yield();
    }
    const int seen = touched;
    canceler.join();
    EXPECT_EQ(touched, seen);  // nothing ran after the hook was gone
    EXPECT_LE(seen, 1);
  }
}

// How often the calling thread has blocked so far (its voluntary context switches).
long TimesBlocked() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// The threads of this process.
size_t Threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The kinds of wait a context ends: a sleep, a wait on a condition, a poll beside the context's
// cancel event.
enum class WaitKind { kSleep, kCondition, kEvent };
constexpr WaitKind kWaitKinds[] = {WaitKind::kSleep, WaitKind::kCondition, WaitKind::kEvent};

// Waits an hour on ctx in the given way; whether the wait ended canceled (false) or not.
bool WaitAnHour(WaitKind kind, const Context& ctx) {
  switch (kind) {
    case WaitKind::kSleep: return ctx.SleepFor(std::chrono::hours(1));
    case WaitKind::kCondition: {
      std::mutex mu;
      std::condition_variable cv;
      std::unique_lock lock(mu);
      return ctx.Wait(lock, cv, [] { return false; });
    }
    case WaitKind::kEvent: {
      const Context::CancelEvent event(ctx);
      pollfd p{event.fd(), POLLIN, 0};
      const auto deadline = ctx.Deadline();
      const int ms = deadline ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                                     *deadline - Context::Clock::now())
                                                     .count())
                              : 3'600'000;
      return ::poll(&p, 1, std::max(ms, 0)) == 0 && !ctx.Done();
    }
  }
  return true;
}

// Each kind of wait ends as soon as its context is done, whatever the cause (a Cancel on it or on
// a context it descends from, its deadline), and blocks its thread a few times, not once per
// tick; a wait whose condition holds, or whose own time comes, ends ready.
TEST(Wait, EveryCauseEndsEveryKindOfWait) {
  enum class Cause { kItself, kParent, kGrandparent, kDeadline };
  for (WaitKind kind : kWaitKinds) {
    for (Cause cause : {Cause::kItself, Cause::kParent, Cause::kGrandparent, Cause::kDeadline}) {
      SCOPED_TRACE(testing::Message()
                   << "wait " << static_cast<int>(kind) << ", cause " << static_cast<int>(cause));
      const Context top = Context().WithCancel();
      const Context parent = top.WithTimeout(std::chrono::hours(2));
      const Context ctx = cause == Cause::kDeadline
                              ? parent.WithTimeout(std::chrono::milliseconds(200))
                              : parent.WithCancel();
      bool ready = true;
      long blocked = 0;
      std::thread waiter([&] {
        const long before = TimesBlocked();
        ready = WaitAnHour(kind, ctx);
        blocked = TimesBlocked() - before;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (cause == Cause::kItself) ctx.Cancel();
      if (cause == Cause::kParent) parent.Cancel();
      if (cause == Cause::kGrandparent) top.Cancel();
      waiter.join();
      EXPECT_FALSE(ready);
      EXPECT_TRUE(ctx.Done());
      EXPECT_LE(blocked, 4);  // a look every 10 ms blocks 20 times
    }
  }

  std::mutex mu;
  std::condition_variable cv;
  bool set = false;
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mu);
    set = true;
    cv.notify_all();
  });
  const Context ctx = Context().WithCancel();
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(ctx.Wait(lock, cv, [&] { return set; }));
    EXPECT_TRUE(lock.owns_lock());
  }
  setter.join();
  EXPECT_TRUE(ctx.SleepFor(std::chrono::milliseconds(20)));
  ctx.Cancel();
  EXPECT_FALSE(ctx.SleepFor(std::chrono::milliseconds(20)));
  std::unique_lock lock(mu);
  EXPECT_TRUE(ctx.Wait(lock, cv, [&] { return set; }));  // what it waits for holds: ready
}

// A signal cancels the root context as a call does, whatever waits below it: the watcher of the
// self-pipe cancels the root, its cancel reaches every context below, and each runs its hooks,
// which wake every kind of wait. The watcher is the one thread that the handlers start, and only
// once something waits on the root or below it.
TEST(Signal, CancelsTheRootLikeACall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts from a process of one thread
  EXPECT_EXIT(
      {
        Context::InstallSignalHandlers();
        const size_t alone = Threads();
        {
          Context::CancelHook unrelated(Context().WithCancel(), [] {});
        }
        const bool noWatcherYet = Threads() == alone;
        const Context ctx = Context::Background().WithCancel().WithTimeout(std::chrono::hours(1));
        std::atomic<int> runs{0};
        std::thread::id ranOn;
        Context::CancelHook hook(ctx, [&] {
          ranOn = std::this_thread::get_id();
          ++runs;
        });
        const bool watcher = Threads() == alone + 1;
        std::vector<std::thread> waiters;
        std::atomic<int> canceled{0};
        std::atomic<long> blocked{0};
        for (WaitKind kind : kWaitKinds) {
          waiters.emplace_back([&, kind] {
            const long before = TimesBlocked();
            if (!WaitAnHour(kind, ctx)) ++canceled;
            blocked += TimesBlocked() - before;
          });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::raise(SIGINT);
        for (auto& w : waiters) w.join();
        alarm(0);
        const bool ok = noWatcherYet && watcher && runs.load() == 1 &&
                        ranOn != std::this_thread::get_id() && canceled.load() == 3 &&
                        blocked.load() <= 12 && Context::Background().Err() == kContextCanceled;
        std::fprintf(stderr, "no watcher yet %d, watcher %d, runs %d, canceled %d, blocked %ld\n",
                     noWatcherYet, watcher, runs.load(), canceled.load(), blocked.load());
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace util
