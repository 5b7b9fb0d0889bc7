// The worker pool: every item taken once, in order, by at most its count of threads; a done
// context or a stop leaves the rest untaken; an exception ends only its thread; threads that
// cannot start leave their share to the others; nothing runs once the pool is joined or gone.
#include "util/worker_pool.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace util {
namespace {

using namespace std::chrono_literals;

size_t LiveThreads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// A joined thread may still be listed for a moment while the system reaps it.
size_t LiveThreadsSettled(size_t want) {
  for (int i = 0; i < 1000 && LiveThreads() != want; ++i) std::this_thread::sleep_for(1ms);
  return LiveThreads();
}

// What the items saw: which ran, on which thread and worker number, and how many at once.
class Record {
 public:
  explicit Record(size_t items) : runs_(items) {}

  // Counts the item in flight until the returned guard goes.
  auto Enter(size_t worker, size_t item) {
    {
      std::lock_guard lock(mu_);
      if (item < runs_.size()) ++runs_[item];
      byWorker_[worker].push_back(item);
      threadsOf_[worker].insert(std::this_thread::get_id());
      ++inFlight_;
      peak_ = std::max(peak_, inFlight_);
    }
    changed_.notify_all();
    struct Leave {
      Record* r;
      ~Leave() {
        std::lock_guard lock(r->mu_);
        --r->inFlight_;
      }
    };
    return Leave{this};
  }
  // Waits (a few seconds at most) until n items were in flight at once.
  bool AwaitInFlight(size_t n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return peak_ >= n; });
  }
  std::vector<int> Runs() {
    std::lock_guard lock(mu_);
    return runs_;
  }
  size_t Peak() {
    std::lock_guard lock(mu_);
    return peak_;
  }
  size_t InFlight() {
    std::lock_guard lock(mu_);
    return inFlight_;
  }
  std::map<size_t, std::vector<size_t>> ByWorker() {
    std::lock_guard lock(mu_);
    return byWorker_;
  }
  std::map<size_t, std::set<std::thread::id>> ThreadsOf() {
    std::lock_guard lock(mu_);
    return threadsOf_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<int> runs_;
  std::map<size_t, std::vector<size_t>> byWorker_;
  std::map<size_t, std::set<std::thread::id>> threadsOf_;
  size_t inFlight_ = 0;
  size_t peak_ = 0;
};

std::vector<int> RanOnce(size_t n, size_t of) {
  std::vector<int> v(of, 0);
  for (size_t i = 0; i < n; ++i) v[i] = 1;
  return v;
}

