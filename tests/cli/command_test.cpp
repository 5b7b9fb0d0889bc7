// Running command trees in-process: lookup, persistent flags and shadowing, argument rules,
// help and version, hooks, hidden and inert commands.
#include "cli/command.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cli {
namespace {

struct Streams {
  std::istringstream in;
  std::ostringstream out, err;
  Io io{in, out, err};
};

// Records which hook and handler ran, with what.
struct Trace {
  std::vector<std::string> events;
  Handler Record(std::string what) {
    return [this, what](RunContext& rc) {
      std::string e = what + ":" + rc.cmd.CommandPath();
      for (const auto& a : rc.args) e += " " + a;
      events.push_back(e);
      return util::Ok();
    };
  }
};

std::unique_ptr<Command> Cmd(std::string use, std::string short_help = "") {
  return std::make_unique<Command>(std::move(use), std::move(short_help));
}

// app
//   job (group, no handler; persistent --pool, local --jobonly)
//     list (alias ls; local --queue shadows the root's)
//   config (handler and subcommands)
//     get
//   secret (hidden)
//   ghost (no handler, no subcommands: inert)
class Tree : public ::testing::Test {
 protected:
  Tree() {
    root.Use = "app [command]";
    root.Short = "The app";
    root.Version = "v1.2.3";
    root.PersistentFlags().String("config", 'C', "", "config file", &config);
    root.PersistentFlags().String("queue", 'q', "", "root queue", &rootQueue);
    root.PersistentPreRun = trace.Record("hook");

    auto job = Cmd("job", "Jobs");
    job->PersistentFlags().String("pool", 'p', "", "pool", &pool);
    job->Flags().Bool("jobonly", 0, false, "only on job");
    auto list = Cmd("list", "List jobs");
    list->Aliases = {"ls"};
    list->Flags().String("queue", 0, "", "list queue", &listQueue);
    list->Run = trace.Record("list");
    listCmd = &job->AddCommand(std::move(list));
    jobCmd = &root.AddCommand(std::move(job));

    auto cfg = Cmd("config", "Config");
    cfg->Run = trace.Record("config");
    auto get = Cmd("get", "Get");
    get->Run = trace.Record("get");
    cfg->AddCommand(std::move(get));
    root.AddCommand(std::move(cfg));

    auto secret = Cmd("secret", "Hidden one");
    secret->Hidden = true;
    secret->Run = trace.Record("secret");
    root.AddCommand(std::move(secret));

    root.AddCommand(Cmd("ghost", "Never seen"));
  }

  util::Status Exec(const std::vector<std::string>& args) {
    trace.events.clear();
    s.out.str("");
    return root.Execute(args, s.io);
  }

