#include "util/context.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <thread>

namespace util {

struct Context::State {
  std::shared_ptr<State> parent;
  std::atomic<bool> canceled{false};
  std::optional<Clock::time_point> deadline;
  const std::atomic<bool>* external = nullptr;  // the signal flag of the root context

  // The hooks a cancel runs; mu guards them, and canceled is set under it.
  std::mutex mu;
  std::vector<CancelHook*> hooks;
  const CancelHook* running = nullptr;  // taken off hooks, its function running on runner
  std::thread::id runner;
  std::condition_variable ran;  // running went back to null

  // The hook on the parent that cancels this context, made once something waits on it; declared
  // after parent, so it goes first.
  std::once_flag linkOnce;
  std::unique_ptr<CancelHook> link;
};

namespace {
std::atomic<bool> g_signaled{false};
std::atomic<int> g_signal_count{0};
// The self-pipe between the handler and the watcher: a signal writes a byte.
int g_wake[2] = {-1, -1};

// The first interrupt cancels the running command, which ends promptly on its own; if it has not
// ended after a few seconds the alarm's default action ends the process. A second interrupt ends
// it at once.
extern "C" void OnSignal(int) {
  if (g_signal_count.fetch_add(1) > 0) _exit(130);
  g_signaled.store(true);
  if (g_wake[1] >= 0) {
    const int saved = errno;
    (void)!::write(g_wake[1], "!", 1);
    errno = saved;
  }
  alarm(3);
}

// The watcher of the self-pipe: the thread that turns a signal into a Cancel of the root. It
// starts once the handlers are installed and something waits on the root or below it. It is a
// thread the run abandons at its end, blocked in its wait, so it is detached from the start; its
// work, once a signal came, is the one cancel. The watcher and the root context are never
// destroyed, so that a signal at the very end of the process finds both.
class Watcher {
 public:
  static Watcher& Get() {
    static Watcher* w = new Watcher;
    return *w;
  }
  // The handlers are in place: the watcher may start.
  void Installed() { Want(true, false); }
  // Something waits on the root: the watcher must run, once the handlers are in place.
  void Needed() {
    if (!started_.load(std::memory_order_acquire) || forked_.load()) Want(false, true);
  }

 private:
  Watcher() {
    // A child of fork has none of its parent's threads: it starts a watcher of its own.
    pthread_atfork(nullptr, nullptr, [] { Get().forked_.store(true); });
  }

  void Want(bool installed, bool needed) {
    std::lock_guard lock(mu_);
    if (forked_.exchange(false)) started_.store(false);
    installed_ |= installed;
    needed_ |= needed;
    if (!installed_ || !needed_ || started_.load() || g_wake[0] < 0) return;
    started_.store(true, std::memory_order_release);
    // The signals go to the threads that may be blocked in a call they interrupt, never here.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    try {
      std::thread(&Watcher::Run).detach();
    } catch (const std::exception&) {
      // No thread (or no room for one): the root context still reads as canceled at once, and
      // the handler's alarm ends a command that no waiter notices.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  static void Run() {
    for (;;) {
      pollfd p{g_wake[0], POLLIN, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
      char byte = 0;
      if (::read(g_wake[0], &byte, 1) != 1) continue;
      Context::Background().Cancel();
      return;
    }
  }

  std::mutex mu_;
  bool installed_ = false, needed_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> forked_{false};
};

}  // namespace

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::Background() {
  static const auto* root = [] {
    auto s = std::make_shared<State>();
    s->external = &g_signaled;
    return new std::shared_ptr<State>(std::move(s));  // never destroyed: see the watcher
  }();
  return Context(*root);
}

Context Context::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  return Context(s);
}

Context Context::WithTimeout(Clock::duration timeout) const {
  return WithDeadline(Clock::now() + timeout);
}

Context Context::WithDeadline(Clock::time_point deadline) const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  s->deadline = deadline;
  return Context(s);
}

void Context::Cancel() const { CancelState(*state_); }

