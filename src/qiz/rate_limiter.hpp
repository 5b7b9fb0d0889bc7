// Bandwidth limiting for uploads and downloads: a token bucket (one token per byte) and the
// limiter that the connection hooks of an exclusive client wait on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "util/context.hpp"
#include "util/error.hpp"

namespace qiz {

// The time source of a token bucket. Tests install one that moves time forward on "sleep", so
// nothing really waits.
class LimiterClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~LimiterClock() = default;
  virtual TimePoint Now() const = 0;
  // Waits until `until`, returning early when ctx is done. False when ctx ended the wait.
  virtual bool SleepUntil(TimePoint until, const util::Context& ctx) const = 0;
};

// The steady clock; sleeps in short slices so that a canceled context ends a wait promptly.
std::shared_ptr<const LimiterClock> SystemLimiterClock();

// A token bucket refilled at `rate` tokens per second up to `burst` tokens. A wait reserves its
// tokens at once (the level may go below zero) and sleeps until the level is back at zero, so
// concurrent callers are served in the order they asked and the long-run rate holds. Safe for
// concurrent use.
class TokenBucket {
 public:
  TokenBucket(double rate, int64_t burst, std::shared_ptr<const LimiterClock> clock);

  // Waits until n tokens are available and takes them. Fails at once, taking nothing, when n is
  // larger than the burst, when ctx is already done, or when ctx's deadline comes before the
  // tokens would; fails with ctx's error when ctx ends the wait (the tokens are given back).
  util::Status WaitN(const util::Context& ctx, int64_t n);

  double Rate() const { return rate_; }
  int64_t Burst() const { return burst_; }
  // The current level at the clock's now (negative while reserved tokens are still owed).
  double Tokens() const;

 private:
  void AdvanceLocked(LimiterClock::TimePoint now) const;

  const double rate_;
  const int64_t burst_;
  std::shared_ptr<const LimiterClock> clock_;
  mutable std::mutex mu_;
  mutable double tokens_ = 0;
  mutable LimiterClock::TimePoint last_;
};

// A bucket for rate bytes per second with a burst of rate/64 (4 MiB per 256 MiB/s), at least
// 4 MiB. It starts empty, so the first bytes already wait.
std::shared_ptr<TokenBucket> newTokenBucket(int64_t rate,
                                            std::shared_ptr<const LimiterClock> clock = nullptr);

inline constexpr int64_t kMinBurst = 4 * 1024 * 1024;

struct RateLimiter {
  int64_t Bandwidth = 0;  // bytes per second
  std::shared_ptr<TokenBucket> Limiter;

  // Paces n bytes: waits for n tokens and takes them. A count larger than the burst is taken in
  // burst-sized steps, so a big chunk is paced like many small ones. A rate of 0 or below, or an
  // ended context (by default the process's, which an interrupt cancels), lets the call return
  // at once.
  void LimitBandwidth(int64_t n) const;
  void LimitBandwidth(const util::Context& ctx, int64_t n) const;
};

// A limiter of bandwidth bytes per second over newTokenBucket(bandwidth).
std::shared_ptr<RateLimiter> NewRateLimiter(int64_t bandwidth,
                                            std::shared_ptr<const LimiterClock> clock = nullptr);

}  // namespace qiz
