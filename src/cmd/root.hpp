// The frame every command runs in: the root command, the global --config flag, the registry of
// top-level commands, the context every command is built with, and the pre-run hook that loads
// the profile into that context.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "program_version.hpp"
#include "util/error.hpp"

namespace vokt::cmd {

struct RootOptions {
  std::string ConfFile;
};

// Builds one top-level command.
using CommandFunc = std::function<std::unique_ptr<cli::Command>(Context&)>;

class Cli {
 public:
  // The process arguments without the program name: loadConfig looks at the first word.
  explicit Cli(std::vector<std::string> args);
  ~Cli();
  Cli(const Cli&) = delete;
  Cli& operator=(const Cli&) = delete;

  util::Status Init();
  util::Status initFlags();
  void AddCommands(const std::vector<CommandFunc>& commands);
  util::Status Execute();
  util::Status Execute(cli::Io& io);
  util::Status loadConfig();

  // The context the commands of this frame are built with and run in.
  Context& context() { return *context_; }
  operator Context&() { return *context_; }

  std::unique_ptr<RootOptions> RootFlags;
  cli::Command* rootCmd = nullptr;

 private:
  friend std::unique_ptr<Cli> NewCli(std::vector<std::string> args);
  std::unique_ptr<Context> context_;
  std::unique_ptr<cli::Command> root_;
  std::vector<std::string> args_;
};

std::unique_ptr<Cli> NewCli(std::vector<std::string> args);

// The top-level commands in their fixed order.
const std::vector<CommandFunc>& commandRegistry();

// The background release check started by the pre-run hook, against the release store under
// `storeBase`.
void startReleaseCheck(const std::string& storeBase);

std::unique_ptr<cli::Command> bashCmd(Context& c);

// The entry point: builds the frame, runs the arguments and returns the process's exit status.
int Main(int argc, char** argv);

// Inside a catch block: the text of the exception being handled and a line end on standard
// error, in its visible form (a library's text may quote what a peer sent). A text that needs
// no change, "out of memory" above all, is written without allocating.
void printCurrentException() noexcept;

}  // namespace vokt::cmd
