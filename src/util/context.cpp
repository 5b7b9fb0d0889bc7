#include "util/context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace util {

struct Context::State {
  std::shared_ptr<State> parent;
  std::atomic<bool> canceled{false};
  std::optional<Clock::time_point> deadline;
  const std::atomic<bool>* external = nullptr;  // the signal flag of the root context

  // The hooks Cancel runs; mu guards them, and canceled is set under it.
  std::mutex mu;
  std::vector<CancelHook*> hooks;
  const CancelHook* running = nullptr;  // taken off hooks, its function running on runner
  std::thread::id runner;
  std::condition_variable ran;  // running went back to null
};

namespace {
std::atomic<bool> g_signaled{false};
std::atomic<int> g_signal_count{0};
// The self-pipe behind InterruptFd: the handler writes one byte, which nobody reads.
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

}  // namespace

Context::Context() : state_(std::make_shared<State>()) {}

Context Context::Background() {
  static std::shared_ptr<State> root = [] {
    auto s = std::make_shared<State>();
    s->external = &g_signaled;
    return s;
  }();
  return Context(root);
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

void Context::Cancel() const {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.canceled.exchange(true)) return;
  // One at a time, the lock let go meanwhile: a hook removed while it runs waits for it.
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

Context::CancelHook::CancelHook(const Context& ctx, std::function<void()> fn)
    : fn_(std::move(fn)), ctx_(ctx.state_) {
  bool canceled = false;
  for (State* s = ctx_.get(); s != nullptr && !canceled; s = s->parent.get()) {
    std::lock_guard lock(s->mu);
    canceled = s->canceled.load();
    if (!canceled) {
      s->hooks.push_back(this);
      states_.push_back(s);
    }
  }
  if (canceled) Run();
}

Context::CancelHook::~CancelHook() {
  for (State* s : states_) {
    std::unique_lock lock(s->mu);
    if (auto it = std::find(s->hooks.begin(), s->hooks.end(), this); it != s->hooks.end()) {
      s->hooks.erase(it);
      continue;
    }
    // A Cancel took it: it may be running right now.
    s->ran.wait(lock,
                [&] { return s->running != this || s->runner == std::this_thread::get_id(); });
  }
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
}

int Context::SignalCount() { return g_signal_count.load(); }

int Context::InterruptFd() { return g_wake[0]; }

}  // namespace util
