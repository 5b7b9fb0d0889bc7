#include "cmd/root.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "cmd/code/code.hpp"
#include "cmd/completion/completion.hpp"
#include "cmd/config/config.hpp"
#include "cmd/curl/curl.hpp"
#include "cmd/dev/dev.hpp"
#include "cmd/dns/dns.hpp"
#include "cmd/job/job.hpp"
#include "cmd/node/node.hpp"
#include "cmd/pod/pod.hpp"
#include "cmd/pool/pool.hpp"
#include "cmd/queue/queue.hpp"
#include "cmd/service/service.hpp"
#include "cmd/shared/visible.hpp"
#include "cmd/upgrade/upgrade.hpp"
#include "cmd/version/version.hpp"
#include "common/config.hpp"
#include "common/settings.hpp"
#include "util/context.hpp"
#include "util/exception.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd {

namespace {

std::string RootLong(const common::Settings& settings) {
  return "Usage:\n"
         "vokt [command]\n"
         "\n"
         "可用命令:\n"
         "  config      配置客户端凭证和设置\n"
         "  curl        透传请求VOKT OpenAPI\n"
         "  upgrade     升级vokt CLI到最新版本\n"
         "  help        帮助信息\n"
         "  job         任务管理\n"
         "  logs        日志管理\n"
         "  node        节点管理\n"
         "  pod         实例管理\n"
         "  pool        资源池管理\n"
         "  queue       队列管理\n"
         "  version     版本信息\n"
         "  completion  设置自动补全\n"
         "  bash        显示自动补全安装方法\n"
         "\n"
         "  Resources:\n"
         "    pool 资源池\n"
         "    queue 队列\n"
         "    job 任务\n"
         " Notice ；the cli-toos for wexna-cluster job cammand can use now\n"
         " Find more information at " +
         settings.docsUrl + ".";
}

cli::Completion RootCompletion(const cli::CompletionRequest& req) {
  if (!req.args.empty()) return {{}, cli::Directive::NoFileComp};
  return {{
              {"config      配置客户端凭证和设置"},
              {"job        任务管理"},
              {"logs       日志管理"},
              {"node       节点管理"},
              {"pod        实例管理"},
              {"pool       资源池管理"},
              {"queue      队列管理"},
              {"version    版本信息"},
              {"completion 设置自动补全"},
              {"bash       显示自动补全安装方法"},
          },
          cli::Directive::NoFileComp};
}

constexpr const char* kBashText =
    "\n"
    "自动补全安装方法：\n"
    "\n"
    "Bash Shell 用户:\n"
    "  # 临时使用\n"
    "  source <(vokt completion bash)\n"
    "\n"
    "  # 永久安装\n"
    "  vokt completion bash > ~/.vokt-completion.bash\n"
    "  echo 'source ~/.vokt-completion.bash' >> ~/.bashrc\n"
    "  source ~/.bashrc\n"
    "\n"
    "Zsh Shell 用户:\n"
    "  # 临时使用\n"
    "  source <(vokt completion zsh)\n"
    "\n"
    "  # 永久安装\n"
    "  # 首先确保 zsh 补全系统已初始化\n"
    "  echo 'autoload -Uz compinit' >> ~/.zshrc\n"
    "  echo 'compinit' >> ~/.zshrc\n"
    "\n"
    "  # 然后安装 vokt 补全\n"
    "  mkdir -p ~/.zsh/completion\n"
    "  vokt completion zsh > ~/.zsh/completion/_vokt\n"
    "  echo 'fpath=(~/.zsh/completion $fpath)' >> ~/.zshrc\n"
    "  source ~/.zshrc\n"
    "\n"
    "Fish Shell 用户:\n"
    "  # 临时使用\n"
    "  vokt completion fish | source\n"
    "\n"
    "  # 永久安装\n"
    "  mkdir -p ~/.config/fish/completions\n"
    "  vokt completion fish > ~/.config/fish/completions/vokt.fish\n"
    "\n"
    "注意事项：\n"
    "1. 安装完成后需要重新打开终端或重新加载配置文件\n"
    "2. 临时使用在终端关闭后需要重新执行\n"
    "3. 永久安装只需要执行一次\n"
    "4. 使用 Tab 键触发自动补全功能";

// The second "job" entry of the registry: a completion list only, no handler and no subcommands,
// so the first "job" keeps the name and this one is never listed, offered or run.
std::unique_ptr<cli::Command> inertJobCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("job", "任务管理");
  cmd->ValidArgsFunction = job::completeJobVerbs;
  return cmd;
}

}  // namespace

