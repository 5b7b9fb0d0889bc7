/*
 * Exercises the helpers behind the dev instance commands, from parsing key=value lists and paging
 * answers to reading, printing and saving documents. Most checks compare whole strings, so the
 * wording of prompts and errors is part of what is fixed here. Tests that touch the disk share a
 * fixture that changes the working directory of the process, and the time test changes its TZ
 * variable. Both are process-wide state and are put back afterwards, so these tests must not run
 * in parallel threads.
 */
#include "cmd/shared/devsvc.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "services/vokt/dev/records.hpp"
#include "util/fs.hpp"

namespace vokt::cmd {
namespace {

namespace fs = std::filesystem;
namespace dev = services::vokt::dev;

TEST(SplitKV, PiecesBlanksRepeatsAndFaults) {
  // Pieces are cut at commas and trimmed, blank ones are skipped, and a repeated key keeps its
  // last value, so a ends up as 3.
  auto m = splitKV(" a = 1 , ,b=2,a=3");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(*m, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));

  struct Case {
    std::string text;
    std::map<std::string, std::string> want;
  };
  // Only the first '=' separates, so "a=b=c" gives the value "b=c". An empty value is allowed, and
  // input without a single filled piece gives an empty map.
  for (const Case& c : std::vector<Case>{
           {"a=", {{"a", ""}}},
           {"a=b=c", {{"a", "b=c"}}},
           {"", {}},
           {" , ", {}},
       }) {
    auto got = splitKV(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  struct Bad {
    std::string text, message;
  };
  // One bad piece fails the whole list, even after good ones. An empty key is reported just like
  // an absent '='.
  for (const Bad& c : std::vector<Bad>{
           {"x", "segment \"x\" is missing '='"},
           {"a=1,=2", "segment \"=2\" is missing '='"},
           {"a=1, x ", "segment \"x\" is missing '='"},  // split pieces are trimmed first
       }) {
    auto got = splitKV(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
  // A single segment is quoted as it was given, blanks and all.
  auto one = splitOneKV("  noeq ");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message(), "segment \"  noeq \" is missing '='");
  // Key and value are trimmed after the split, while blanks in a rejected segment survive into its
  // message.
  auto kv = splitOneKV(" K = v=1 ");
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->first, "K");
  EXPECT_EQ(kv->second, "v=1");
}

// One exchange at the paging prompt. When ok is false the reader is expected to fail with "EOF",
// and want is then not looked at.
struct PagingCase {
  const char* name;
  bool hasPrev, hasNext;
  std::string input;
  bool ok;
  PagingAction want;
  std::string out;
};

// Test listings show the case's name rather than the bytes of the record.
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, PromptsAndAnswers) {
  const PagingCase& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  auto got = readPagingAction(io, c.hasPrev, c.hasNext);
  // The output is compared before the result because the prompt is written even when reading then
  // fails.
  EXPECT_EQ(out.str(), c.out);
  ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error().message());
  if (c.ok) {
    EXPECT_EQ(*got, c.want);
  } else {
    EXPECT_EQ(got.error().message(), "EOF");
  }
}

// A move is offered only if its page exists, and asking for a missing one counts as invalid and
// prompts again. With neither page the answer is quit, and the waiting "n" brings no prompt.
// Answers are trimmed and may be upper case, and an empty line quits. A line needs its line feed:
// after the invalid "x", the final "n" without one is treated as end of input, not as next.
INSTANTIATE_TEST_SUITE_P(
    Cases, Paging,
    ::testing::Values(
        PagingCase{"NeitherPageNoPrompt", false, false, "n\n", true, PagingQuit, ""},
        PagingCase{"MissingMoveIsInvalidThenUpperP", true, false, "n\n  P \n", true, PagingPrev,
                   "[p: prev, q: quit]: Invalid input\n[p: prev, q: quit]: "},
        PagingCase{"BothNext", true, true, "N\n", true, PagingNext,
                   "[n: next, p: prev, q: quit]: "},
        PagingCase{"EmptyLineQuits", false, true, "\n", true, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"QQuits", false, true, "q\r\n", true, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"EndOfInput", false, true, "", false, PagingQuit, "[n: next, q: quit]: "},
        PagingCase{"LastLineWithoutLineFeed", false, true, "x\nn", false, PagingQuit,
                   "[n: next, q: quit]: Invalid input\n[n: next, q: quit]: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Several codes may share a name, as 7 and 8 do. A code without a name, such as 12 or -1, is shown
// as its decimal number instead of failing.
TEST(DevStatus, NamesAndCodesWithoutOne) {
  EXPECT_EQ(devStatusNames().size(), 13u);
  EXPECT_EQ(devStatusText(19), "abnormal");
  EXPECT_EQ(devStatusText(7), "updating");
  EXPECT_EQ(devStatusText(8), "updating");
  EXPECT_EQ(devStatusText(0), "creating");
  EXPECT_EQ(devStatusText(12), "12");
  EXPECT_EQ(devStatusText(-1), "-1");
}

TEST(CheckAPIErr, OnlyAFilledCodeFails) {
  // The code alone decides: a filled message with an empty code is still a success.
  EXPECT_TRUE(checkAPIErr("", "ignored", "r"));
  auto st = checkAPIErr("X", "m", "r");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "API error: code=X message=m requestId=r");
}

TEST(Documents, JsonOrYamlKeysAndEmptyInput) {
  dev::CreateDevInstanceArgs doc;
  // Leading blanks do not hide the JSON, and the key matches its field regardless of case.
  ASSERT_TRUE(yamlOrJSONUnmarshal("  \n {\"NAME\":\"j\"}", doc));
  EXPECT_EQ(doc.Name, "j");

  dev::CreateDevInstanceArgs y;
  // YAML keys that look like a number or a boolean must arrive as text, since the target is a map
  // of strings. The value yes likewise stays "yes" and does not become true.
  auto st = yamlOrJSONUnmarshal("NAME: n\nconf:\n  envs:\n    1: one\n    true: yes\n", y);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(y.Name, "n");
  ASSERT_TRUE(y.Conf && y.Conf->Envs);
  EXPECT_EQ(*y.Conf->Envs, (std::map<std::string, std::string>{{"1", "one"}, {"true", "yes"}}));

  dev::CreateDevInstanceArgs kept;
  kept.Name = "keep";
  // Empty or blank input succeeds and leaves the record as it was, so values set beforehand
  // survive.
  ASSERT_TRUE(yamlOrJSONUnmarshal("", kept));
  ASSERT_TRUE(yamlOrJSONUnmarshal(" \n\t", kept));
  EXPECT_EQ(kept.Name, "keep");

  auto bad = yamlOrJSONUnmarshal("a: [1", kept);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("yaml parse failed: ")) << bad.error().message();
  // Well-formed YAML still fails when a list stands where the field holds text.
  auto wrongKind = yamlOrJSONUnmarshal("name: [1]", kept);
  EXPECT_FALSE(wrongKind);
}

TEST(Documents, GenericYamlRoundTripsThroughTheDocumentReader) {
  dev::CreateDevInstanceArgs doc;
  doc.Name = "n<&>";
  doc.Conf.emplace();
  doc.Conf->UpdatedAt = 1742000000;
  doc.Conf->Resources.emplace().CPUs = 4;
  doc.Conf->Resources->Memory = 2500000;
  auto y = genericYAML(doc);
  ASSERT_TRUE(y) << y.error().message();
  // Large integers come out in exponent form, so 1742000000 is written as 1.742e+09. The reader
  // must turn that back into the exact integer, which the second half of this test checks.
  EXPECT_NE(y->find("    updatedAt: 1.742e+09\n"), std::string::npos) << *y;
  EXPECT_NE(y->find("        memory: 2.5e+06\n"), std::string::npos) << *y;
  // Keys are sorted: conf before creator before name.
  EXPECT_LT(y->find("conf:"), y->find("creator:"));
  EXPECT_LT(y->find("creator:"), y->find("name:"));

  dev::CreateDevInstanceArgs back;
  auto st = yamlOrJSONUnmarshal(*y, back);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_TRUE(back.Conf && back.Conf->Resources);
  EXPECT_EQ(back.Conf->UpdatedAt, 1742000000);
  EXPECT_EQ(back.Conf->Resources->Memory, 2500000);
  EXPECT_EQ(back.Name, "n<&>");
}

TEST(Documents, PrintJsonIndentsAndEscapes) {
  dev::Url u{.URL = "a<b>&c"};
  std::ostringstream out;
  ASSERT_TRUE(printJSON(out, u));
  EXPECT_EQ(out.str(), "{\n  \"url\": \"a\\u003cb\\u003e\\u0026c\"\n}\n");
}

TEST(LocalTime, FollowsTheZone) {
  const char* old = std::getenv("TZ");
  // A copy is needed because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  // In POSIX notation the sign is reversed: CST-8 lies 8 hours east of UTC, so instant 0 reads
  // 08:00. The tzset call makes the C library take up the new value.
  setenv("TZ", "CST-8", 1);
  tzset();
  EXPECT_EQ(formatLocalTime(0), "1970-01-01 08:00:00");
  EXPECT_EQ(formatLocalTime(1742000000), "2025-03-15 08:53:20");
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(formatLocalTime(0), "1970-01-01 00:00:00");
  // An absent TZ and an empty one mean different things, so a variable that was not set is removed
  // again. The checks above do not abort on failure, so this part is still reached.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Runs each test in a fresh working directory.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, which therefore has to be a writable array.
    char tmpl[] = "/tmp/vokt-devsvc-XXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // Leave the directory first, so that the process does not stay in one that has been removed.
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  fs::path root_, old_;
};

TEST_F(Files, ExportTargetsStayInTheWorkspace) {
  struct Case {
    std::string name, format, want;
  };
  // Only the last path element of the name is used, and each ".." in it becomes "_": "a/b..c" is
  // cut to "b..c" and then gives "b_c". An empty name turns into ".".
  for (const Case& c : std::vector<Case>{
           {"my-dev", "json", "workspace/vokt/my-dev-copy.json"},
           {"my-dev", "yaml", "workspace/vokt/my-dev-copy.yaml"},
           {"a/b..c", "json", "workspace/vokt/b_c-copy.json"},
           {"", "json", "workspace/vokt/.-copy.json"},
           {"x/..", "json", "workspace/vokt/_-copy.json"},
           {"...", "json", "workspace/vokt/_.-copy.json"},
       }) {
    auto p = exportTargetPath("", c.name, c.format);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(*p, c.want) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(root_ / "workspace" / "vokt"));
  // A given path is returned as it stands, ignoring name and format, and its parent directory is
  // not created.
  auto given = exportTargetPath("out/x.txt", "ignored", "yaml");
  ASSERT_TRUE(given);
  EXPECT_EQ(*given, "out/x.txt");
  EXPECT_FALSE(fs::exists(root_ / "out"));

  // A file where the workspace directory belongs stops the export.
  fs::remove_all(root_ / "workspace");
  ASSERT_TRUE(util::WriteFileAtomic("workspace", "x", 0644));
  auto blocked = exportTargetPath("", "n", "json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message().starts_with("failed to create workspace directory: "));
}

TEST_F(Files, SecretDocumentsArePrivate) {
  ASSERT_TRUE(writeDocumentFile("plain.json", "{}", false));
  ASSERT_TRUE(writeDocumentFile("secret.json", "{}", true));
  // Replacing the content must not widen the mode, which is still 0600 below.
  ASSERT_TRUE(writeDocumentFile("secret.json", "{\"a\":1}", true));  // replaced whole
  struct stat st {};
  ASSERT_EQ(::stat("plain.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat("secret.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*util::ReadFile("secret.json"), "{\"a\":1}");
}

TEST_F(Files, FormatsAndTemplateDirectories) {
  // The format is matched regardless of case and returned in lower case. The flag decides whether
  // an empty format means json or is an error.
  EXPECT_EQ(*documentFormat("YAML", false), "yaml");
  EXPECT_EQ(*documentFormat("", true), "json");
  auto empty = documentFormat("", false);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "unsupported format:  (json / yaml)");
  EXPECT_EQ(documentFormat("Xml", true).error().message(), "unsupported format: Xml (json / yaml)");

  // Conversion to YAML sorts the keys, while JSON text is passed through unchanged.
  EXPECT_EQ(*exportText("{\n  \"b\": 1,\n  \"a\": 2\n}", "yaml"), "a: 2\nb: 1\n");
  EXPECT_EQ(*exportText("{}", "json"), "{}");

  auto cwd = templateDir("");
  ASSERT_TRUE(cwd);
  // The temporary directory may be reached through a symbolic link, so the expected path is
  // resolved before comparing.
  EXPECT_EQ(fs::path(*cwd), fs::canonical(root_));
  ASSERT_TRUE(util::WriteFileAtomic("f", "x", 0644));
  EXPECT_EQ(templateDir("f").error().message(), "path is not a directory: f");
  EXPECT_EQ(templateDir("nope").error().message(),
            "path does not exist or is not accessible: stat nope: no such file or directory");
}

}  // namespace
}  // namespace vokt::cmd