  Streams s;
  Trace trace;
  Command root;
  Command* jobCmd = nullptr;
  Command* listCmd = nullptr;
  std::string config, rootQueue, pool, listQueue;
};

TEST_F(Tree, LookupByNameAndAliasRunsHookThenHandler) {
  ASSERT_TRUE(Exec({"job", "list", "a"}));
  EXPECT_EQ(trace.events, (std::vector<std::string>{"hook:app job list a", "list:app job list a"}));
  ASSERT_TRUE(Exec({"job", "ls"}));
  EXPECT_EQ(trace.events.back(), "list:app job list");
  // A word that names no subcommand is an argument of a command with a handler.
  ASSERT_TRUE(Exec({"config", "foo", "get"}));
  EXPECT_EQ(trace.events.back(), "config:app config foo get");
  ASSERT_TRUE(Exec({"config", "get"}));
  EXPECT_EQ(trace.events.back(), "get:app config get");
}

TEST_F(Tree, PersistentFlagsInheritedAndShadowed) {
  ASSERT_TRUE(Exec({"job", "list", "-C", "c.yaml", "--pool", "p1", "--queue", "lq"}));
  EXPECT_EQ(config, "c.yaml");
  EXPECT_EQ(pool, "p1");
  EXPECT_EQ(listQueue, "lq");
  EXPECT_EQ(rootQueue, "");
  EXPECT_EQ(listCmd->NFlag(), 3);

  // Before the subcommand names, as written at the root.
  ASSERT_TRUE(Exec({"-C", "x", "job", "-p", "p2", "list"}));
  EXPECT_EQ(config, "x");
  EXPECT_EQ(pool, "p2");
  // A shadowed name means the flag of the command that runs, wherever it stands.
  ASSERT_TRUE(Exec({"--queue", "q", "job", "list"}));
  EXPECT_EQ(listQueue, "q");
  EXPECT_EQ(rootQueue, "");
  // The shadowed flag's shorthand goes with it; the root still has both.
  EXPECT_EQ(Exec({"job", "list", "-q", "x"}).error().message(), "unknown flag: -q");
  ASSERT_TRUE(Exec({"config", "-q", "x"}));
  EXPECT_EQ(rootQueue, "x");
  // A local flag of a group is not a flag of its subcommands.
  EXPECT_EQ(Exec({"job", "--jobonly", "list"}).error().message(), "unknown flag: --jobonly");
  // A flag of a subcommand is unknown before that subcommand's name.
  EXPECT_EQ(Exec({"--pool", "p", "job", "list"}).error().message(), "unknown flag: --pool");

  std::vector<std::string> inherited;
  for (const Flag* f : listCmd->InheritedFlags()) inherited.push_back(f->Name());
  EXPECT_EQ(inherited, (std::vector<std::string>{"pool", "config"}));
}

// A flag written before a command's name is read where it stands (taking a value or not), then
// applied to the command that runs: when that command's flag of the name is of the other kind
// (a bool where a value was taken, or the other way round), the line is refused rather than
// read in a way the user did not write. The root's own --version and an upgrade's --version
// text flag are such a pair.
TEST(FlagShadowing, AFlagOfAnotherKindBeforeTheCommandNameIsRefused) {
  Command root("app");
  root.Version = "v1";
  std::string level, queue, runQueue, version;
  bool runLevel = false;
  root.PersistentFlags().String("level", 0, "", "", &level);
  root.PersistentFlags().String("queue", 0, "", "", &queue);
  auto run = Cmd("run");
  run->Flags().Bool("level", 0, false, "", &runLevel);
  run->Flags().String("queue", 0, "", "", &runQueue);
  run->Flags().String("version", 0, "", "", &version);
  run->Run = [](RunContext&) { return util::Ok(); };
  root.AddCommand(std::move(run));
  Streams s;
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--level", "x", "run"},
       "flag --level means something else for \"app run\": write it after "
       "the command name"},
      {{"--version", "run"},
       "flag --version means something else for \"app run\": write it "
       "after the command name"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(args[0]);
    util::Status st = root.Execute(args, s.io);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), message);
  }
  EXPECT_EQ(s.out.str(), "");  // nothing ran, not even the version line
  // After the name, or shadowed by a flag of the same kind, it is the command's flag.
  ASSERT_TRUE(root.Execute({"run", "--level", "--version", "v2"}, s.io));
  EXPECT_TRUE(runLevel);
  EXPECT_EQ(version, "v2");
  ASSERT_TRUE(root.Execute({"--queue", "q", "run"}, s.io));
  EXPECT_EQ(runQueue, "q");
  EXPECT_EQ(queue, "");
}

TEST_F(Tree, UnknownCommandsAndSuggestions) {
  EXPECT_EQ(Exec({"nosuch"}).error().message(), "unknown command \"nosuch\" for \"app\"");
  EXPECT_EQ(Exec({"jb"}).error().message(),
            "unknown command \"jb\" for \"app\"\n\nSimilar commands: job");
  EXPECT_EQ(Exec({"job", "lst"}).error().message(),
            "unknown command \"lst\" for \"app job\"\n\nSimilar commands: list");
  // Inert commands are not there at all; hidden ones are never suggested.
  EXPECT_EQ(Exec({"ghost"}).error().message(), "unknown command \"ghost\" for \"app\"");
  EXPECT_EQ(Exec({"secre"}).error().message(), "unknown command \"secre\" for \"app\"");
  EXPECT_TRUE(trace.events.empty());
}