namespace {

// The release check runs only in the program itself (Main arms it), never in a process that
// merely hosts the command tree. Its thread is never left to run beside the end of the run: the
// end either joins it, once the check has done its work and only the thread's own teardown (its
// captured state, its thread-local state and the TLS library's) is left, or abandons it and ends
// the process at once without running any destructor the check may still be using. Nothing in
// between. A check that is done waits for that join before its thread ends: a thread that had
// ended unjoined would be one the process forgot if it ended without coming to the join (at the
// second interrupt, which ends it at once).
std::atomic<bool> g_releaseCheckArmed{false};
std::atomic<bool> g_releaseCheckStarted{false};
std::atomic<bool> g_releaseCheckDone{false};
std::atomic<bool> g_releaseCheckJoining{false};
// Owned by the run; never destroyed by a static destructor, which would end a joinable thread
// with std::terminate.
std::thread* g_releaseCheckThread = nullptr;

}  // namespace

void startReleaseCheck(const std::string& storeBase) {
  if (!g_releaseCheckArmed.load() || g_releaseCheckStarted.exchange(true)) return;
  try {
    // The thread keeps its own copy of the address: it may outlive everything else.
    g_releaseCheckThread = new std::thread([base = storeBase] {
      try {
        version::checkNewVersion(base, stderr);
      } catch (...) {
        // A check that cannot run stays silent.
      }
      g_releaseCheckDone.store(true, std::memory_order_release);
      g_releaseCheckJoining.wait(false, std::memory_order_acquire);
    });
  } catch (...) {
    g_releaseCheckStarted.store(false);
  }
}

std::unique_ptr<cli::Command> bashCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("bash", "显示自动补全安装方法");
  cmd->Long = "显示如何安装和配置 vokt 命令的自动补全功能";
  cmd->Args = cli::AnyArgs();
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    rc.io.out << kBashText << "\n";
    return {};
  };
  return cmd;
}

const std::vector<CommandFunc>& commandRegistry() {
  static const std::vector<CommandFunc> registry = {
      job::jobCmd,
      inertJobCmd,
      [](Context&) { return completion::completionCmd(); },
      config::NewConfigCommand,
      curl::curlCmd,
      dev::NewDevCommand,
      dns::dnsCmd,
      node::nodeCmd,
      pod::podCmd,
      pool::poolCmd,
      queue::queueCmd,
      service::NewServiceCommand,
      upgrade::upgradeCmd,
      version::versionCmd,
  };
  return registry;
}

Cli::Cli(std::vector<std::string> args)
    : RootFlags(std::make_unique<RootOptions>()),
      context_(std::make_unique<Context>(cli::StandardIo(), common::GetSettings())),
      args_(std::move(args)) {}

Cli::~Cli() = default;

std::unique_ptr<Cli> NewCli(std::vector<std::string> args) {
  auto c = std::make_unique<Cli>(std::move(args));
  auto root = std::make_unique<cli::Command>("vokt [command]", "Velto命令行工具");
  root->Long = RootLong(c->context().Settings());
  root->Version = kVersion;
  root->ValidArgsFunction = RootCompletion;
  // The root's list describes commands in whole texts; the command names themselves are offered
  // beside it, so that every command completes by its name.
  root->SubcommandsBesideArgsFunction = true;
  Cli* self = c.get();
  root->PersistentPreRun = [self](cli::RunContext& rc) -> util::Status {
    const std::string name = rc.cmd.Name();
    if (name == "help" || name == "version") return {};
    if (!rc.args.empty() && (rc.args[0] == "--help" || rc.args[0] == "-h")) return {};
    startReleaseCheck(self->context().Settings().releaseStoreBase);
    return self->loadConfig();
  };
  root->AddCommand(bashCmd(c->context()));
  root->AddCommand(code::codeCmd(c->context()));
  c->rootCmd = root.get();
  c->root_ = std::move(root);
  return c;
}

util::Status Cli::Init() { return initFlags(); }

