// Completion as a user gets it: the scripts printed by `vokt completion` are loaded into real
// shells, which complete command lines against the built binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::Sandbox;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Each shell gets a driver that loads the script and prints the candidates for one command line
// (given in $LINE), one per line. bash runs its completion function the way readline does, with
// bash-completion loaded; fish uses its own completion engine. zsh's completion system only runs
// inside its line editor, so this driver stands in for the two functions that hand candidates to
// the editor and prints them instead, which shows the whole unfiltered list; ZshLineEditor below
// drives the real editor.
struct Shell {
  std::string name;
  std::string program;
  std::vector<std::string> args;  // the driver; "{script}" is the script's path
};

const std::vector<Shell>& Shells() {
  static const std::vector<Shell> shells = {
      {"bash",
       "/usr/bin/bash",
       {"--norc", "-c",
        "source /usr/share/bash-completion/bash_completion\n"
        "source \"$SCRIPT\"\n"
        "COMP_LINE=$LINE; COMP_POINT=${#LINE}\n"
        "read -ra COMP_WORDS <<<\"$LINE\"\n"
        "[[ $LINE == *' ' ]] && COMP_WORDS+=('')\n"
        "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
        "__vokt_complete vokt\n"
        "(( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"\n"
        "exit 0\n"}},
      {"zsh",
       "/usr/bin/zsh",
       {"-f", "-c",
        "compdef() { :; }\n"
        "_describe() { local n=${@[-1]}; print -rl -- \"${(@P)n}\"; }\n"
        "_files() { print -r -- '<files>'; }\n"
        "source \"$SCRIPT\"\n"
        "words=(${(z)LINE}); [[ $LINE == *' ' ]] && words+=('')\n"
        "CURRENT=${#words}\n"
        "__vokt_complete\n"
        "exit 0\n"}},
      {"fish", "/usr/bin/fish", {"--no-config", "-c", "source $SCRIPT; complete -C \"$LINE\""}},
  };
  return shells;
}

class CompletionE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = sb.root() / "bin";
    fs::create_directories(bin_);
    fs::create_symlink(VOKT_BINARY, bin_ / "vokt");
  }

  // The candidates a shell offers for a command line (without the values' descriptions).
  std::vector<std::string> Complete(const Shell& sh, const std::string& line) {
    const fs::path script = sb.root() / ("script." + sh.name);
    if (!fs::exists(script)) {
      RunResult r = sb.Run({"completion", sh.name});
      EXPECT_EQ(r.status, 0) << r.out;
      sb.WriteFile(script, r.out);
    }
    testsupport::RunOptions o;
    o.args = sh.args;
    o.cwd = sb.work();
    std::map<std::string, std::string> env = {
        {"HOME", sb.home().string()},
        {"PATH", bin_.string() + ":/usr/bin:/bin"},
        {"VOKT_SETTINGS", sb.settings_path().string()},
        {"LANG", "C.UTF-8"},
        {"SCRIPT", script.string()},
        {"LINE", line},
    };
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
    RunResult r = testsupport::RunProgram(sh.program, o, env);
    EXPECT_EQ(r.status, 0) << sh.name << ": " << r.err;
    std::vector<std::string> out;
    const char sep = sh.name == "zsh" ? ':' : '\t';  // zsh's candidates are "value:description"
    for (const std::string& l : Lines(r.out)) out.push_back(l.substr(0, l.find(sep)));
    return out;
  }

  Sandbox sb;
  fs::path bin_;
};

TEST_F(CompletionE2E, ShellsCompleteAgainstTheBinary) {
  for (const Shell& sh : Shells()) {
    if (!fs::exists(sh.program)) {
      ADD_FAILURE() << sh.program << " missing: run scripts/install-deps.sh";
      continue;
    }
  }
  sb.WriteDefaultProfile();
  for (const Shell& sh : Shells()) {
    if (!fs::exists(sh.program)) continue;
    SCOPED_TRACE(sh.name);

    // A command name: bash and fish filter by what is typed; zsh's editor filters, so the driver
    // sees every candidate.
    std::vector<std::string> got = Complete(sh, "vokt com");
    EXPECT_TRUE(Has(got, "completion"));
    if (sh.name != "zsh") {
      EXPECT_FALSE(Has(got, "config"));
    }

    // The argument list of `completion`, exactly.
    got = Complete(sh, "vokt completion ");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"bash", "fish", "powershell", "zsh"}));

    // A flag, inherited from the root, below a subcommand.
    got = Complete(sh, "vokt job list --con");
    EXPECT_TRUE(Has(got, "--config"));

    // A flag value: the profile paths of --config.
    got = Complete(sh, "vokt -C ");
    EXPECT_TRUE(Has(got, "/etc/vokt/config.yaml"));
    EXPECT_TRUE(Has(got, (sb.home() / ".vokt" / "config.yaml").string()));
  }

  // bash: a value glued to its flag with "=" comes back as the part readline replaces.
  std::vector<std::string> got = Complete(Shells()[0], "vokt --config=/etc/");
  EXPECT_EQ(got, (std::vector<std::string>{"/etc/vokt/config.yaml"}));
}