// Every item below the bound is taken once and none past it; as many threads as the count (or
// the items, when fewer) run at once, never more; each thread takes its items in rising order,
// under a worker number of its own; the caller's thread runs none.
TEST(WorkerPool, TakesEveryItemOnceOnAtMostItsCountOfThreads) {
  struct Case {
    size_t workers, bound, threads;
  };
  for (const auto& c : {Case{3, 50, 3}, Case{8, 3, 3}, Case{1, 10, 1}, Case{4, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.bound << " items");
    Record rec(c.bound + 8);
    {
      WorkerPool pool({.workers = c.workers, .bound = c.bound}, [&](size_t worker, size_t item) {
        auto in = rec.Enter(worker, item);
        // The first items wait until every thread holds one, so the count is really used.
        if (item < c.threads) {
          EXPECT_TRUE(rec.AwaitInFlight(c.threads));
        }
      });
      EXPECT_EQ(pool.Threads(), c.threads);
      pool.Join();
      EXPECT_EQ(pool.Taken(), c.bound);
    }
    EXPECT_EQ(rec.Runs(), RanOnce(c.bound, c.bound + 8));
    EXPECT_EQ(rec.Peak(), c.threads);
    const auto byWorker = rec.ByWorker();
    const auto threadsOf = rec.ThreadsOf();
    std::set<std::thread::id> all;
    for (const auto& [worker, items] : byWorker) {
      EXPECT_LT(worker, c.threads);
      EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << worker;
      EXPECT_EQ(threadsOf.at(worker).size(), 1u) << worker;
      all.insert(threadsOf.at(worker).begin(), threadsOf.at(worker).end());
    }
    EXPECT_EQ(all.size(), byWorker.size());
    EXPECT_EQ(all.count(std::this_thread::get_id()), 0u);
  }
}

// Once the context is done no thread takes another item: the items in flight run to their end
// and the rest stay untaken, whether it was done before the pool started or while items ran.
TEST(WorkerPool, ADoneContextLeavesTheRemainingItemsUntaken) {
  {
    Context ctx;
    ctx.Cancel();
    Record rec(10);
    WorkerPool pool({.workers = 3, .bound = 10, .ctx = ctx},
                    [&](size_t worker, size_t item) { auto in = rec.Enter(worker, item); });
    pool.Join();
    EXPECT_EQ(pool.Taken(), 0u);
    EXPECT_EQ(rec.Runs(), RanOnce(0, 10));
  }
  // Three threads each hold an item; the first cancels once all three do, the other two wait
  // for that, so no thread is free to take a fourth before the cancel.
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    const Context ctx = Context().WithCancel();
    Record rec(100);
    std::atomic<bool> sawDone{true};
    WorkerPool pool({.workers = 3, .bound = open ? 0u : 100u, .open = open, .ctx = ctx},
                    [&](size_t worker, size_t item) {
                      auto in = rec.Enter(worker, item);
                      if (item == 0) {
                        EXPECT_TRUE(rec.AwaitInFlight(3));
                        ctx.Cancel();
                        return;
                      }
                      const auto until = std::chrono::steady_clock::now() + 10s;
                      while (!ctx.Done() && std::chrono::steady_clock::now() < until) {
                        std::this_thread::sleep_for(1ms);
                      }
                      if (!ctx.Done()) sawDone = false;
                    });
    if (open) pool.Add(100);
    pool.Join();
    EXPECT_TRUE(sawDone);
    EXPECT_EQ(pool.Taken(), 3u);
    EXPECT_EQ(rec.Runs(), RanOnce(3, 100));
    EXPECT_EQ(rec.InFlight(), 0u);
  }
}

