#include "util/context.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

// A signal cancels the root context without running any hook: its handler only marks the root
// and makes the interrupt descriptor readable.
TEST(CancelHook, ASignalRunsNoHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts from a process of one thread
  EXPECT_EXIT(
      {
        Context::InstallSignalHandlers();
        Context ctx = Context::Background().WithCancel();
        std::atomic<int> runs{0};
        Context::CancelHook hook(ctx, [&runs] { ++runs; });
        std::raise(SIGINT);
        alarm(0);
        char byte = 0;
        const bool readable = ::read(Context::InterruptFd(), &byte, 1) == 1;
        std::_Exit(ctx.Done() && readable && runs.load() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace util
