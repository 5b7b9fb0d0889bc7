// The hidden completion request: what a tree offers for the words typed so far, and the answer
// as the shell scripts read it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/complete.hpp"

namespace cli {
namespace {

// app [--config/-C file] [--verbose]
//   job            (group)  list [--output/-o yaml|json] [--page n], stop
//   completion     ValidArgs bash zsh
//   secret         hidden
//   raw            DisableFlagParsing
//   files          no list: file names
class CompleteRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.PersistentFlags()
        .String("config", 'C', "", "config file")
        .Complete([](const CompletionRequest& req) {
          return Completion{{{std::string(req.toComplete) + "a.yaml"}, {"b.yaml", "second"}},
                            Directive::Default};
        });
    root.PersistentFlags().Bool("verbose", 0, false, "more output");
    auto job = std::make_unique<Command>("job", "任务管理");
    auto list = std::make_unique<Command>("list", "列出任务");
    list->Run = [](RunContext&) { return util::Ok(); };
    list->Flags().String("output", 'o', "", "format").Complete([](const CompletionRequest&) {
      return Completion{{{"yaml", "YAML"}, {"json"}}, Directive::NoFileComp};
    });
    list->Flags().Int("page", 0, 1, "page");
    list->ValidArgsFunction = [](const CompletionRequest& req) {
      std::string seen;
      for (const auto& a : req.args) seen += a + ",";
      return Completion{{{"id-" + seen + std::string(req.toComplete)}}, Directive::NoFileComp};
    };
    job->AddCommand(std::move(list));
    auto stop = std::make_unique<Command>("stop", "停止任务");
    stop->Run = [](RunContext&) { return util::Ok(); };
    job->AddCommand(std::move(stop));
    job->ValidArgsFunction = [](const CompletionRequest& req) {
      Completion c{{}, Directive::NoFileComp};
      for (const char* v : {"stop\t停止", "stop", "sync"}) {
        if (std::string_view(v).starts_with(req.toComplete)) c.candidates.emplace_back(v);
      }
      return c;
    };
    root.AddCommand(std::move(job));
    auto completion = std::make_unique<Command>("completion", "scripts");
    completion->ValidArgs = {"bash", "zsh"};
    completion->Args = ExactValidArgs(1);
    completion->Run = [](RunContext&) { return util::Ok(); };
    root.AddCommand(std::move(completion));
    auto secret = std::make_unique<Command>("secret", "hidden one");
    secret->Hidden = true;
    secret->Run = [](RunContext&) { return util::Ok(); };
    root.AddCommand(std::move(secret));
    auto raw = std::make_unique<Command>("raw", "raw words");
    raw->DisableFlagParsing = true;
    raw->Run = [](RunContext&) { return util::Ok(); };
    root.AddCommand(std::move(raw));
    auto files = std::make_unique<Command>("files", "takes files");
    files->Run = [](RunContext&) { return util::Ok(); };
    root.AddCommand(std::move(files));
    root.InitDefaultHelpCommand();
  }

  std::string Answer(const std::vector<std::string>& words) {
    std::ostringstream out;
    WriteCompletion(out, CompleteWords(root, words));
    return out.str();
  }

  Command root{"app [command]"};
};