TEST_F(Tree, HelpAndVersionRunNeitherHookNorHandler) {
  root.InitDefaultHelpCommand();  // as Execute does; once only
  const std::string rootHelp = root.HelpText();
  const std::string listHelp = listCmd->HelpText();
  const std::string jobHelp = jobCmd->HelpText();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--version"}, "app version v1.2.3\n"},
      {{"-v"}, "app version v1.2.3\n"},
      {{"-C", "x", "--version"}, "app version v1.2.3\n"},
      {{}, rootHelp},
      {{"-h"}, rootHelp},
      {{"--help"}, rootHelp},
      {{"job"}, jobHelp},
      {{"job", "-h"}, jobHelp},
      {{"job", "list", "--help"}, listHelp},
      {{"-h", "job", "ls"}, listHelp},
      {{"job", "list", "extra", "-h"}, listHelp},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ASSERT_TRUE(Exec(c.args));
    EXPECT_EQ(s.out.str(), c.out);
    EXPECT_TRUE(trace.events.empty());
  }
  // --version belongs to the root alone.
  EXPECT_EQ(Exec({"job", "--version"}).error().message(), "unknown flag: --version");
  // --help=false is no request for help.
  ASSERT_TRUE(Exec({"job", "list", "--help=false"}));
  EXPECT_EQ(trace.events.back(), "list:app job list");
}

TEST_F(Tree, HelpCommandRunsTheHook) {
  ASSERT_TRUE(Exec({"help"}));
  EXPECT_EQ(s.out.str(), root.HelpText());
  EXPECT_EQ(trace.events, std::vector<std::string>{"hook:app help"});
  ASSERT_TRUE(Exec({"help", "job", "ls"}));
  EXPECT_EQ(s.out.str(), listCmd->HelpText());
  EXPECT_EQ(trace.events, std::vector<std::string>{"hook:app help job ls"});
  EXPECT_EQ(Exec({"help", "job", "nosuch"}).error().message(), "help: no command \"job nosuch\"");
}

TEST_F(Tree, NearestHookRunsAndItsErrorStopsTheHandler) {
  jobCmd->PersistentPreRun = [](RunContext& rc) -> util::Status {
    if (rc.args.size() == 1 && rc.args[0] == "stop") return util::Fail("hook refused");
    return util::Ok();
  };
  ASSERT_TRUE(Exec({"job", "list"}));
  EXPECT_EQ(trace.events, std::vector<std::string>{"list:app job list"});  // root hook skipped
  EXPECT_EQ(Exec({"job", "list", "stop"}).error().message(), "hook refused");
  EXPECT_TRUE(trace.events.empty());
  ASSERT_TRUE(Exec({"config"}));
  EXPECT_EQ(trace.events.front(), "hook:app config");
}

TEST_F(Tree, HiddenRunsButIsNotListed) {
  ASSERT_TRUE(Exec({"secret"}));
  EXPECT_EQ(trace.events.back(), "secret:app secret");
  std::vector<std::string> names;
  for (const Command* c : root.AvailableCommands()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"job", "config", "help"}));
  const std::string help = root.HelpText();
  EXPECT_EQ(help.find("secret"), std::string::npos);
  EXPECT_EQ(help.find("ghost"), std::string::npos);
  EXPECT_NE(help.find("  job      Jobs\n"), std::string::npos) << help;
}

