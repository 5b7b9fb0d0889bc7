#include "util/context.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace util {

struct Context::State {
  std::shared_ptr<State> parent;
  std::atomic<bool> canceled{false};
  std::optional<Clock::time_point> deadline;
  const std::atomic<bool>* external = nullptr;  // the signal flag of the root context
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

void Context::Cancel() const { state_->canceled.store(true); }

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