TEST_F(CompleteRequest, OffersWhatTheWordsReach) {
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  } cases[] = {
      // Subcommands by prefix, with their Short text; hidden and inert ones never.
      {{"co"}, "completion\tscripts\n:1\n"},
      {{""},
       "job\t任务管理\ncompletion\tscripts\nraw\traw words\nfiles\ttakes files\n"
       "help\tShow the help of a command\n:1\n"},
      {{},
       "job\t任务管理\ncompletion\tscripts\nraw\traw words\nfiles\ttakes files\n"
       "help\tShow the help of a command\n:1\n"},
      {{"sec"}, ":1\n"},
      // A command with an argument function: its answer alone, as it returns it (here it
      // filters by prefix itself and repeats a subcommand).
      {{"job", ""}, "stop\t停止\nstop\nsync\n:1\n"},
      {{"job", "l"}, ":1\n"},
      // Flags before the subcommand are skipped with their values.
      {{"-C", "x.yaml", "--verbose", "job", "s"}, "stop\t停止\nstop\nsync\n:1\n"},
      // Valid arguments: for the first argument only.
      {{"completion", "z"}, "zsh\n:1\n"},
      {{"completion", "bash", ""}, ":1\n"},
      // Flag names: long ones by prefix, with shorthands for a lone "-".
      {{"job", "list", "--o"}, "--output\tformat\n:1\n"},
      {{"completion", "-"},
       "--help\tshow help for completion\n-h\tshow help for completion\n--config\tconfig file\n"
       "-C\tconfig file\n--verbose\tmore output\n:1\n"},
      // Flag values: after the flag word, glued with "=", after a shorthand; an inherited flag's
      // completion is reached from below.
      {{"job", "list", "--output", ""}, "yaml\tYAML\njson\n:1\n"},
      {{"job", "list", "-o", "y"}, "yaml\tYAML\njson\n:1\n"},
      {{"job", "list", "--output=j"}, "--output=yaml\tYAML\n--output=json\n:1\n"},
      {{"job", "list", "-C", "./"}, "./a.yaml\nb.yaml\tsecond\n:0\n"},
      // A flag without a completion of its own: files allowed.
      {{"job", "list", "--page", ""}, ":0\n"},
      {{"job", "list", "--nope=x"}, ":1\n"},
      // A value after the flag is consumed, a bool flag takes none; the argument function sees
      // the positional arguments already complete.
      {{"job", "list", "--page", "2", "--verbose", "a", "b"}, "id-a,b\n:1\n"},
      {{"job", "list", "--", "-x"}, "id--x\n:1\n"},
      // Unknown flags do not stop the walk.
      {{"job", "--bogus", "list", "q"}, "id-q\n:1\n"},
      // Nothing listed: file names allowed.
      {{"files", ""}, ":0\n"},
      // Every word after a command that parses no flags is an argument.
      {{"raw", "--"}, ":0\n"},
      // The automatic help command completes command names.
      {{"help", "job", "s"}, "stop\t停止任务\n:1\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& w : c.words) label += "[" + w + "]";
    EXPECT_EQ(Answer(c.words), c.answer) << label;
  }
}

// A group whose argument function lists its subcommands itself: that list is the answer for the
// first word, in its order, whatever has been typed, with the function's directive; neither the
// subcommand names nor the static list are added. A command that asks for the subcommand names
// beside its function gets them first, by prefix, and the function's candidates after them.
TEST(CompleteFunctionAnswer, StandsAsReturned) {
  Command root("app [command]");
  root.ValidArgsFunction = [](const CompletionRequest& req) {
    if (!req.args.empty()) return Completion{{}, Directive::NoFileComp};
    return Completion{{{"grp   a group"}, {"other"}}, Directive::NoFileComp};
  };
  root.SubcommandsBesideArgsFunction = true;
  auto grp = std::make_unique<Command>("grp", "a group");
  grp->ValidArgs = {"static"};
  grp->ValidArgsFunction = [](const CompletionRequest& req) {
    if (!req.args.empty()) return Completion{{{"after-" + req.args[0]}}, Directive::Default};
    return Completion{
        {{"zeta\tlast one"}, {"alpha\tfirst one"}, {"alpha"}, {"gone\tnot a command"}},
        Directive::Default};
  };
  for (const char* name : {"alpha", "zeta", "beta"}) {
    auto sub = std::make_unique<Command>(name, std::string("the ") + name);
    sub->Run = [](RunContext&) { return util::Ok(); };
    grp->AddCommand(std::move(sub));
  }
  root.AddCommand(std::move(grp));
  auto plain = std::make_unique<Command>("plain", "no function");
  plain->Run = [](RunContext&) { return util::Ok(); };
  root.AddCommand(std::move(plain));

  const std::string grpList = "zeta\tlast one\nalpha\tfirst one\nalpha\ngone\tnot a command\n:0\n";
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  } cases[] = {
      {{"grp", ""}, grpList},
      {{"grp", "b"}, grpList},
      {{"grp", "zeta"}, grpList},
      {{"grp", "x", ""}, "after-x\n:0\n"},
      {{""}, "grp\ta group\nplain\tno function\ngrp   a group\nother\n:1\n"},
      {{"p"}, "plain\tno function\ngrp   a group\nother\n:1\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    WriteCompletion(out, CompleteWords(root, c.words));
    std::string label;
    for (const auto& w : c.words) label += "[" + w + "]";
    EXPECT_EQ(out.str(), c.answer) << label;
  }
}

