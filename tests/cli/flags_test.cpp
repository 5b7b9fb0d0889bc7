// Flag parsing through a real command tree: values, presence and errors for whole command lines.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace cli {
namespace {

// app [-C config] run [flags] args...
class FlagLines : public ::testing::Test {
 protected:
  // Builds the tree once per test. The bound variables are declared after root, but all members
  // are initialised before this body runs, so the flags bind to live objects.
  FlagLines() {
    root.Use = "app [command]";
    root.PersistentFlags().String("config", 'C', "def.yaml", "config file", &config);
    auto run = std::make_unique<Command>("run", "runs");
    auto& f = run->Flags();
    f.String("name", 'n', "", "name", &name);
    f.Bool("verbose", 'V', false, "verbose", &verbose);
    f.Bool("all", 'a', false, "all", &all);
    // The default is true while the member starts as false, so a true value after a plain run can
    // only come from the flag.
    f.Bool("quiet", 'q', true, "quiet", &quiet);
    f.Int("count", 'c', 1, "count", &count);
    f.Int32("small", 0, 0, "int32", &small);
    f.Int64("big", 0, 0, "int64", &big);
    f.StringList("label", 'l', "labels", &labels);
    f.StringArray("file", 'f', "files", &files);
    f.IntList("ids", 0, "ids", &ids);
    // Two spellings of one value.
    f.String("ak", 0, "", "access key", &ak);
    // Both flags write to the same variable but stay separate flags, each with its own presence
    // and its own place in the NFlag count.
    f.String("access-key", 0, "", "access key", &ak);
    // The handler copies what it was given into the fixture, so that tests can compare it after
    // Execute has returned.
    run->Run = [this](RunContext& rc) {
      positional = rc.args;
      nflag = rc.NFlag();
      return util::Ok();
    };
    // The pointer is taken from the returned reference because run is empty once moved.
    runCmd = &root.AddCommand(std::move(run));
  }

  util::Status Exec(const std::vector<std::string>& args) {
    positional.clear();
    // If the handler is not reached, nflag stays at -1, which differs from the 0 of a run that had
    // no flags.
    nflag = -1;
    return root.Execute(args, io);
  }

  // The bound variable of a text, bool or integer flag, as a command line writes it.
  std::string Shown(const std::string& flag) const {
    // The map is rebuilt on each call so that it holds the current values. Looking up a flag that
    // is not listed, such as label or ak, throws std::out_of_range, so an expected value in a
    // LineCase can name only the flags listed here.
    const std::map<std::string, std::string> shown = {
        {"config", config},
        {"name", name},
        {"verbose", verbose ? "true" : "false"},
        {"all", all ? "true" : "false"},
        {"quiet", quiet ? "true" : "false"},
        {"count", std::to_string(count)},
        {"small", std::to_string(small)},
        {"big", std::to_string(big)},
    };
    return shown.at(flag);
  }

  std::istringstream in;
  std::ostringstream out, err;
  // Streams cannot be copied, so io has to refer to the three above. Members are initialised in
  // declaration order, so it must stay below them.
  Io io{in, out, err};
  Command root;
  Command* runCmd = nullptr;

