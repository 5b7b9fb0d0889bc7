// Runs the built vokt binary the way a user does: its own HOME, working directory and settings
// file, scripted standard input, captured output and exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace testsupport {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timed_out = false;
  long peak_rss_kb = 0;  // the largest resident size the program reached, in KiB
};

struct RunOptions {
  std::vector<std::string> args;  // without the program name
  std::filesystem::path program;  // empty: the built vokt (for Sandbox::Run)
  std::string stdin_text;         // written, then standard input is closed (unless held)
  bool hold_stdin = false;        // standard input stays open until the program ends
  std::filesystem::path cwd;      // empty: the sandbox's working directory; any depth
  std::map<std::string, std::string>
      env;  // added to (or, with an empty value, removed from) the sandbox's
  std::chrono::milliseconds timeout{20000};
  // Soft resource limits the program starts with (RLIMIT_AS, RLIMIT_CORE, ...); a value above
  // the hard limit ends the child with status 125.
  std::map<int, rlim_t> limits;
};

// Runs a program with the given environment; `argv0` is the executable path.
RunResult RunProgram(const std::string& argv0, const RunOptions& opts,
                     const std::map<std::string, std::string>& base_env);

// A temporary HOME and working directory, a settings file, and a runner for vokt.
class Sandbox {
 public:
  Sandbox();

  const std::filesystem::path& root() const { return dirs_.root(); }
  const std::filesystem::path& home() const { return dirs_.home(); }
  const std::filesystem::path& work() const { return dirs_.work(); }
  const std::filesystem::path& settings_path() const { return settings_; }

  // Replaces the settings file's text. By default every endpoint points at a closed local port.
  void SetSettings(const std::string& yaml);
  // Points every region at the endpoint (e.g. "127.0.0.1:PORT") and every other endpoint too.
  void PointEverythingAt(const std::string& endpoint);
  // Puts the release store under `base` (e.g. a fake's Url() + "/cli/release"), for a test that
  // watches what the release check asks or answers it.
  void SetReleaseStore(const std::string& base);

  void WriteFile(const std::filesystem::path& rel_or_abs, const std::string& text) const;
  std::string ReadFile(const std::filesystem::path& rel_or_abs) const;
  // A profile at ~/.vokt/config with these values.
  void WriteDefaultProfile(const std::string& region = "cn-bjtest", const std::string& ak = "AK",
                           const std::string& sk = "SK") const;

  RunResult Run(std::vector<std::string> args, const std::string& stdin_text = "") const;
  RunResult Run(const RunOptions& opts) const;

 private:
  std::filesystem::path Resolve(const std::filesystem::path& p) const;
  HomeAndWork dirs_{"vokt-e2e"};
  std::filesystem::path settings_;
};

// The pid of the one child of this test process running the binary, or -1.
pid_t ChildRunningVokt();
// The same for a child running the program at the path (a copy of the binary, say).
pid_t ChildRunning(const std::filesystem::path& program);

// Appends what the terminal behind `fd` shows to `output` until `output` holds `want`, the
// terminal closes or nothing arrives for 30 seconds (the test then fails on what it got).
void ReadTerminalUntil(int fd, std::string& output, const std::string& want);

// Runs the binary in the background until it has sent `requests` requests to `server`, then
// interrupts it with SIGINT and returns what it printed. Fails the test when the run doesn't end
// long before the server would have answered.
RunResult RunAndInterrupt(Sandbox& sb, const std::vector<std::string>& args, FakeServer& server,
                          size_t requests = 1);

}  // namespace testsupport