// zsh's own line editor through a pseudo-terminal: Tab in an interactive zsh with compinit, then
// the line as completed is printed. The keys are sent once the editor shows its prompt; between
// keys no waiting is needed: the editor reads them in order, and the completion the Tab starts
// (which runs vokt) ends before the next key is read. The marker the finished line prints is
// spelled differently on the typed line, so neither the terminal's echo nor the editor's redisplay
// of the typed keys can be taken for it.
TEST_F(CompletionE2E, ZshLineEditor) {
  if (!fs::exists("/usr/bin/zsh")) GTEST_SKIP() << "no zsh";
  sb.WriteDefaultProfile();
  const fs::path script = sb.root() / "script.zsh";
  RunResult gen = sb.Run({"completion", "zsh"});
  ASSERT_EQ(gen.status, 0);
  sb.WriteFile(script, gen.out);
  const std::string driver =
      "zmodload zsh/zpty\n"
      "zpty z zsh -f -i\n"
      "zpty -w z 'PS1=\"<P> \"; autoload -Uz compinit; compinit -u -D; source \"$SCRIPT\"; "
      "echo RE\"\"ADY'\n"
      "zpty -r -m z out '*READY*<P> '\n"
      "zpty -w -n z \"$LINE\"$'\\t'\n"
      "zpty -w -n z $'\\C-aprint -r -- $\\'\\\\x44ONE:\\'\\n'\n"
      "zpty -r -m z a '*DONE:*'\n"
      "zpty -r -m z b $'*\\n'\n"
      "print -r -- \"$a$b\"\n"
      "zpty -d z\n";
  struct Case {
    std::string line;
    std::vector<std::string> shown;
  } cases[] = {
      {"vokt completion ", {"bash", "fish", "powershell", "zsh", "DONE:vokt completion\r"}},
      {"vokt completion p", {"DONE:vokt completion powershell\r"}},
      {"vokt job list --con", {"DONE:vokt job list --config\r"}},
      {"vokt -C /etc/v", {"DONE:vokt -C /etc/vokt/config.yaml\r"}},
  };
  for (const Case& c : cases) {
    testsupport::RunOptions o;
    o.args = {"-f", "-c", driver};
    o.cwd = sb.work();
    o.timeout = std::chrono::milliseconds(15000);
    std::map<std::string, std::string> env = {
        {"HOME", sb.home().string()},
        {"PATH", bin_.string() + ":/usr/bin:/bin"},
        {"VOKT_SETTINGS", sb.settings_path().string()},
        {"LANG", "C.UTF-8"},
        {"TERM", "xterm"},
        {"SCRIPT", script.string()},
        {"LINE", c.line},
    };
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
    RunResult r = testsupport::RunProgram("/usr/bin/zsh", o, env);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& part : c.shown) {
      EXPECT_NE(r.out.find(part), std::string::npos) << c.line << " -> " << part << "\n" << r.out;
    }
  }
}