TEST(Duplicates, FirstReachableCommandOfANameWins) {
  Trace trace;
  Command root("app");
  // An inert twin first: skipped, the real one behind it runs.
  auto inert = Cmd("job", "inert twin");
  inert->ValidArgs = {{"create", "创建任务"}};
  root.AddCommand(std::move(inert));
  auto first = Cmd("job", "first");
  first->Run = trace.Record("first");
  root.AddCommand(std::move(first));
  auto second = Cmd("job", "second");
  second->Run = trace.Record("second");
  root.AddCommand(std::move(second));
  Streams s;
  ASSERT_TRUE(root.Execute({"job"}, s.io));
  EXPECT_EQ(trace.events, std::vector<std::string>{"first:app job"});
  std::vector<std::string> shorts;
  for (const Command* c : root.AvailableCommands()) shorts.push_back(c->Short);
  EXPECT_EQ(shorts, (std::vector<std::string>{"first", "Show the help of a command"}));
}

TEST(ArgRules, MessagesAndOrder) {
  struct Case {
    ArgRule rule;
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {ExactArgs(1), {"a"}, ""},
      {ExactArgs(1), {}, "accepts 1 arg(s), received 0"},
      {ExactArgs(1), {"a", "b"}, "accepts 1 arg(s), received 2"},
      {ExactValidArgs(1), {"zsh"}, ""},
      {ExactValidArgs(1), {"tcsh"}, "invalid argument \"tcsh\" for \"app completion\""},
      {ExactValidArgs(1), {"tcsh", "x"}, "accepts 1 arg(s), received 2"},
      {ExactValidArgs(1), {}, "accepts 1 arg(s), received 0"},
      {ExactValidArgs(1), {"a\"b\n"}, "invalid argument \"a\\\"b\\n\" for \"app completion\""},
      {OnlyValidArgs(), {"bash", "fish"}, ""},
      {OnlyValidArgs(), {"bash", "sh"}, "invalid argument \"sh\" for \"app completion\""},
      {RangeArgs(1, 2), {"a", "b"}, ""},
      {RangeArgs(1, 2), {"a", "b", "c"}, "accepts 1 to 2 arg(s), received 3"},
      {AnyArgs(), {"x", "y"}, ""},
      {nullptr, {"x", "y"}, ""},  // no rule, no subcommands: anything goes
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Command root("app");
    auto completion = Cmd("completion [bash|zsh|fish|powershell]", "scripts");
    completion->ValidArgs = {"bash", "zsh", "fish", "powershell"};
    completion->Args = c.rule;
    bool ran = false;
    completion->Run = [&](RunContext&) {
      ran = true;
      return util::Ok();
    };
    root.AddCommand(std::move(completion));
    Streams s;
    util::Status st = root.Execute(
        [&] {
          std::vector<std::string> words{"completion"};
          words.insert(words.end(), c.args.begin(), c.args.end());
          return words;
        }(),
        s.io);
    if (c.error.empty()) {
      ASSERT_TRUE(st.has_value()) << st.error().message();
      EXPECT_TRUE(ran);
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().message(), c.error);
      EXPECT_FALSE(ran);
    }
  }
}

// The arguments in the framework's messages are quoted: every character that is not shown as
// itself is written as an escape, whichever message names it. Format characters, spaces other
// than ASCII's and unassigned code points are no more visible than a control character is.
TEST(ArgRules, MessagesQuoteEveryCharacterThatIsNotShownAsItself) {
  const std::pair<std::string, std::string> cases[] = {
      {"\u0600", R"(\u0600)"},                // format character (Arabic number sign)
      {"\u061c", R"(\u061c)"},                // Arabic letter mark
      {"\u180e", R"(\u180e)"},                // Mongolian vowel separator
      {"\U0001D173", R"(\U0001d173)"},        // musical symbol begin beam
      {"\U000E0001", R"(\U000e0001)"},        // language tag
      {"\u00ad", R"(\u00ad)"},                // soft hyphen
      {"\u200b\u2028", R"(\u200b\u2028)"},    // zero-width space, line separator
      {"\xcd\xb8", R"(\u0378)"},              // unassigned
      {"\xf0\xaf\xa8\xa0", R"(\U0002fa20)"},  // unassigned, above the BMP
      {"a\u1680b", R"(a\u1680b)"},            // Ogham space mark
      {"\u3000", R"(\u3000)"},                // ideographic space
      {"\x1b[2J\n", R"(\x1b[2J\n)"},
      {"\xff", R"(\xff)"},
      {"中文 é\u0301", "中文 é\u0301"},  // printable text and combining marks as they are
  };
  for (const auto& [arg, quoted] : cases) {
    SCOPED_TRACE(quoted);
    Command root("app");
    auto completion = Cmd("completion [bash|zsh|fish|powershell]", "scripts");
    completion->ValidArgs = {"bash", "zsh", "fish", "powershell"};
    completion->Args = OnlyValidArgs();
    completion->Run = [](RunContext&) { return util::Ok(); };
    root.AddCommand(std::move(completion));
    Streams s;
    util::Status st = root.Execute({"completion", arg}, s.io);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "invalid argument \"" + quoted + "\" for \"app completion\"");
    st = root.Execute({arg}, s.io);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "unknown command \"" + quoted + "\" for \"app\"");
  }
}

