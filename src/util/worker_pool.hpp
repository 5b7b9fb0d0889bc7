// A few threads that take numbered items in turn, for work that fans out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "util/context.hpp"

namespace util {

// Threads that take items in turn: 0, 1, 2, … up to the bound, each item by one thread, in that
// order; a thread that is free takes the next. Once the context is done, or the pool is stopped,
// no thread takes another: the items in flight run to their end and the rest stay untaken. An
// open pool's bound rises as items are handed over (Add) and its threads wait for them; a closed
// one's threads end once every item is taken.
//
// work(worker, item) runs on a pool thread; `worker` is that thread's number, below Threads(),
// for state of its own. The work reports its own results and failures: an exception that still
// leaves it is caught where the thread starts, and that thread takes no further item (the others
// take its share).
//
// A thread that cannot be started leaves its share to the others; when not one of those asked
// for can be, the constructor throws what starting it threw. Every thread is joined before the
// pool goes. Made, fed, joined and stopped from one thread.
class WorkerPool {
 public:
  using Work = std::function<void(size_t worker, size_t item)>;

  struct Options {
    // The threads at most; a closed pool starts no more than it has items.
    size_t workers = 1;
    // The items there are to begin with.
    size_t bound = 0;
    // Items may be added until the pool is joined or stopped.
    bool open = false;
    // Once done, no thread takes another item: a cancel (through a hook) or the deadline (the
    // wait's timeout) wakes the threads waiting in an open pool.
    Context ctx{};
  };

  WorkerPool(Options o, Work work);
  // Stops the pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads started.
  size_t Threads() const { return threads_.size(); }
  // The items taken so far.
  size_t Taken() const;

  // Hands n more items to an open pool.
  void Add(size_t n = 1);
  // Closes the pool to new items and waits until its threads took and ran the rest (or the
  // context ended the taking), then joins them.
  void Join();
  // No thread takes another item; joins the threads once they ran those they took.
  void Stop();

 private:
  void Run(size_t worker);
  void End(bool stop);

  const Work work_;
  const Context ctx_;
  mutable std::mutex mu_;
  std::condition_variable more_;
  size_t bound_;
  size_t taken_ = 0;
  bool open_;
  bool stopped_ = false;
  std::optional<Context::CancelHook> canceled_;  // an open pool's: wakes its waiting threads
  std::vector<std::jthread> threads_;            // last: started once the rest is there
};

}  // namespace util
