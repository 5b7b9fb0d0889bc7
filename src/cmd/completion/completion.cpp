/*
 * Builds the command that turns one shell name into that shell's completion script. The argument
 * check runs ahead of the handler, which takes the program name from the root command, picks a
 * generator by shell and writes the script to the command's output stream.
 */
#include "cmd/completion/completion.hpp"

#include <string>

#include "cli/complete.hpp"

namespace vokt::cmd::completion {

namespace {

// The examples spell the program name out, while the generated script takes it from the root
// command; renaming the program means editing this text too.
constexpr const char* kLong =
    "生成 vokt 命令的自动补全脚本。\n"
    "\n"
    "支持以下 shell:\n"
    "  - bash\n"
    "  - zsh\n"
    "  - fish\n"
    "  - powershell\n"
    "\n"
    "使用方法:\n"
    "\n"
    "Bash:\n"
    "  # 临时使用\n"
    "  $ source <(vokt completion bash)\n"
    "\n"
    "  # 永久安装 (任选其一)\n"
    "  $ vokt completion bash > /etc/bash_completion.d/vokt\n"
    "\n"
    "  $ vokt completion bash > ~/.vokt-completion.bash\n"
    "  $ echo 'source ~/.vokt-completion.bash' >> ~/.bashrc\n"
    "\n"
    "Zsh:\n"
    "  # 临时使用\n"
    "  $ source <(vokt completion zsh)\n"
    "\n"
    "  # 永久安装\n"
    "  # 首先确保 zsh 补全系统已初始化\n"
    "  $ echo 'autoload -Uz compinit' >> ~/.zshrc\n"
    "  $ echo 'compinit' >> ~/.zshrc\n"
    "\n"
    "  # 然后安装 vokt 补全\n"
    "  $ mkdir -p ~/.zsh/completion\n"
    "  $ vokt completion zsh > ~/.zsh/completion/_vokt\n"
    "  $ echo 'fpath=(~/.zsh/completion $fpath)' >> ~/.zshrc\n"
    "\n"
    "Fish:\n"
    "  # 临时使用\n"
    "  $ vokt completion fish | source\n"
    "\n"
    "  # 永久安装\n"
    "  $ vokt completion fish > ~/.config/fish/completions/vokt.fish\n"
    "\n"
    "PowerShell:\n"
    "  # 临时使用\n"
    "  PS> vokt completion powershell | Out-String | Invoke-Expression\n"
    "\n"
    "  # 永久安装\n"
    "  PS> vokt completion powershell > vokt.ps1\n"
    "  # 然后将 vokt.ps1 添加到 PowerShell 配置文件中\n";

}  // namespace

std::unique_ptr<cli::Command> completionCmd() {
  auto cmd =
      std::make_unique<cli::Command>("completion [bash|zsh|fish|powershell]", "生成自动补全脚本");
  cmd->Long = kLong;
  cmd->DisableFlagsInUseLine = true;
  cmd->ValidArgs = {"bash", "zsh", "fish", "powershell"};
  // Run reads args[0] without a check of its own, so it depends on exactly one word from ValidArgs
  // getting through here.
  cmd->Args = cli::ExactValidArgs(1);
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    // Always the script of the whole tree, named after its root.
    const std::string program = rc.cmd.Root().Name();
    const std::string& shell = rc.args[0];
    std::string script;
    if (shell == "bash") {
      script = cli::BashCompletionScript(program);
    } else if (shell == "zsh") {
      script = cli::ZshCompletionScript(program);
    } else if (shell == "fish") {
      script = cli::FishCompletionScript(program);
    } else {
      // Reached for "powershell" as the one accepted word left. A shell added to ValidArgs needs
      // its own branch above, or it would be given the PowerShell script.
      script = cli::PowerShellCompletionScript(program);
    }
    // A failed write (a closed pipe) is not the command's failure.
    rc.io.out << script;
    // Flushing first makes a buffered write fail here, where the clear below can still drop the
    // error; in the reverse order the flush could mark the stream as failed again.
    rc.io.out.flush();
    rc.io.out.clear();
    return {};
  };
  return cmd;
}

}  // namespace vokt::cmd::completion
