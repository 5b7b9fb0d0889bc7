// Cancellation: a deadline and a cancel flag, shared by a command and every request it sends.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace util {

inline constexpr const char* kContextCanceled = "context canceled";
inline constexpr const char* kDeadlineExceeded = "context deadline exceeded";

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never canceled and has no deadline.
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

  // Routes SIGINT and SIGTERM to the cancellation of Background(). Idempotent.
  static void InstallSignalHandlers();
  // How many interrupt/terminate signals arrived (for commands that end on a signal).
  static int SignalCount();
  // A descriptor that becomes readable (and stays so) once an interrupt/terminate signal
  // arrived, for poll(2) beside what a task waits for; -1 before InstallSignalHandlers.
  static int InterruptFd();

  class CancelHook;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

// Runs a function when the context it was registered on is canceled by a call (Cancel on it or on
// a context it descends from), on the thread that calls Cancel, for as long as the hook lives;
// at most once. On a context canceled already the function runs at once, on the registering
// thread. A signal runs no hook (its handler only marks the root context and makes InterruptFd
// readable), and neither does a deadline. Cancel runs the hooks one after another: a hook's
// function must not block.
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
  std::shared_ptr<State> ctx_;  // keeps the states below alive
  std::vector<State*> states_;  // the contexts along the chain it is registered on
};

}  // namespace util
