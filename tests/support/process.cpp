/*
 * Starts programs as child processes with a chosen environment, working directory, limits and
 * standard input, and collects their output, status and peak memory. Sandbox prepares the settings
 * file and environment and hands over to RunProgram, which starts the program through a helper
 * binary, serves its pipes in one poll loop until both outputs close or the deadline passes, and
 * then reaps it. Finished runs go into a mutex-guarded list that a gtest listener prints when an
 * expectation fails and clears between tests. Other functions find a running child through /proc,
 * read a terminal and interrupt a run partway.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/fake_server.hpp"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The runs of the current test that no failure has shown yet. A failed expectation prints them
// with their status and standard error, so what the program said (a sanitizer's report above
// all) reaches the log whatever the expectation compared.
struct FinishedRun {
  std::string command;
  RunResult result;
};
// Runs may finish on another thread, as RunAndInterrupt's do under std::async, so g_runs is
// touched only with this held.
std::mutex g_runsMu;
std::vector<FinishedRun> g_runs;

void Remember(const std::string& argv0, const RunOptions& opts, const RunResult& r) {
  std::string command = argv0;
  for (const auto& a : opts.args) command += " '" + a + "'";
  std::lock_guard lock(g_runsMu);
  g_runs.push_back({std::move(command), r});
}

// The end of a text, at most `limit` bytes of it.
std::string Tail(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // With a limit of 65536, a text of 70000 bytes starts with "[... 4464 bytes before]".
  return "[... " + std::to_string(text.size() - limit) + " bytes before]\n" +
         text.substr(text.size() - limit);
}

// Clearing at the start as well as the end of a test also drops runs made between tests, such as
// those of a suite's set-up.
class RunReporter : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Forget(); }
  void OnTestEnd(const ::testing::TestInfo&) override { Forget(); }
  void OnTestPartResult(const ::testing::TestPartResult& part) override {
    if (!part.failed()) return;
    std::vector<FinishedRun> runs;
    {
      std::lock_guard lock(g_runsMu);
      // The swap empties the shared list, so a second failure in the same test prints only the
      // runs finished since the first, and the printing itself happens without the lock.
      runs.swap(g_runs);
    }
    std::ostringstream s;
    for (const auto& run : runs) {
      s << "--- program run: " << run.command << "\n"
        << "    status " << run.result.status << (run.result.timed_out ? " (timed out)" : "")
        << "\n";
      if (run.result.err.empty()) {
        s << "    standard error: empty\n";
      } else {
        s << "    standard error:\n" << Tail(run.result.err, 64 * 1024);
        if (run.result.err.back() != '\n') s << "\n";
      }
    }
    if (!runs.empty()) {
      std::fputs(s.str().c_str(), stdout);
      std::fflush(stdout);
    }
  }
  static void Forget() {
    std::lock_guard lock(g_runsMu);
    g_runs.clear();
  }
};

// Installed with the first use of the runner, beside the default printer, which reports the
// failure itself first.
[[maybe_unused]] const bool g_reporterInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RunReporter);
  // The value means nothing; the initializer runs for its side effect. gtest's listener list owns
  // the appended object and deletes it.
  return true;
}();

}  // namespace

// Blocks until the program has ended or been killed at the deadline. Failures before the launcher
// runs show as its exit status: 125 for a limit, 126 for the working directory, 127 for the
// execve. Only a failed pipe2 throws.
RunResult RunProgram(const std::string& argv0, const RunOptions& opts,
                     const std::map<std::string, std::string>& base_env) {
  std::map<std::string, std::string> env = base_env;
  for (const auto& [k, v] : opts.env) {
    // An empty value means removal, so a variable can't be passed on as set but empty.
    if (v.empty()) {
      env.erase(k);
    } else {
      env[k] = v;
    }
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers are taken only once env_strings is complete: a further push_back could move the
  // strings and leave them dangling.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // A working directory too deep to be named in one call is entered a name at a time.
  std::vector<std::string> chdirSteps;
  if (!opts.cwd.empty()) {
    const std::string dir = opts.cwd.string();
    // PATH_MAX counts the terminating null, so a path of exactly that length is already too long
    // for one chdir.
    if (dir.size() < PATH_MAX) {
      chdirSteps.push_back(dir);
    } else {
      // "/a/b" becomes the steps "/", "a", "b"; a relative path starts from ".".
      chdirSteps.emplace_back(dir.starts_with('/') ? "/" : ".");
      for (const auto& part : opts.cwd.relative_path()) {
        if (!part.empty()) chdirSteps.push_back(part.string());
      }
    }
  }

  int in_pipe[2], out_pipe[2], err_pipe[2], pid_pipe[2];
  // Close-on-exec keeps the program, and any other child started meanwhile, from inheriting stray
  // pipe ends. A write end left open elsewhere would keep the loop below from seeing end of file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(pid_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The program is started by the small launcher (tests/spawn), which tells its pid: forked from
  // this process, the program's peak resident size would count this process's pages too.
  std::vector<std::string> args{VOKT_TEST_SPAWN, std::to_string(pid_pipe[1]), argv0};
  // The launcher's command line is its own path, the number of the descriptor to write the pid to,
  // the program, then the program's arguments.
  args.insert(args.end(), opts.args.begin(), opts.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The argument, environment and directory lists are complete before the fork, so the child
  // needn't allocate: a lock another thread held at that moment would stay locked in the child.
  const pid_t launcher = fork();
  if (launcher == 0) {
    // The launcher needs this one descriptor after the execve, so its close-on-exec flag is
    // cleared. The copies dup2 makes below come without the flag.
    fcntl(pid_pipe[1], F_SETFD, 0);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (const std::string& step : chdirSteps) {
      if (chdir(step.c_str()) != 0) _exit(126);
    }
    for (const auto& [resource, value] : opts.limits) {
      const auto r = static_cast<__rlimit_resource_t>(resource);
      rlimit limit{};
      // The hard limit is read first and passed back unchanged, so that only the soft one moves.
      // Limits survive fork and exec, which is how they get from here to the program.
      getrlimit(r, &limit);
      limit.rlim_cur = value;
      if (setrlimit(r, &limit) != 0) _exit(125);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its copies of the child's ends, or the reads below would never reach
  // end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(pid_pipe[1]);
  // The program runs as a child of this process; the launcher ends at once. Without a pid, the
  // launcher itself failed, and its status is the run's.
  pid_t pid = launcher;
  pid_t started = -1;
  ssize_t got = -1;
  do {
    // Blocks until the launcher has written the pid, or returns 0 once every write end is closed
    // without one.
    got = read(pid_pipe[0], &started, sizeof started);
  } while (got < 0 && errno == EINTR);
  close(pid_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof started)) {
    while (waitpid(launcher, nullptr, 0) < 0 && errno == EINTR) {
    }
    // From here on, kill and wait4 act on the program instead of the launcher.
    pid = started;
  }
  // This holds for the whole test process and stays set. Writing to a program that has closed its
  // standard input then fails with EPIPE, which the loop handles, instead of ending the tests.
  signal(SIGPIPE, SIG_IGN);

  RunResult r;
  size_t written = 0;
  int in_fd = in_pipe[1];
  // Standard input held open once its text is written, closed when the program has ended.
  int held_fd = -1;
  // With no text to write, closing at once gives the program end of file; a held input stays open
  // but is never polled.
  if (opts.stdin_text.empty()) {
    if (opts.hold_stdin) {
      held_fd = in_fd;
    } else {
      close(in_fd);
    }
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + opts.timeout;
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  // The loop waits for both outputs to close, not for the program to exit, so a descendant that
  // keeps one open prolongs the run up to the deadline.
  while (out_fd >= 0 || err_fd >= 0) {
    std::vector<pollfd> fds;
    if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
    if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A program still running here ends with status 137, 128 plus SIGKILL's 9, and the output
      // read so far is kept.
      r.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // On a timeout poll returns 0 with no revents set, so the pass below does nothing and the
    // deadline check ends the run.
    int n = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_fd) {
        ssize_t w =
            write(in_fd, opts.stdin_text.data() + written, opts.stdin_text.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A failed write ends the feeding without failing the run. The input is held only if the
        // last write succeeded.
        if (w < 0 || written == opts.stdin_text.size()) {
          if (opts.hold_stdin && w >= 0) {
            held_fd = in_fd;
          } else {
            close(in_fd);
          }
          in_fd = -1;
        }
        continue;
      }
      char buf[8192];
      ssize_t got = read(p.fd, buf, sizeof buf);
      std::string& sink = p.fd == out_fd ? r.out : r.err;
      // A read of 0 is end of file; an error is treated the same way. The -1 set below takes the
      // descriptor out of the next poll.
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else {
        close(p.fd);
        (p.fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  // Must come before wait4: a program that has closed its outputs but still reads standard input
  // ends only once it sees end of file.
  if (held_fd >= 0) close(held_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int wstatus = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child, where getrusage would add up all the children reaped
  // so far.
  wait4(pid, &wstatus, 0, &usage);
  r.peak_rss_kb = usage.ru_maxrss;
  // An exit with 3 gives 3; death by SIGINT, signal 2, gives 130.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  Remember(argv0, opts, r);
  return r;
}

// The initializer calls root(), so dirs_ must stay declared before settings_ in the class.
Sandbox::Sandbox() : settings_(root() / "settings.yaml") {
  PointEverythingAt("127.0.0.1:" + std::to_string(ClosedPort()));
}

void Sandbox::SetSettings(const std::string& yaml) { WriteFile(settings_, yaml); }

// Writes the whole settings file anew, so a SetSettings or SetReleaseStore made earlier is lost;
// call those afterwards.
void Sandbox::PointEverythingAt(const std::string& endpoint) {
  static const char* kRegions[] = {
      "cn-beijing", "cn-guangzhou", "cn-suzhou",  "cn-baoding", "cn-wuhan",  "cn-yangquan",
      "cn-bj",      "cn-gz",        "cn-su",      "cn-bd",      "cn-fwh",    "cn-yq",
      "cn-bjtest",  "cn-bjtest1",   "cn-bjtest2", "cn-bjtest3", "cn-bjtest4"};
  std::ostringstream s;
  s << "regionEndpoints:\n";
  for (const char* r : kRegions) s << "  " << r << ": \"" << endpoint << "\"\n";
  // Regions take the bare host and port, while the keys below take a full URL.
  const std::string url = "http://" + endpoint;
  for (const char* key : {"platformGlobalEndpoint", "platformBeijingEndpoint", "identityEndpoint",
                          "kvqDefaultEndpoint", "shareLinkEndpoint", "consoleBaseUrl", "docsUrl"}) {
    s << key << ": \"" << url << "\"\n";
  }
  // The release store stays at a closed port: the background release check of every command
  // must not reach the fakes of the platform. Tests of the store set it themselves.
  s << "releaseStoreBase: \"http://127.0.0.1:" << ClosedPort() << "/cli/release\"\n";
  s << "codeUploadKey: \"000102030405060708090a0b0c0d0e0f\"\n";
  SetSettings(s.str());
}

void Sandbox::SetReleaseStore(const std::string& base) {
  std::string settings = ReadFile(settings_);
  const auto at = settings.find("releaseStoreBase:");
  // Removes the old line together with its newline, so the key stands in the file once and the
  // other endpoints stay as they were.
  if (at != std::string::npos) settings.erase(at, settings.find('\n', at) + 1 - at);
  SetSettings(settings + "releaseStoreBase: \"" + base + "\"\n");
}

// Relative paths count from the sandbox's working directory, not from that of the test process.
fs::path Sandbox::Resolve(const fs::path& p) const { return p.is_absolute() ? p : work() / p; }

void Sandbox::WriteFile(const fs::path& p, const std::string& text) const {
  fs::path full = Resolve(p);
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << text;
}

// A missing file reads as an empty string, so a test can't tell it from an empty one.
std::string Sandbox::ReadFile(const fs::path& p) const {
  std::ifstream in(Resolve(p), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Sandbox::WriteDefaultProfile(const std::string& region, const std::string& ak,
                                  const std::string& sk) const {
  WriteFile(home() / ".vokt" / "config", "region: " + region + "\ncredentials:\n    accesskey: " +
                                             ak + "\n    secretkey: " + sk + "\n");
}

RunResult Sandbox::Run(std::vector<std::string> args, const std::string& stdin_text) const {
  RunOptions o;
  o.args = std::move(args);
  o.stdin_text = stdin_text;
  return Run(o);
}

// The program sees these variables and, when set, ASAN_OPTIONS; nothing else of the test process's
// environment gets through. RunProgram then applies opts.env on top.
RunResult Sandbox::Run(const RunOptions& opts) const {
  std::map<std::string, std::string> env = {
      {"HOME", home().string()},
      {"PATH", "/usr/bin:/bin"},
      {"VOKT_SETTINGS", settings_.string()},
      {"LANG", "C.UTF-8"},
  };
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
  RunOptions o = opts;
  if (o.cwd.empty()) o.cwd = work();
  return RunProgram(o.program.empty() ? std::string(VOKT_BINARY) : o.program.string(), o, env);
}

pid_t ChildRunningVokt() { return ChildRunning(VOKT_BINARY); }

pid_t ChildRunning(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  const std::string self = std::to_string(getpid());
  // The exe link in /proc names the resolved file, so a path that goes through a symbolic link
  // would never match without this.
  const auto want = fs::weakly_canonical(program);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the command name may hold blanks, so read after the last ")".
    auto close = line.rfind(')');
    // A process may vanish between the listing and the read; its line is then empty and is skipped
    // here.
    if (close == std::string::npos) continue;
    // For "4242 (my prog) S 4100 ..." this reads the state S and the parent 4100.
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid != self) continue;
    std::error_code ec;
    // The error_code overload yields an empty path for a link that can't be read, instead of
    // throwing. A child that hasn't reached its exec yet still shows the test's own binary and
    // doesn't match.
    if (fs::read_symlink(entry.path() / "exe", ec) == want) return std::stoi(name);
  }
  return -1;
}

void ReadTerminalUntil(int fd, std::string& output, const std::string& want) {
  char buf[4096];
  // The whole output is searched each time, so a `want` split over two reads is found, and one
  // already present returns without reading.
  while (output.find(want) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // The 30 seconds apply to each wait, not to the whole call.
    if (poll(&p, 1, 30000) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
}

RunResult RunAndInterrupt(Sandbox& sb, const std::vector<std::string>& args, FakeServer& server,
                          size_t requests) {
  // The lambda captures its arguments by reference, which holds because this function doesn't
  // return before get() has.
  auto run = std::async(std::launch::async, [&] { return sb.Run(args); });
  EXPECT_TRUE(server.WaitForRequests(requests, std::chrono::seconds(20)));
  pid_t pid = -1;
  // Tries for about 10 seconds, 200 times 50 ms.
  for (int i = 0; i < 200 && pid < 0; ++i) {
    pid = ChildRunningVokt();
    if (pid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(pid, 0);
  if (pid > 0) kill(pid, SIGINT);
  // The servers of these tests answer after minutes: ending in time means the interrupt did it.
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the interrupted run did not end";
  }
  // get() waits for the run to end even after a failure was recorded above.
  return run.get();
}

}  // namespace testsupport