// An open pool's threads wait for items handed over and take them in turn; a stop leaves those
// not taken, runs those in flight to their end, and ignores any handed over after it.
// The threads that wait in an open pool end once its context is done, by a cancel or at its
// deadline, with nothing else to wake them (no Add, Join or Stop); the items added after are not
// taken.
TEST(WorkerPool, ACancelOrTheDeadlineEndsTheThreadsWaitingInAnOpenPool) {
  for (const bool byCancel : {true, false}) {
    SCOPED_TRACE(byCancel ? "a cancel" : "the deadline");
    const size_t alone = LiveThreads();
    const Context ctx = byCancel ? Context().WithCancel() : Context().WithTimeout(300ms);
    std::atomic<int> runs{0};
    WorkerPool pool({.workers = 3, .open = true, .ctx = ctx}, [&](size_t, size_t) { ++runs; });
    ASSERT_EQ(pool.Threads(), 3u);
    pool.Add();
    for (int i = 0; i < 5000 && runs.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(runs.load(), 1);
    if (byCancel) {
      std::this_thread::sleep_for(100ms);
      ctx.Cancel();
    }
    size_t live = LiveThreads();
    for (int i = 0; i < 5000 && live != alone; ++i) {
      std::this_thread::sleep_for(1ms);
      live = LiveThreads();
    }
    EXPECT_EQ(live, alone);
    pool.Add(3);
    EXPECT_EQ(pool.Taken(), 1u);
  }
}

TEST(WorkerPool, AnOpenPoolTakesItemsAsTheyComeUntilStopped) {
  Record rec(64);
  std::atomic<bool> release{false};
  WorkerPool pool({.workers = 2, .open = true}, [&](size_t worker, size_t item) {
    auto in = rec.Enter(worker, item);
    if (item < 2) {
      while (!release) std::this_thread::sleep_for(1ms);
    } else {
      std::this_thread::sleep_for(20ms);
    }
  });
  EXPECT_EQ(pool.Threads(), 2u);
  EXPECT_EQ(pool.Taken(), 0u);
  pool.Add();
  pool.Add();
  ASSERT_TRUE(rec.AwaitInFlight(2));
  EXPECT_EQ(pool.Taken(), 2u);
  pool.Add(50);  // both threads busy: all wait
  // Released once the stop was asked for; the items left would take half a second.
  std::jthread releaser([&] {
    std::this_thread::sleep_for(100ms);
    release = true;
  });
  pool.Stop();
  EXPECT_TRUE(release);
  EXPECT_EQ(rec.InFlight(), 0u);
  const size_t taken = pool.Taken();
  EXPECT_LT(taken, 52u);
  pool.Add(5);
  EXPECT_EQ(pool.Taken(), taken);
  EXPECT_EQ(rec.Runs(), RanOnce(taken, 64));
}

// Join closes an open pool: the items handed over are all taken and run before it returns, and
// no thread is left behind; the same for a pool that goes without a join or a stop.
TEST(WorkerPool, EveryThreadIsJoinedBeforeThePoolReturns) {
  const size_t before = LiveThreads();
  for (const bool join : {true, false}) {
    SCOPED_TRACE(join ? "joined" : "gone");
    Record rec(20);
    std::atomic<int> done{0};
    {
      WorkerPool pool({.workers = 4, .open = true}, [&](size_t worker, size_t item) {
        auto in = rec.Enter(worker, item);
        std::this_thread::sleep_for(5ms);
        ++done;
      });
      EXPECT_EQ(LiveThreads(), before + 4);
      pool.Add(20);
      if (join) {
        pool.Join();
        EXPECT_EQ(pool.Taken(), 20u);
        EXPECT_EQ(done, 20);
        EXPECT_EQ(LiveThreadsSettled(before), before);
      } else {
        ASSERT_TRUE(rec.AwaitInFlight(1));
      }
    }
    EXPECT_EQ(LiveThreadsSettled(before), before);
    EXPECT_EQ(rec.InFlight(), 0u);
    const auto runs = rec.Runs();
    EXPECT_EQ(done, std::count(runs.begin(), runs.end(), 1));
    if (join) {
      EXPECT_EQ(runs, RanOnce(20, 20));
    }
  }
}

// An exception that leaves an item is caught where its thread starts: that thread takes no
// more, the others take its share, and the pool joins as ever.
TEST(WorkerPool, AnExceptionEndsOnlyTheThreadItLeaves) {
  struct Case {
    const char* what;
    std::function<void(size_t)> item;
    size_t taken;
  };
  const Case cases[] = {
      {"a standard exception from one item",
       [](size_t i) {
         if (i == 2) throw std::runtime_error("item 2");
       },
       20},
      {"anything else from one item",
       [](size_t i) {
         if (i == 5) throw 5;
       },
       20},
      // Each of the three threads ends with its first item.
      {"every item", [](size_t) { throw std::bad_alloc(); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record rec(20);
    WorkerPool pool({.workers = 3, .bound = 20}, [&](size_t worker, size_t item) {
      auto in = rec.Enter(worker, item);
      // Every thread holds an item before any throws.
      if (item < 3) {
        EXPECT_TRUE(rec.AwaitInFlight(3));
      }
      c.item(item);
    });
    pool.Join();
    EXPECT_EQ(pool.Taken(), c.taken);
    EXPECT_EQ(rec.Runs(), RanOnce(c.taken, 20));
  }
}

// Threads that cannot be had (an address space too small for their stacks) leave their share to
// those that started; with none, the pool is not made.
TEST(WorkerPool, ThreadsThatCannotStartLeaveTheirShareToTheOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a bounded address space";
#endif
  // The room beside what is in use (no stack of 8 MiB fits, or one), and what the child then
  // finds: 0 for a pool of one thread that took every item, 2 for a constructor that threw.
  for (const auto& [room, want] : {std::pair{0L, 2}, std::pair{12L << 20, 0}}) {
    SCOPED_TRACE(room);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The stacks of threads that earlier tests joined are kept for reuse, which no limit
      // stops: threads that hold them until the child ends leave the pool none.
      for (int i = 0; i < 8; ++i) {
        std::thread([] {
          for (;;) ::pause();
        }).detach();
      }
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t limit = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + (4 << 20) + room);
      const rlimit r{limit, limit};
      if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(3);
      std::atomic<size_t> ran{0};
      try {
        WorkerPool pool({.workers = 8, .bound = 100}, [&](size_t, size_t) { ++ran; });
        const size_t threads = pool.Threads();
        pool.Join();
        ::_exit(threads == 1 && ran == 100 && pool.Taken() == 100 ? 0 : 4);
      } catch (const std::system_error&) {
        ::_exit(ran == 0 ? 2 : 5);
      } catch (...) {
        ::_exit(6);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), want);
  }
}

}  // namespace
}  // namespace util