util::Status Cli::initFlags() {
  // Resolving the default reads, cleans and rewrites the profile list on every run.
  rootCmd->PersistentFlags()
      .String("config", 'C', common::GetConfFile(), "Global configuration file.",
              &RootFlags->ConfFile)
      .Complete([](const cli::CompletionRequest&) {
        auto home = util::HomeDir();
        if (!home) return cli::Completion{{}, cli::Directive::NoFileComp};
        return cli::Completion{{{util::JoinPath({*home, ".vokt", "config.yaml"})},
                                {"/etc/vokt/config.yaml"},
                                {"./config.yaml"}},
                               cli::Directive::Default};
      });
  return {};
}

void Cli::AddCommands(const std::vector<CommandFunc>& commands) {
  for (const auto& make : commands) rootCmd->AddCommand(make(*context_));
}

util::Status Cli::Execute() { return Execute(cli::StandardIo()); }

util::Status Cli::Execute(cli::Io& io) {
  context_->BindIo(io);
  return rootCmd->Execute(args_, io, util::Context::Background());
}

util::Status Cli::loadConfig() {
  if (!args_.empty()) {
    static const char* kSkip[] = {"config",  "completion", "help",  "version",
                                  "upgrade", "-h",         "--help"};
    for (const char* word : kSkip) {
      if (args_[0] == word) return {};
    }
  }
  const std::string path = RootFlags->ConfFile;
  auto cfg = common::LoadVoktConf(path);
  if (!cfg) {
    // The reason may run over lines of its own (a profile key of the wrong kind).
    return failInLines(
        "failed to load configuration from {}, please use 'vokt config' to set config first: {}",
        path, cfg.error().message());
  }
  if (!cfg->Credentials) return util::Fail("configuration or credentials are nil");
  // From here on the run's profile, path and platform keys are these.
  context_->UseProfile(path, std::move(*cfg));
  return {};
}

void printCurrentException() noexcept {
  const char* text = util::CurrentExceptionText();
  try {
    if (!util::IsVisible(text)) {
      const std::string shown = util::Visible(text) + "\n";
      std::fputs(shown.c_str(), stderr);
      return;
    }
  } catch (...) {
    text = "unknown exception";
  }
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

namespace {

// A failure as the run ends with it: its text on standard output, in the form a terminal shows
// safely (it may carry a service's words).
void printError(const util::Error& e) { std::fputs((shownError(e) + "\n").c_str(), stdout); }

// `c` is the caller's, so that it outlives a release check that is still running.
int RunMain(int argc, char** argv, std::unique_ptr<Cli>& c) {
  util::Context::InstallSignalHandlers();
  g_releaseCheckArmed.store(true);
  // The version flag alone is answered by the root: no other command is built for it, and it
  // uses no setting of the deployment, so the settings file is not read.
  const bool versionOnly =
      argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0);
  if (versionOnly) {
    common::InitDefaultSettings();
  } else if (auto st = common::InitSettings(); !st) {
    printError(st.error());
    return 2;
  }
  c = NewCli(std::vector<std::string>(argv + 1, argv + argc));
  if (auto st = c->Init(); !st) {
    printError(st.error());
    return 1;
  }
  if (!versionOnly) c->AddCommands(commandRegistry());
  auto st = c->Execute(cli::StandardIo());
  std::cout.flush();
  if (!st) printError(st.error());
  return st ? 0 : 2;
}

// How the run ends, with the release check in either of its two states: the check is never
// awaited, so a check still at work is abandoned with the process, and a finished one (waiting
// for this) is let go and joined, which waits only for its thread's teardown, before the static
// destructors run.
int endRun(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  if (g_releaseCheckThread == nullptr) return status;
  if (!g_releaseCheckDone.load(std::memory_order_acquire)) {
    // Abandoned with the process, detached first: a check done in this very instant waits on
    // for a join that never comes, which the end of the process ends.
    g_releaseCheckThread->detach();
    _exit(status);
  }
  g_releaseCheckJoining.store(true, std::memory_order_release);
  g_releaseCheckJoining.notify_one();
  g_releaseCheckThread->join();
  delete g_releaseCheckThread;
  g_releaseCheckThread = nullptr;
  return status;
}

}  // namespace

int Main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::unique_ptr<Cli> c;
  int status;
  try {
    status = RunMain(argc, argv, c);
  } catch (...) {
    // What a library throws (std::bad_alloc above all) ends the run like any failure, with
    // its text on standard error, never through std::terminate.
    std::cout.flush();
    std::fflush(stdout);
    printCurrentException();
    status = 2;
  }
  return endRun(status);
}

}  // namespace vokt::cmd