TEST(CompleteAnswer, OneCandidatePerLine) {
  std::ostringstream out;
  WriteCompletion(out, {{{"a b", "two\nlines\tand tab"}, {"create\t创建任务"}, {"x\ny"}},
                        Directive::NoFileComp});
  // A tab inside a value is already the description separator; line ends never survive.
  EXPECT_EQ(out.str(), "a b\ttwo lines and tab\ncreate\t创建任务\nx y\n:1\n");
}

// The request goes through a normal run: the pre-run hook sees the hidden command and its raw
// words, and a refusal there is the run's failure (the scripts then offer nothing).
TEST(CompleteCommand, RunsThroughTheHook) {
  Command root("app");
  std::vector<std::string> hookArgs;
  std::string hookCmd;
  bool refuse = false;
  root.PersistentPreRun = [&](RunContext& rc) -> util::Status {
    hookCmd = rc.cmd.Name();
    hookArgs = rc.args;
    if (refuse) return util::Fail("no profile");
    return {};
  };
  auto sub = std::make_unique<Command>("sub", "a sub");
  sub->Run = [](RunContext&) { return util::Ok(); };
  root.AddCommand(std::move(sub));

  std::istringstream in;
  std::ostringstream out, err;
  Io io(in, out, err);
  ASSERT_TRUE(root.Execute({"__complete", "--help", "s"}, io));
  EXPECT_EQ(hookCmd, "__complete");
  EXPECT_EQ(hookArgs, (std::vector<std::string>{"--help", "s"}));
  EXPECT_EQ(out.str(), "sub\ta sub\n:1\n");

  out.str("");
  ASSERT_TRUE(root.Execute({"__complete", ""}, io));
  EXPECT_EQ(out.str(), "sub\ta sub\nhelp\tShow the help of a command\n:1\n");

  refuse = true;
  out.str("");
  auto st = root.Execute({"__complete", ""}, io);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "no profile");
  EXPECT_EQ(out.str(), "");

  // Hidden: neither listed in help nor offered.
  EXPECT_EQ(root.HelpText().find("__complete"), std::string::npos);
  root.InitDefaultCompleteCommand();
  int n = 0;
  for (const auto& c : root.Commands()) n += c->Name() == "__complete";
  EXPECT_EQ(n, 1);
}

TEST(CompleteScripts, NamedAfterTheProgram) {
  struct Case {
    std::string (*make)(std::string_view);
    std::vector<std::string> has;
  } cases[] = {
      {BashCompletionScript, {"__my_tool_complete()", "complete -F __my_tool_complete my-tool\n"}},
      {ZshCompletionScript, {"#compdef my-tool\n", "compdef __my_tool_complete my-tool\n"}},
      {FishCompletionScript, {"complete -c my-tool -f -a '(__my_tool_complete)'\n"}},
      {PowerShellCompletionScript,
       {"Register-ArgumentCompleter -Native -CommandName 'my-tool'", "__complete @words $current",
        "$LASTEXITCODE -ne 0", "$directive -eq '1'", "CompletionResult]::new($value, $value"}},
  };
  for (const Case& c : cases) {
    std::string script = c.make("my-tool");
    EXPECT_EQ(script.find("@FN@"), std::string::npos);
    EXPECT_EQ(script.find("@PROG@"), std::string::npos);
    for (const auto& part : c.has) EXPECT_NE(script.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace cli