void Context::CancelState(State& s) {
  std::unique_lock lock(s.mu);
  if (s.canceled.exchange(true)) return;
  // One at a time, the lock let go meanwhile: a hook removed while it runs waits for it. The
  // links of the children are hooks too, so the cancel goes on down from here.
  while (!s.hooks.empty()) {
    CancelHook* hook = s.hooks.back();
    s.hooks.pop_back();
    s.running = hook;
    s.runner = std::this_thread::get_id();
    lock.unlock();
    hook->Run();
    lock.lock();
    s.running = nullptr;
    s.ran.notify_all();
  }
}

void Context::Link(State& s) {
  if (s.parent == nullptr) {
    if (s.external != nullptr) Watcher::Get().Needed();
    return;
  }
  std::call_once(s.linkOnce, [&s] {
    // Made without s's lock: on a parent canceled already it cancels s at once.
    s.link = std::make_unique<CancelHook>(Context(s.parent), [&s] { CancelState(s); });
  });
}

Context::CancelHook::CancelHook(const Context& ctx, std::function<void()> fn)
    : fn_(std::move(fn)), ctx_(ctx.state_) {
  State& s = *ctx_;
  Link(s);
  {
    std::lock_guard lock(s.mu);
    if (!s.canceled.load()) {
      s.hooks.push_back(this);
      registered_ = true;
      return;
    }
  }
  Run();
}

Context::CancelHook::~CancelHook() {
  if (!registered_) return;
  State& s = *ctx_;
  std::unique_lock lock(s.mu);
  if (auto it = std::find(s.hooks.begin(), s.hooks.end(), this); it != s.hooks.end()) {
    s.hooks.erase(it);
    return;
  }
  // A cancel took it: it may be running right now.
  s.ran.wait(lock, [&] { return s.running != this || s.runner == std::this_thread::get_id(); });
}

void Context::CancelHook::Run() {
  if (!ran_.exchange(true)) fn_();
}

std::string Context::Err() const {
  auto now = Clock::now();
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->canceled.load() || (s->external != nullptr && s->external->load())) {
      return kContextCanceled;
    }
    if (s->deadline && now >= *s->deadline) return kDeadlineExceeded;
  }
  return {};
}

bool Context::Done() const { return !Err().empty(); }

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> best;
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->deadline && (!best || *s->deadline < *best)) best = s->deadline;
  }
  return best;
}

bool Context::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   const std::function<bool()>& pred,
                   std::optional<Clock::time_point> until) const {
  if (pred()) return true;
  // The hook notifies under the waiter's mutex, so that a cancel between a look at the context
  // and the wait is not lost; it is made and removed with that mutex let go (on a context
  // canceled already it runs at once, on this thread).
  std::mutex& mu = *lock.mutex();
  lock.unlock();
  std::optional<CancelHook> hook;
  hook.emplace(*this, [&mu, &cv] {
    { std::lock_guard held(mu); }
    cv.notify_all();
  });
  lock.lock();
  const std::optional<Clock::time_point> deadline = Deadline();
  std::optional<Clock::time_point> wake = until;
  if (deadline && (!wake || *deadline < *wake)) wake = deadline;
  bool ready = true;
  for (;;) {
    if (pred()) break;
    if (Done()) {
      ready = false;
      break;
    }
    if (until && Clock::now() >= *until) break;
    if (wake) {
      cv.wait_until(lock, *wake);
    } else {
      cv.wait(lock);
    }
  }
  lock.unlock();
  hook.reset();
  lock.lock();
  return ready;
}

bool Context::SleepUntil(Clock::time_point until) const {
  if (Done()) return false;
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lock(mu);
  return Wait(
      lock, cv, [] { return false; }, until);
}

Context::CancelEvent::CancelEvent(const Context& ctx)
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) return;
  hook_.emplace(ctx, [fd = fd_] {
    const uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
  });
}

Context::CancelEvent::~CancelEvent() {
  hook_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void Context::InstallSignalHandlers() {
  static bool installed = [] {
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return true;
  }();
  (void)installed;
  Watcher::Get().Installed();
}

}  // namespace util