  std::string config, name, ak;
  bool verbose = false, all = false, quiet = false;
  int count = 0;
  int32_t small = 0;
  int64_t big = 0;
  std::vector<std::string> labels, files;
  std::vector<int> ids;
  std::vector<std::string> positional;
  int nflag = -1;
};

// The defaults let a row stop early. Leaving out positional still demands that there are no
// arguments, whereas leaving out nflag drops that check.
struct LineCase {
  std::vector<std::string> args = {};
  std::string error = {};                          // empty: the line must succeed
  std::map<std::string, std::string> values = {};  // flag -> Shown, each must also be Changed
  std::vector<std::string> positional = {};
  int nflag = -1;  // -1: not checked
};

TEST_F(FlagLines, CommandLinesGiveValuesPresenceAndErrors) {
  const std::vector<LineCase> cases = {
      // The four ways of giving a value.
      {{"run", "--name=x"}, "", {{"name", "x"}}, {}, 1},
      {{"run", "--name", "x"}, "", {{"name", "x"}}, {}, 1},
      {{"run", "-nx"}, "", {{"name", "x"}}, {}, 1},
      {{"run", "-n", "x"}, "", {{"name", "x"}}, {}, 1},
      {{"run", "-n=x"}, "", {{"name", "x"}}, {}, 1},
      {{"run", "--name=a=b"}, "", {{"name", "a=b"}}},
      {{"run", "--name", ""}, "", {{"name", ""}}, {}, 1},
      // A value word is taken whatever it looks like.
      {{"run", "--name", "--verbose"}, "", {{"name", "--verbose"}}, {}, 1},
      {{"run", "--count", "-5"}, "", {{"count", "-5"}}},
      // Bool shorthands stack; the first one taking a value takes the rest.
      {{"run", "-aV"}, "", {{"all", "true"}, {"verbose", "true"}}, {}, 2},
      {{"run", "-aVn", "x"}, "", {{"all", "true"}, {"verbose", "true"}, {"name", "x"}}, {}, 3},
      {{"run", "-anxy"}, "", {{"all", "true"}, {"name", "xy"}}},
      {{"run", "-q=false"}, "", {{"quiet", "false"}}},
      // Bare bool is true, an explicit false is false, a following word is positional.
      {{"run", "--verbose"}, "", {{"verbose", "true"}}},
      {{"run", "--quiet=false"}, "", {{"quiet", "false"}}, {}, 1},
      {{"run", "--verbose", "false"}, "", {{"verbose", "true"}}, {"false"}},
      // Written with the default value still counts as present.
      {{"run", "--count", "1", "--quiet"}, "", {{"count", "1"}, {"quiet", "true"}}, {}, 2},
      // "--" ends the flags; a lone "-" is an argument.
      {{"run", "--", "--name", "x"}, "", {}, {"--name", "x"}, 0},
      {{"run", "-", "a"}, "", {}, {"-", "a"}, 0},
      {{"run", "a", "-n", "x", "b"}, "", {{"name", "x"}}, {"a", "b"}, 1},
      // Persistent flag before and after the subcommand name.
      {{"-C", "c.yaml", "run"}, "", {{"config", "c.yaml"}}, {}, 1},
      {{"--config=c.yaml", "run", "-n", "x"}, "", {{"config", "c.yaml"}, {"name", "x"}}, {}, 2},
      {{"run", "-C", "c.yaml"}, "", {{"config", "c.yaml"}}, {}, 1},
      // Repeats count once; the last write wins.
      {{"run", "-n", "a", "--name", "b", "-V"}, "", {{"name", "b"}, {"verbose", "true"}}, {}, 2},
      // Integers: decimal with an optional sign, range-checked per width.
      {{"run", "--count", "+7"}, "", {{"count", "7"}}},
      {{"run", "--small", "-2147483648"}, "", {{"small", "-2147483648"}}},
      {{"run", "--big", "9223372036854775807"}, "", {{"big", "9223372036854775807"}}},
      {{"run", "--small", "2147483648"},
       "invalid value \"2147483648\" for flag --small: out of range"},
      {{"run", "--count", "2147483648"},
       "invalid value \"2147483648\" for flag -c/--count: out of range"},
      {{"run", "--big", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag --big: out of range"},
      {{"run", "--count", "12a"},
       "invalid value \"12a\" for flag -c/--count: not a decimal integer"},
      {{"run", "--count", "0x10"},
       "invalid value \"0x10\" for flag -c/--count: not a decimal integer"},
      {{"run", "--count", ""}, "invalid value \"\" for flag -c/--count: not a decimal integer"},
      {{"run", "--count", "+-1"},
       "invalid value \"+-1\" for flag -c/--count: not a decimal integer"},
      {{"run", "--verbose=maybe"}, "invalid value \"maybe\" for flag -V/--verbose: not a boolean"},
      // Unknown flags, missing values, bad syntax.
      {{"run", "--nope"}, "unknown flag: --nope"},
      {{"run", "-z"}, "unknown flag: -z"},
      {{"run", "-az"}, "unknown flag: -z in -az"},
      {{"run", "-a\u00e9"}, "unknown flag: -\u00e9 in -a\u00e9"},
      {{"run", "--name"}, "flag --name needs a value"},
      {{"run", "-an"}, "flag -n needs a value"},
      {{"run", "---name"}, "malformed flag: ---name"},
      {{"run", "--=x"}, "malformed flag: --=x"},
      // A flag of the subcommand is not known before its name.
      {{"--name", "x", "run"}, "unknown flag: --name"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    // All rows share the assertions below, so the joined line is what identifies a failing one. A
    // failed ASSERT leaves the test and skips the remaining rows.
    SCOPED_TRACE(line);
    util::Status st = Exec(c.args);
    if (!c.error.empty()) {
      // A row with an expected error checks only the message. Values, presence and arguments are
      // not compared after a failed line.
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(st.has_value()) << st.error().message();
    for (const auto& [flag, value] : c.values) {
      // The lookup starts at run but must also find config, which is defined on the root.
      const Flag* f = runCmd->FindFlag(flag);
      ASSERT_NE(f, nullptr) << flag;
      EXPECT_EQ(Shown(flag), value) << flag;
      EXPECT_TRUE(f->Changed()) << flag;
    }
    // The reverse check: a flag the row does not list must be unchanged. As one tree serves all
    // rows, this also catches presence left over from an earlier one. After "-anxy" has set all
    // and name, the "-q=false" row requires both to be unset again.
    for (const Flag* f : runCmd->EffectiveFlags()) {
      if (!c.values.contains(f->Name())) {
        EXPECT_FALSE(f->Changed()) << f->Name();
      }
    }
    EXPECT_EQ(positional, c.positional);
    if (c.nflag >= 0) {
      EXPECT_EQ(nflag, c.nflag);
    }
  }
}

TEST_F(FlagLines, BoundVariablesSeeDefaultsAndResetBetweenRuns) {
  // Gives text, integer, list and inherited flags values that differ from their defaults, so the
  // plain run below has something to undo.
  ASSERT_TRUE(Exec({"run", "-n", "x", "-c", "5", "-l", "a", "-C", "other"}));
  EXPECT_EQ(name, "x");
  EXPECT_EQ(count, 5);
  EXPECT_EQ(config, "other");
  // With no flags written, the variables must return to the flag defaults, not to the members'
  // initial values: count becomes 1 where the member began at 0. The reset also has to reach
  // config, which belongs to the root.
  ASSERT_TRUE(Exec({"run"}));
  EXPECT_EQ(name, "");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(quiet);
  EXPECT_EQ(config, "def.yaml");
  // List flags append, so without a reset the "a" of the first run would still be here.
  EXPECT_TRUE(labels.empty());
  EXPECT_FALSE(runCmd->FindFlag("name")->Changed());
  EXPECT_EQ(nflag, 0);
}

TEST_F(FlagLines, TwoNamesBoundToOneVariableLastWins) {
  // The order on the command line decides, not the order of definition. The same two flags are
  // swapped in the second run, and the result swaps with them.
  ASSERT_TRUE(Exec({"run", "--ak", "first", "--access-key", "second"}));
  EXPECT_EQ(ak, "second");
  // Two flags were written, so the count is 2 even though they share one variable.
  EXPECT_EQ(nflag, 2);
  ASSERT_TRUE(Exec({"run", "--access-key", "second", "--ak", "first"}));
  EXPECT_EQ(ak, "first");
  EXPECT_TRUE(runCmd->FindFlag("ak")->Changed());
  EXPECT_TRUE(runCmd->FindFlag("access-key")->Changed());
}

// Compares the two kinds of text list. A StringList value is read as a CSV record, so "a,b" adds
// two items; a StringArray value is kept whole, so it adds one. An empty value adds nothing to the
// first kind and one empty string to the second.
TEST_F(FlagLines, ListFlagsAcrossOccurrences) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> labels, files;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {{"run", "-l", "a,b", "--label", "c"}, {"a", "b", "c"}, {}, {}},
      {{"run", "-l", "a", "-l", "", "-l", "b"}, {"a", "b"}, {}, {}},
      {{"run", "-l", "x,\"y,z\""}, {"x", "y,z"}, {}, {}},
      {{"run", "-f", "a,b", "-f", "c"}, {}, {"a,b", "c"}, {}},
      {{"run", "-f", ""}, {}, {""}, {}},
      {{"run", "--ids", "1,-2", "--ids", "3", "--ids", ""}, {}, {}, {1, -2, 3}},
  };
  for (const auto& c : cases) {
    // In these rows the third word is the first value given to the flag, which is enough to tell
    // them apart.
    SCOPED_TRACE(c.args[2]);
    util::Status st = Exec(c.args);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    // All three lists are compared in each row, so items left by an earlier row show up. The file
    // rows expect no labels although the rows before them set some.
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(ids, c.ids);
  }
  // Columns count from 1, so the quote in a"b is at column 2. The message shows the value in its
  // escaped form, hence the extra backslash.
  util::Status quote = Exec({"run", "-l", "a\"b"});
  ASSERT_FALSE(quote.has_value());
  EXPECT_EQ(quote.error().message(),
            "invalid value \"a\\\"b\" for flag -l/--label: "
            "quote inside an unquoted field at column 2");
  // The value splits into "1", "" and "2", and the empty middle item is not a number. A wholly
  // empty value has no items at all, which is why it is accepted above.
  util::Status bad = Exec({"run", "--ids", "1,,2"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "invalid value \"1,,2\" for flag --ids: not a decimal integer in item \"\"");
}

TEST(Csv, OneRecordPerOccurrence) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
    std::string error;
  };
  // Empty text has no fields, while a quoted empty string is one empty field and a lone comma
  // separates two. Spaces belong to the field, so a quote after a leading space is inside an
  // unquoted field. An unclosed quote is reported where it opens: in x,"a,b that is column 3. Text
  // after a closing quote is reported at its own first character: in a,"b"c the c is at column 6.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"a", {"a"}, ""},
      {"a,b", {"a", "b"}, ""},
      {" a , b", {" a ", " b"}, ""},
      {"a,", {"a", ""}, ""},
      {",", {"", ""}, ""},
      {"\"\"", {""}, ""},
      {"\"a,b\",c", {"a,b", "c"}, ""},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}, ""},
      {"x,\"\",y", {"x", "", "y"}, ""},
      {"a\"b", {}, "quote inside an unquoted field at column 2"},
      {" \"a\"", {}, "quote inside an unquoted field at column 2"},
      {"\"ab", {}, "unclosed quote at column 1"},
      {"x,\"a,b", {}, "unclosed quote at column 3"},
      {"\"a\"b", {}, "text after a closing quote at column 4"},
      {"a,\"b\"c", {}, "text after a closing quote at column 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseCsvRecord(c.text);
    if (!c.error.empty()) {
      // The result must be known to be a failure before its error is read, and a success before it
      // is dereferenced.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.error);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(*r, c.fields);
    }
  }
}

TEST(FlagDefinitions, DuplicateNamesAbort) {
  // The statement runs in a child process, so its abort does not end the test program; the text is
  // matched against what the child writes to stderr. The second flag has another type and no
  // shorthand, so the long name alone must cause the clash.
  EXPECT_DEATH(
      {
        FlagSet set;
        set.String("x", 'x', "", "");
        set.Bool("x", 0, false, "");
      },
      "defined twice");
  // Here the long names differ and only the shorthand is shared.
  EXPECT_DEATH(
      {
        FlagSet set;
        set.String("x", 'x', "", "");
        set.Bool("y", 'x', false, "");
      },
      "already in use");
}

}  // namespace
}  // namespace cli
