#include "cmd/config/terminal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace vokt::cmd::config {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the signal handler needs; written only while the signals are blocked.
struct termios g_saved;
int g_fd = -1;
int g_null_fd = -1;
volatile sig_atomic_t g_hidden = 0;  // the terminal is in no-echo mode
struct sigaction g_previous[kSignalCount];

int SignalIndex(int sig) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == sig) return i;
  }
  return -1;
}

// Runs in signal context: only async-signal-safe calls.
extern "C" void OnSignalWhileHidden(int sig, siginfo_t* info, void* uctx) {
  if (g_hidden) {
    tcsetattr(g_fd, TCSANOW, &g_saved);
    g_hidden = 0;
    // The stream reader retries a read that a signal interrupted; on an empty input instead of
    // the terminal that retry ends at once, so the command sees the end of its input, notices the
    // cancellation and ends, instead of waiting for a line the user no longer means to type.
    if (g_null_fd >= 0) dup2(g_null_fd, g_fd);
  }
  int i = SignalIndex(sig);
  if (i < 0) return;
  const struct sigaction& prev = g_previous[i];
  if ((prev.sa_flags & SA_SIGINFO) != 0) {
    if (prev.sa_sigaction != nullptr) prev.sa_sigaction(sig, info, uctx);
    return;
  }
  if (prev.sa_handler == SIG_IGN) return;
  if (prev.sa_handler == SIG_DFL) {
    // Nobody else handles it: let the default action happen, now that the terminal is sane.
    sigaction(sig, &prev, nullptr);
    raise(sig);
    return;
  }
  prev.sa_handler(sig);
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

bool AnswersFromTerminal(const cli::Io& io) {
  return &io.in == &cli::StandardIo().in && isatty(STDIN_FILENO) == 1;
}

NoEchoScope::NoEchoScope(int fd) {
  struct termios current;
  if (isatty(fd) != 1 || tcgetattr(fd, &current) != 0) return;

  sigset_t block = HandledSignals(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  g_saved = current;
  g_fd = fd;
  g_null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct sigaction sa {};
  sa.sa_sigaction = OnSignalWhileHidden;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);

  struct termios hidden = current;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  hidden.c_lflag |= ECHONL;
  // TCSANOW, not TCSAFLUSH: answers typed ahead are still waiting to be read and must not be lost.
  if (tcsetattr(fd, TCSANOW, &hidden) == 0) {
    g_hidden = 1;
    active_ = true;
  } else {
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    if (g_null_fd >= 0) close(g_null_fd);
    g_null_fd = -1;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

NoEchoScope::~NoEchoScope() {
  if (!active_) return;
  sigset_t block = HandledSignals(), old;
  pthread_sigmask(SIG_BLOCK, &block, &old);
  if (g_hidden) {
    tcsetattr(g_fd, TCSANOW, &g_saved);
    g_hidden = 0;
  }
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  if (g_null_fd >= 0) close(g_null_fd);
  g_null_fd = -1;
  g_fd = -1;
  // A signal that arrived while blocked is delivered here, to the handler it always had.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace vokt::cmd::config
