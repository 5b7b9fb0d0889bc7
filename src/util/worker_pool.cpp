/*
 * Hands out item numbers from one counter: a thread waits in Run until taken_ is below bound_,
 * takes the next number under mu_ and runs the work with the lock released. Add raises the bound;
 * End closes the pool, wakes the waiters and joins them.
 */
#include "util/worker_pool.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace util {

WorkerPool::WorkerPool(Options o, Work work)
    : work_(std::move(work)), ctx_(std::move(o.ctx)), bound_(o.bound), open_(o.open) {
  const size_t wanted = open_ ? o.workers : std::min(o.workers, o.bound);
  if (open_) {
    // Passing through the lock keeps the wake-up from falling between a waiter's check of its
    // condition and its sleep.
    canceled_.emplace(ctx_, [this] {
      { std::lock_guard lock(mu_); }
      more_.notify_all();
    });
  }
  threads_.reserve(wanted);
  for (size_t w = 0; w < wanted; ++w) {
    try {
      threads_.emplace_back([this, w] { Run(w); });
    } catch (const std::exception&) {
      // No room for another thread's stack: those started take its share.
      if (threads_.empty()) throw;
      break;
    }
  }
}

WorkerPool::~WorkerPool() { Stop(); }

size_t WorkerPool::Taken() const {
  std::lock_guard lock(mu_);
  return taken_;
}

void WorkerPool::Add(size_t n) {
  {
    std::lock_guard lock(mu_);
    if (!open_ || stopped_) return;
    bound_ += n;
  }
  if (n == 1) {
    more_.notify_one();
  } else {
    more_.notify_all();
  }
}

void WorkerPool::Join() { End(false); }

void WorkerPool::Stop() { End(true); }

void WorkerPool::End(bool stop) {
  {
    std::lock_guard lock(mu_);
    open_ = false;
    if (stop) stopped_ = true;
  }
  more_.notify_all();
  // Destroying a jthread joins it, so this waits for work in flight.
  threads_.clear();
}

void WorkerPool::Run(size_t worker) {
  const auto deadline = ctx_.Deadline();
  try {
    for (;;) {
      size_t item = 0;
      {
        std::unique_lock lock(mu_);
        const auto ready = [&] { return stopped_ || taken_ < bound_ || !open_ || ctx_.Done(); };
        if (deadline) {
          more_.wait_until(lock, *deadline, ready);
        } else {
          more_.wait(lock, ready);
        }
        // A wait that timed out with nothing to take ends here too. After Join with bound 5 and 3
        // taken, items 3 and 4 still go out first.
        if (stopped_ || taken_ >= bound_ || ctx_.Done()) return;
        item = taken_++;
      }
      work_(worker, item);
    }
  } catch (...) {
    // The work had its failure to report itself; this thread takes no more.
  }
}

}  // namespace util
