// Cancellation: a deadline and a cancel flag, shared by a command and every request it sends.
//
// Every cause reaches every waiter by one road. A Cancel call cancels its context and, through
// the link each child keeps on its parent (made the first time something waits on the child),
// every context that descends from it; each cancel runs the hooks registered on that context,
// and a hook wakes its waiter. A signal (SIGINT/SIGTERM) is such a call: its handler only marks
// the root context and writes a byte to a pipe, and a watcher thread of that pipe calls Cancel
// on the root. The watcher starts the first time something waits on a context that descends from
// the root, so a command that never waits starts no thread. A deadline is no cancel: each wait
// takes the earliest deadline along its context's chain as its timeout. No wait looks at a flag
// on a timer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace util {

inline constexpr const char* kContextCanceled = "context canceled";
inline constexpr const char* kDeadlineExceeded = "context deadline exceeded";

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never canceled (unless by a call) and has no deadline.
  Context();

  // The process's root context: canceled by SIGINT/SIGTERM once InstallSignalHandlers ran.
  static Context Background();

  // A child that is done when the parent is, when Cancel is called on it, or at its deadline.
  Context WithCancel() const;
  Context WithTimeout(Clock::duration timeout) const;
  Context WithDeadline(Clock::time_point deadline) const;

  void Cancel() const;
  bool Done() const;
  // Empty while not done; else kContextCanceled or kDeadlineExceeded.
  std::string Err() const;
  // The earliest deadline along the chain, if any.
  std::optional<Clock::time_point> Deadline() const;

  // Waits on cv, with lock held as for cv.wait, until pred() holds or until (if any) has come:
  // true; or until the context is done first: false. A cancel of any cause wakes it through a
  // hook that notifies cv under lock's mutex; the deadline is the wait's own timeout.
  bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            const std::function<bool()>& pred,
            std::optional<Clock::time_point> until = std::nullopt) const;
  // Sleeps until `until` (true), unless the context is done first (false); one wait, no ticks.
  bool SleepUntil(Clock::time_point until) const;
  bool SleepFor(Clock::duration d) const { return SleepUntil(Clock::now() + d); }

  // Routes SIGINT and SIGTERM to the cancellation of Background(). Idempotent.
  static void InstallSignalHandlers();

  class CancelHook;
  class CancelEvent;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  static void CancelState(State& s);
  // Makes s reachable from the cancels of the contexts it descends from.
  static void Link(State& s);
  std::shared_ptr<State> state_;
};

// Runs a function when the context it was registered on is canceled (Cancel on it or on a
// context it descends from, a signal for the root and all below it), on the thread that cancels
// (the watcher's, for a signal), for as long as the hook lives; at most once. On a context
// canceled already the function runs at once, on the registering thread. A deadline runs no
// hook. A cancel runs the hooks one after another: a hook's function must not block, save on a
// lock that nobody holds while waiting for a cancel.
class Context::CancelHook {
 public:
  CancelHook(const Context& ctx, std::function<void()> fn);
  // Once it returned the function is not running, unless on this very thread, and never runs.
  ~CancelHook();
  CancelHook(const CancelHook&) = delete;
  CancelHook& operator=(const CancelHook&) = delete;

 private:
  friend class Context;
  void Run();

  std::function<void()> fn_;
  std::atomic<bool> ran_{false};
  std::shared_ptr<State> ctx_;  // the context it is registered on
  bool registered_ = false;
};

// A descriptor that becomes readable (and stays so) once the context is canceled, through a hook,
// for poll(2) beside what a wait waits for; the wait takes the context's deadline as its
// timeout. fd() is -1 when the system gives no descriptor.
class Context::CancelEvent {
 public:
  explicit CancelEvent(const Context& ctx);
  ~CancelEvent();
  CancelEvent(const CancelEvent&) = delete;
  CancelEvent& operator=(const CancelEvent&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::optional<CancelHook> hook_;  // made once fd_ is there, gone before it
};

}  // namespace util