TEST(RequiredFlags, CheckedAfterTheHookBeforeTheHandler) {
  Trace trace;
  Command root("app");
  root.PersistentPreRun = trace.Record("hook");
  auto up = Cmd("upload");
  up->Flags().String("folder", 'f', "", "folder").Required();
  up->Flags().String("pool", 'p', "", "pool");
  up->Run = trace.Record("upload");
  root.AddCommand(std::move(up));
  Streams s;
  util::Status st = root.Execute({"upload", "-p", "x"}, s.io);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "required flag(s) not given: --folder");
  EXPECT_EQ(trace.events, std::vector<std::string>{"hook:app upload"});
  trace.events.clear();
  ASSERT_TRUE(root.Execute({"upload", "-f", ""}, s.io));
  EXPECT_EQ(trace.events.back(), "upload:app upload");
}

TEST(BuiltinFlags, StepAsideForCallerShorthands) {
  Command root("app");
  root.Version = "v9";
  bool verbose = false, host = false;
  root.PersistentFlags().Bool("verbose", 'v', false, "verbose", &verbose);
  root.PersistentFlags().Bool("host", 'h', false, "host", &host);
  root.Run = [](RunContext&) { return util::Ok(); };
  Streams s;
  ASSERT_TRUE(root.Execute({"-v", "-h"}, s.io));
  EXPECT_TRUE(verbose);
  EXPECT_TRUE(host);
  EXPECT_EQ(s.out.str(), "");
  ASSERT_TRUE(root.Execute({"--version"}, s.io));
  EXPECT_EQ(s.out.str(), "app version v9\n");
  const std::string help = root.HelpText();
  EXPECT_NE(help.find("\n      --help      show help for app\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\n      --version   show the version of app\n"), std::string::npos) << help;
}

TEST(DisableFlagParsing, WordsAfterTheCommandStayAsTheyAre) {
  Trace trace;
  Command root("app");
  std::string config;
  root.PersistentFlags().String("config", 'C', "", "config", &config);
  root.PersistentPreRun = trace.Record("hook");
  auto raw = Cmd("__raw");
  raw->Hidden = true;
  raw->DisableFlagParsing = true;
  raw->Run = trace.Record("raw");
  root.AddCommand(std::move(raw));
  auto other = Cmd("other");
  other->Run = trace.Record("other");
  root.AddCommand(std::move(other));
  Streams s;
  ASSERT_TRUE(root.Execute({"-C", "c", "__raw", "job", "--po", "-h", "--", "x"}, s.io));
  EXPECT_EQ(config, "c");
  EXPECT_EQ(trace.events, (std::vector<std::string>{"hook:app __raw job --po -h -- x",
                                                    "raw:app __raw job --po -h -- x"}));
}

