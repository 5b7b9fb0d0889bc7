#include "qiz/rate_limiter.hpp"

#include <algorithm>

namespace qiz {
namespace {

class SteadyClock final : public LimiterClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }

  // One wait, which a cancel of the context (an interrupt among them) ends at once.
  bool SleepUntil(TimePoint until, const util::Context& ctx) const override {
    return ctx.SleepUntil(until);
  }
};

util::Error ContextError(const util::Context& ctx) {
  std::string err = ctx.Err();
  return util::Error(err.empty() ? std::string(util::kContextCanceled) : err);
}

}  // namespace

std::shared_ptr<const LimiterClock> SystemLimiterClock() {
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

TokenBucket::TokenBucket(double rate, int64_t burst, std::shared_ptr<const LimiterClock> clock)
    : rate_(rate), burst_(burst), clock_(clock ? std::move(clock) : SystemLimiterClock()) {
  last_ = clock_->Now();
}

void TokenBucket::AdvanceLocked(LimiterClock::TimePoint now) const {
  if (now <= last_) return;
  double elapsed = std::chrono::duration<double>(now - last_).count();
  tokens_ = std::min(static_cast<double>(burst_), tokens_ + elapsed * rate_);
  last_ = now;
}

double TokenBucket::Tokens() const {
  std::lock_guard lock(mu_);
  AdvanceLocked(clock_->Now());
  return tokens_;
}

util::Status TokenBucket::WaitN(const util::Context& ctx, int64_t n) {
  if (n <= 0 || rate_ <= 0) return {};
  if (n > burst_) return util::Failf("rate: Wait(n={}) exceeds limiter's burst {}", n, burst_);
  if (ctx.Done()) return std::unexpected(ContextError(ctx));

  LimiterClock::TimePoint until;
  std::chrono::duration<double> wait{0};
  {
    std::lock_guard lock(mu_);
    auto now = clock_->Now();
    AdvanceLocked(now);
    double after = tokens_ - static_cast<double>(n);
    if (after < 0) wait = std::chrono::duration<double>(-after / rate_);
    if (auto deadline = ctx.Deadline()) {
      if (std::chrono::steady_clock::now() + wait > *deadline) {
        return util::Failf("rate: Wait(n={}) would exceed context deadline", n);
      }
    }
    tokens_ = after;
    until = now + std::chrono::duration_cast<LimiterClock::TimePoint::duration>(wait);
  }
  if (wait.count() <= 0) return {};
  if (clock_->SleepUntil(until, ctx)) return {};

  // The wait was given up: return the tokens so later callers are not charged for them.
  {
    std::lock_guard lock(mu_);
    AdvanceLocked(clock_->Now());
    tokens_ = std::min(static_cast<double>(burst_), tokens_ + static_cast<double>(n));
  }
  return std::unexpected(ContextError(ctx));
}

std::shared_ptr<TokenBucket> newTokenBucket(int64_t rate,
                                            std::shared_ptr<const LimiterClock> clock) {
  // rate * 4 MiB / 256 MiB, truncated, is rate / 64; computed this way it cannot overflow.
  int64_t burst = std::max(rate / 64, kMinBurst);
  // The bucket starts empty: the first bytes already wait.
  return std::make_shared<TokenBucket>(static_cast<double>(rate), burst, std::move(clock));
}

void RateLimiter::LimitBandwidth(int64_t n) const {
  LimitBandwidth(util::Context::Background(), n);
}

void RateLimiter::LimitBandwidth(const util::Context& ctx, int64_t n) const {
  if (!Limiter) return;
  // A chunk larger than the burst cannot be waited for in one piece; pacing it in burst-sized
  // steps keeps it from passing unlimited.
  const int64_t burst = Limiter->Burst();
  while (n > 0) {
    int64_t step = std::min(n, burst);
    if (!Limiter->WaitN(ctx, step)) return;
    n -= step;
  }
}

std::shared_ptr<RateLimiter> NewRateLimiter(int64_t bandwidth,
                                            std::shared_ptr<const LimiterClock> clock) {
  auto limiter = std::make_shared<RateLimiter>();
  limiter->Bandwidth = bandwidth;
  limiter->Limiter = newTokenBucket(bandwidth, std::move(clock));
  return limiter;
}

}  // namespace qiz
