#include "qiz/rate_limiter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qiz::LimiterClock;

constexpr int64_t MiB = 1024 * 1024;

// Time moves only when somebody sleeps, so a test of many seconds of pacing runs at once.
class FakeClock final : public LimiterClock {
 public:
  TimePoint Now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  bool SleepUntil(TimePoint until, const util::Context& ctx) const override {
    if (ctx.Done() || interruptNext.exchange(false)) return false;
    std::lock_guard lock(mu_);
    ++sleeps_;
    if (until > now_) now_ = until;
    return true;
  }
  // Seconds since the clock was made.
  double Elapsed() const {
    std::lock_guard lock(mu_);
    return std::chrono::duration<double>(now_ - TimePoint{}).count();
  }
  int Sleeps() const {
    std::lock_guard lock(mu_);
    return sleeps_;
  }

  // Makes the next sleep end as a canceled context would end it, before any time passed.
  mutable std::atomic<bool> interruptNext{false};

 private:
  mutable std::mutex mu_;
  mutable TimePoint now_{};
  mutable int sleeps_ = 0;
};

TEST(TokenBucket, BurstIsRateOver64WithA4MiBFloor) {
  struct {
    int64_t rate;
    int64_t burst;
  } cases[] = {
      {1024 * 1024, 4 * MiB},  // 1024 KiB/s: the floor
      {256 * MiB, 4 * MiB},    // exactly at the floor
      {512 * MiB, 8 * MiB},
      {1024 * MiB, 16 * MiB},                       // 1 GiB/s
      {1024 * MiB + 63, 16 * MiB},                  // truncated
      {int64_t{1} << 62, (int64_t{1} << 62) / 64},  // no overflow on the way
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qiz::newTokenBucket(c.rate)->Burst(), c.burst) << c.rate;
  }
}

TEST(TokenBucket, StartsEmptyAndPacesAtItsRate) {
  auto clock = std::make_shared<FakeClock>();
  auto bucket = qiz::newTokenBucket(1024, clock);
  ASSERT_TRUE(bucket->WaitN(util::Context(), 1024).has_value());
  EXPECT_NEAR(clock->Elapsed(), 1.0, 1e-6);  // even the first bytes wait
  ASSERT_TRUE(bucket->WaitN(util::Context(), 512).has_value());
  EXPECT_NEAR(clock->Elapsed(), 1.5, 1e-6);
}

TEST(TokenBucket, RefusesMoreThanItsBurstAndDeadlinesItCannotMeet) {
  auto clock = std::make_shared<FakeClock>();
  auto bucket = qiz::newTokenBucket(1024, clock);
  auto tooBig = bucket->WaitN(util::Context(), 4 * MiB + 1);
  ASSERT_FALSE(tooBig.has_value());
  EXPECT_EQ(tooBig.error().message(), "rate: Wait(n=4194305) exceeds limiter's burst 4194304");

  // 1 MiB at 1 KiB/s would take 1024 s: a 1 s deadline fails at once and takes nothing.
  auto late = bucket->WaitN(util::Context().WithTimeout(1s), MiB);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().message(), "rate: Wait(n=1048576) would exceed context deadline");
  EXPECT_EQ(clock->Sleeps(), 0);
  EXPECT_NEAR(bucket->Tokens(), 0, 1e-9);
}

TEST(TokenBucket, ConcurrentWaitersShareTheRate) {
  auto clock = std::make_shared<FakeClock>();
  auto bucket = qiz::newTokenBucket(8 * MiB, clock);  // burst 4 MiB
  std::vector<std::jthread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 8; ++i) EXPECT_TRUE(bucket->WaitN(util::Context(), MiB).has_value());
    });
  }
  workers.clear();  // joins
  // 32 MiB at 8 MiB/s, whoever asked first.
  EXPECT_NEAR(clock->Elapsed(), 4.0, 1e-6);
}

TEST(RateLimiter, AChunkLargerThanTheBurstIsPacedToo) {
  auto clock = std::make_shared<FakeClock>();
  auto limiter = qiz::NewRateLimiter(1024 * 1024, clock);  // 1 MiB/s, burst 4 MiB
  EXPECT_EQ(limiter->Bandwidth, 1024 * 1024);
  // A single 10 MiB write used to pass unlimited because the bucket refused it whole.
  limiter->LimitBandwidth(10 * MiB);
  EXPECT_NEAR(clock->Elapsed(), 10.0, 1e-6);
  EXPECT_EQ(clock->Sleeps(), 3);  // 4 + 4 + 2 MiB
  limiter->LimitBandwidth(MiB);
  EXPECT_NEAR(clock->Elapsed(), 11.0, 1e-6);
}

TEST(RateLimiter, AnEndedContextEndsTheWaitAndGivesTheTokensBack) {
  auto clock = std::make_shared<FakeClock>();
  auto limiter = qiz::NewRateLimiter(1024, clock);
  util::Context canceled = util::Context().WithCancel();
  canceled.Cancel();
  limiter->LimitBandwidth(canceled, 4096);
  EXPECT_EQ(clock->Sleeps(), 0);
  auto err = limiter->Limiter->WaitN(canceled, 10);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().message(), "context canceled");

  // A wait given up while sleeping returns its reservation.
  clock->interruptNext = true;
  EXPECT_FALSE(limiter->Limiter->WaitN(util::Context(), 1024).has_value());
  EXPECT_NEAR(limiter->Limiter->Tokens(), 0, 1e-9);

  // Nothing was charged: the next caller waits as if the others never asked.
  limiter->LimitBandwidth(1024);
  EXPECT_NEAR(clock->Elapsed(), 1.0, 1e-6);
}

TEST(RateLimiter, CancelInterruptsARealWait) {
  // 1 KiB at 1 byte per second would take 17 minutes on the real clock.
  auto limiter = qiz::NewRateLimiter(1);
  util::Context ctx = util::Context().WithCancel();
  std::jthread canceler([ctx] {
    std::this_thread::sleep_for(50ms);
    ctx.Cancel();
  });
  limiter->LimitBandwidth(ctx, 1024);
  EXPECT_TRUE(ctx.Done());
  // The reservation was returned when the wait was given up.
  EXPECT_GT(limiter->Limiter->Tokens(), -1.0);
}

TEST(RateLimiter, ZeroRateDoesNotBlock) {
  auto clock = std::make_shared<FakeClock>();
  qiz::NewRateLimiter(0, clock)->LimitBandwidth(MiB);
  EXPECT_EQ(clock->Sleeps(), 0);
}

}  // namespace
