// Starts a program for the test runner (tests/support/process.cpp) as a child of the runner's
// own process, forked from this small one. A child forked from a test process holds a copy of
// that process's pages until it runs the program, and the kernel counts that copy into the
// child's peak resident size; forked from here, the program's peak is its own.
//   vokt_test_spawn <fd> <program> [args...]
// The program runs with this process's environment, descriptors and limits, as a sibling of it
// (CLONE_PARENT); its pid goes to descriptor fd as a pid_t, and this process ends with 0. A
// program that cannot be started ends with 127, as a shell's would.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 126;
  const int fd = std::atoi(argv[1]);
  // The program does not inherit the descriptor: it closes as the program starts.
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return 126;
  const long pid = syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid < 0) return 126;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  const auto child = static_cast<pid_t>(pid);
  return write(fd, &child, sizeof child) == static_cast<ssize_t>(sizeof child) ? 0 : 126;
}
