#include "support/user_home.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kMount = "/usr/bin/mount";

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProc(const char* path, const std::string& text, std::string& error) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    // Kernels without the setgroups switch need none.
    if (errno == ENOENT && std::strcmp(path, "/proc/self/setgroups") == 0) return true;
    error = Errno(path);
    return false;
  }
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!ok) error = Errno(path);
  ::close(fd);
  return ok;
}

// Makes the calling (single-threaded) process the root of a new user namespace, mapped to the
// real user, with a mount namespace of its own in which `passwd` lies over /etc/passwd.
// Returns what failed, or an empty text.
std::string Enter(const fs::path& passwd) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Errno("unshare");
  std::string error;
  if (!WriteProc("/proc/self/setgroups", "deny", error) ||
      !WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", error) ||
      !WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", error)) {
    return error;
  }
  // Nothing mounted here may reach the namespace the test runs in.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Errno("making mounts private");
  }
  if (::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
    return Errno("mounting the passwd file");
  }
  return {};
}

// Runs `body` in a forked child after Enter; the first byte of the answer tells whether the
// namespace was entered ('+') or not ('-', followed by the reason).
std::string Fork(const fs::path& passwd, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "-" + Errno("pipe");
  pid_t pid = ::fork();
  if (pid < 0) return "-" + Errno("fork");
  if (pid == 0) {
    ::close(fds[0]);
    std::string error = Enter(passwd);
    std::string answer = error.empty() ? "+" + body() : "-" + error;
    size_t done = 0;
    while (done < answer.size()) {
      ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (answer.empty()) return "-the child ended without an answer";
  return answer;
}

}  // namespace

PasswdHome::PasswdHome(const fs::path& scratch, const fs::path& home)
    : passwd_(scratch / "passwd") {
  fs::create_directories(scratch);
  std::ofstream(passwd_) << "sandbox:x:0:0:sandbox:" << home.string() << ":/bin/sh\n";
  for (const char* tool : {kUnshare, kMount}) {
    if (::access(tool, X_OK) != 0) {
      unavailable_ = std::string(tool) + " missing";
      return;
    }
  }
  std::string probe = Fork(passwd_, [] { return std::string(); });
  if (probe.rfind('-', 0) == 0) unavailable_ = "no user namespace: " + probe.substr(1);
}

std::string PasswdHome::RunInChild(const std::function<std::string()>& body) const {
  std::string answer = Fork(passwd_, [&] {
    ::unsetenv("HOME");
    return body();
  });
  if (answer.rfind('+', 0) == 0) return answer.substr(1);
  return "the namespace could not be entered: " + answer.substr(1);
}

RunResult PasswdHome::Run(const std::string& program, const RunOptions& opts,
                          const std::map<std::string, std::string>& env) const {
  RunOptions o = opts;
  o.args = {"--user",
            "--map-root-user",
            "--mount",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            std::string(kMount) + " --bind \"$0\" /etc/passwd && exec \"$@\"",
            passwd_.string(),
            program};
  o.args.insert(o.args.end(), opts.args.begin(), opts.args.end());
  return RunProgram(kUnshare, o, env);
}

}  // namespace testsupport