TEST(HelpLayout, AlignedSectionsWithChineseTexts) {
  Command root("app [command]", "应用命令行工具");
  root.Version = "v1";
  root.PersistentFlags().String("config", 'C', "/tmp/c.yaml", "配置文件", nullptr);
  auto cfg = Cmd("config", "配置客户端凭证和设置");
  cfg->Run = [](RunContext&) { return util::Ok(); };
  cfg->Aliases = {"cfg"};
  cfg->Flags().StringList("label", 'l', "标签 (key=value)");
  cfg->Flags().Int32("replicas", 0, 1, "副本数");
  cfg->Flags().Bool("force", 0, false, "强制\n第二行");
  Command& cfgRef = root.AddCommand(std::move(cfg));
  auto pod = Cmd("pod", "实例管理");
  pod->Run = [](RunContext&) { return util::Ok(); };
  root.AddCommand(std::move(pod));
  root.InitDefaultHelpCommand();

  EXPECT_EQ(root.HelpText(),
            "应用命令行工具\n"
            "\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Commands:\n"
            "  config   配置客户端凭证和设置\n"
            "  pod      实例管理\n"
            "  help     Show the help of a command\n"
            "\n"
            "Flags:\n"
            "  -C, --config string   配置文件 (default \"/tmp/c.yaml\")\n"
            "  -h, --help            show help for app\n"
            "  -v, --version         show the version of app\n"
            "\n"
            "Run \"app <command> --help\" for the help of a command.\n");
  EXPECT_EQ(cfgRef.HelpText(),
            "配置客户端凭证和设置\n"
            "\n"
            "Usage:\n"
            "  app config [flags]\n"
            "\n"
            "Aliases:\n"
            "  config, cfg\n"
            "\n"
            "Flags:\n"
            "  -l, --label strings    标签 (key=value)\n"
            "      --replicas int32   副本数 (default 1)\n"
            "      --force            强制\n"
            "                         第二行\n"
            "  -h, --help             show help for config\n"
            "\n"
            "Global Flags:\n"
            "  -C, --config string   配置文件 (default \"/tmp/c.yaml\")\n");
}

TEST(HelpLayout, UseLineWithoutFlagsMarker) {
  Command root("app");
  auto c = Cmd("completion [bash|zsh|fish|powershell]", "scripts");
  c->DisableFlagsInUseLine = true;
  c->Run = [](RunContext&) { return util::Ok(); };
  Command& ref = root.AddCommand(std::move(c));
  EXPECT_EQ(ref.UseLine(), "app completion [bash|zsh|fish|powershell]");
  ref.DisableFlagsInUseLine = false;
  EXPECT_EQ(ref.UseLine(), "app completion [bash|zsh|fish|powershell] [flags]");
}

TEST(Io, OneReaderServesEveryPrompt) {
  Command root("app");
  std::vector<std::string> answers;
  root.Run = [&](RunContext& rc) {
    for (int i = 0; i < 4; ++i) {
      rc.io.out << "Q" << i << ": ";
      auto line = rc.io.ReadLine();
      answers.push_back(!line ? "<end>" : line->text + (line->terminated ? "" : "<no eol>"));
    }
    return util::Ok();
  };
  Streams s;
  s.in.str("first\r\nsecond\nlast");
  ASSERT_TRUE(root.Execute({}, s.io));
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "last<no eol>", "<end>"}));
  EXPECT_EQ(s.out.str(), "Q0: Q1: Q2: Q3: ");
}

// Records flushes so the test sees that a prompt is pushed out before the read waits.
class FlushCounter : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(Io, ReaderFlushesOutputBeforeEachRead) {
  FlushCounter buf;
  std::ostream out(&buf);
  std::istringstream in("a\n\n");
  std::ostringstream err;
  Io io(in, out, err);
  out << "prompt: ";
  auto a = io.ReadLine();
  EXPECT_EQ(buf.syncs, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, "a");
  auto empty = io.ReadLine();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->text, "");
  EXPECT_TRUE(empty->terminated);
  EXPECT_FALSE(io.ReadLine());
  EXPECT_EQ(buf.syncs, 3);
}

}  // namespace
}  // namespace cli