// A group's own completion list is the answer for its first word, exactly as the group gives it:
// every entry in the group's order whatever has been typed, and no file names.
TEST_F(CompletionE2E, GroupsAnswerWithTheirOwnLists) {
  sb.WriteDefaultProfile();
  const std::string job =
      "create\t创建任务\ndelete\t删除任务\nget\t获取任务详情\nlist\t列出任务\nlogs\t查看任务日志\n"
      "exec\t进入任务容器\nexport\t导出任务配置\nstop\t停止任务\n:1\n";
  const std::string config =
      "get\t获取当前配置\nset\t设置配置\ncreate\t创建新配置文件\nuse\t切换配置文件\n"
      "list\t列出所有配置文件\n:1\n";
  const std::string dev =
      "create\t创建开发机\ntemplate\t生成开发机创建模板\nlist\t列出开发机\nget\t查询开发机详情\n"
      "update\t更新开发机配置\ndelete\t删除开发机\nstart\t启动开发机\nstop\t停止开发机\n"
      "timed-stop\t设置开发机定时关机\ncommit\t提交镜像制作任务\nimg-list\t查询镜像制作任务\n"
      "events\t查询开发机事件\nexport\t导出开发机配置\n:1\n";
  const std::string service =
      "template\t生成推理服务创建模板\ncreate\t创建推理服务\nlist\t列出推理服务\n"
      "get\t查询推理服务详情\nupdate\t更新推理服务\ndelete\t删除推理服务\nscale\t扩缩容\n"
      "net-config\t配置公网访问\nrestart\t重启服务\npods\t查看 Pod 列表\n"
      "pod-groups\t查看实例组列表\npod-delete\t删除 Pod（触发重建）\n"
      "disable-service-pod\t摘除/恢复 Pod 流量\nchangelog\t查看变更记录\nexport\t导出服务配置\n"
      "exec\t进入服务容器终端\nlogs\t查看服务日志\n:1\n";
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  } cases[] = {
      {{"job", ""}, job},
      {{"job", "l"}, job},
      {{"job", "s"}, job},
      {{"job", "zz"}, job},
      {{"config", ""}, config},
      {{"config", "u"}, config},
      // With an argument already given, config offers nothing.
      {{"config", "foo", ""}, ":1\n"},
      {{"dev", ""}, dev},
      {{"dev", "st"}, dev},
      {{"service", ""}, service},
      {{"service", "pod"}, service},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    RunResult r = sb.Run(args);
    EXPECT_EQ(r.status, 0) << c.words[0] << " [" << c.words.back() << "]: " << r.out;
    EXPECT_EQ(r.out, c.answer) << c.words[0] << " [" << c.words.back() << "]";
  }

  // The shells take the list as it comes: all eight names after "job ", and after "job l" those
  // the shell itself keeps (zsh's editor filters, so its driver sees all of them).
  for (const Shell& sh : Shells()) {
    if (!fs::exists(sh.program)) continue;
    SCOPED_TRACE(sh.name);
    std::vector<std::string> got = Complete(sh, "vokt job ");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"create", "delete", "exec", "export", "get", "list",
                                             "logs", "stop"}));
    got = Complete(sh, "vokt job l");
    std::sort(got.begin(), got.end());
    if (sh.name == "zsh") {
      EXPECT_EQ(got.size(), 8u);
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"list", "logs"}));
    }
  }
}

// The request loads the profile like any command: without one, shells are offered nothing.
TEST_F(CompletionE2E, NoProfileNoCandidates) {
  RunResult r = sb.Run({"__complete", "com"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("failed to load configuration from"), std::string::npos) << r.out;
  for (const Shell& sh : Shells()) {
    if (!fs::exists(sh.program)) continue;
    SCOPED_TRACE(sh.name);
    EXPECT_TRUE(Complete(sh, "vokt com").empty());
  }
}

TEST_F(CompletionE2E, TheCompletionCommand) {
  // No profile needed to print a script.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string has;
  } cases[] = {
      {{"completion", "bash"}, 0, "complete -F __vokt_complete vokt\n"},
      {{"completion", "zsh"}, 0, "#compdef vokt\n"},
      {{"completion", "fish"}, 0, "complete -c vokt -f -a '(__vokt_complete)'\n"},
      {{"completion", "powershell"}, 0, "Register-ArgumentCompleter -Native -CommandName 'vokt'"},
      {{"completion"}, 2, "accepts 1 arg(s), received 0\n"},
      {{"completion", "bash", "zsh"}, 2, "accepts 1 arg(s), received 2\n"},
      {{"completion", "tcsh"}, 2, "invalid argument \"tcsh\" for \"vokt completion\"\n"},
  };
  for (const Case& c : cases) {
    RunResult r = sb.Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(sb.home() / ".vokt" / "config"));

  RunResult help = sb.Run({"completion", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vokt completion [bash|zsh|fish|powershell]\n"), std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("[bash|zsh|fish|powershell] [flags]"), std::string::npos);
  for (const char* part :
       {"生成 vokt 命令的自动补全脚本。\n\n支持以下 shell:\n", "使用方法:\n",
        "$ source <(vokt completion bash)\n", "/etc/bash_completion.d/vokt\n",
        "~/.vokt-completion.bash\n", "$ vokt completion zsh > ~/.zsh/completion/_vokt\n",
        "$ vokt completion fish | source\n", "~/.config/fish/completions/vokt.fish\n",
        "PS> vokt completion powershell | Out-String | Invoke-Expression\n",
        "PS> vokt completion powershell > vokt.ps1\n"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
