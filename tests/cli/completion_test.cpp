// Completion data carried by the tree: static valid arguments, argument and flag value
// completion functions, and their registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.hpp"

namespace cli {
namespace {

// Calls the stored completion functions directly, without parsing any command line, so what is
// checked is the data on the tree and how it is looked up.
TEST(CompletionData, ArgumentsAndFlagValuesAreReachableFromTheTree) {
  Command root("app [command]");
  // A flag completion set at the root is seen from a descendant's inherited flag.
  root.PersistentFlags()
      .String("config", 'C', "", "config")
      .Complete([](const CompletionRequest& req) {
        // The candidate is built from the word being typed, so "./" must come back as "./x.yaml";
        // that shows the request reaches the function.
        return Completion{{{std::string(req.toComplete) + "x.yaml"}, {"/etc/app.yaml"}},
                          Directive::Default};
      });
  root.ValidArgsFunction = [](const CompletionRequest& req) {
    Completion c;
    c.directive = Directive::NoFileComp;
    // A bare string becomes a candidate with an empty description, and the spaces inside it stay
    // part of the value. The braced pair gives value and description.
    if (req.args.empty()) c.candidates = {"config      配置", {"job", "任务管理"}};
    return c;
  };
  auto job = std::make_unique<Command>("job", "任务管理");
  job->ValidArgs = {{"create", "创建任务"}, {"list", "列出任务"}};
  auto list = std::make_unique<Command>("list");
  list->Run = [](RunContext&) { return util::Ok(); };
  // The moved unique_ptr is empty afterwards, so the returned reference is the way to reach the
  // command later.
  Command& listRef = job->AddCommand(std::move(list));
  Command& jobRef = root.AddCommand(std::move(job));

  // The shorthand is defined on the root and asked for two levels below it, so a non-null result
  // means the lookup climbs through the parents.
  const Flag* config = listRef.FindShorthand('C');
  ASSERT_NE(config, nullptr);
  ASSERT_TRUE(config->Completion());
  std::vector<std::string> none;
  Completion values = config->Completion()({listRef, none, "./"});
  EXPECT_EQ(values.directive, Directive::Default);
  EXPECT_EQ(values.candidates, (std::vector<Candidate>{{"./x.yaml"}, {"/etc/app.yaml"}}));

  Completion top = root.ValidArgsFunction({root, none, ""});
  EXPECT_EQ(top.directive, Directive::NoFileComp);
  ASSERT_EQ(top.candidates.size(), 2u);
  EXPECT_EQ(top.candidates[0].value, "config      配置");
  EXPECT_EQ(top.candidates[0].description, "");
  EXPECT_EQ(top.candidates[1], Candidate("job", "任务管理"));
  std::vector<std::string> one{"x"};
  // With one argument already given, the function's args.empty() branch is skipped and no
  // candidates remain.
  EXPECT_TRUE(root.ValidArgsFunction({root, one, ""}).candidates.empty());

  EXPECT_EQ(jobRef.ValidArgs[0], Candidate("create", "创建任务"));

  // The automatic help command completes command names of the level reached.
  root.InitDefaultHelpCommand();
  // The child exists only after InitDefaultHelpCommand has run.
  Command* help = root.FindChild("help");
  ASSERT_NE(help, nullptr);
  // The prefix "j" keeps "job" and drops the other names at the root. With "job" as an argument
  // and nothing typed, the children of job are listed instead.
  Completion topics = help->ValidArgsFunction({*help, none, "j"});
  EXPECT_EQ(topics.candidates, (std::vector<Candidate>{{"job", "任务管理"}}));
  std::vector<std::string> inJob{"job"};
  topics = help->ValidArgsFunction({*help, inJob, ""});
  EXPECT_EQ(topics.candidates, (std::vector<Candidate>{{"list", ""}}));
  EXPECT_EQ(topics.directive, Directive::NoFileComp);
}

TEST(CompletionData, FlagCompletionSetOnDefinition) {
  Command root("app");
  root.Flags()
      .String("framework", 0, "pytorch", "framework")
      .Complete([](const CompletionRequest&) {
        return Completion{{"PyTorch", "Ray"}, Directive::NoFileComp};
      });
  const Flag* f = root.FindFlag("framework");
  std::vector<std::string> none;
  Completion c = f->Completion()({root, none, ""});
  EXPECT_EQ(c.candidates, (std::vector<Candidate>{"PyTorch", "Ray"}));
  EXPECT_EQ(c.directive, Directive::NoFileComp);
  // The help flag is found although this test defines none, and its completion function is empty.
  EXPECT_FALSE(root.FindFlag("help")->Completion());
}

}  // namespace
}  // namespace cli
