// The config group as a user meets it: the built binary over a temporary HOME and working
// directory, answers piped in (or typed at a pseudo-terminal), and the files it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::Sandbox;

// Runs the built binary in sandbox directories and compares its printed output, its exit status
// and the exact bytes of the files it writes. Most tests are tables: a case puts files in place,
// runs one command and checks the result, with Profile() building both the input files and the
// expected ones. The fixture gives every test a sandbox whose settings name known endpoints; tests
// whose cases must not see each other's files make a fresh one per case. Questions are answered
// through piped text, except in the tests that use Terminal, which forks the binary onto a
// pseudo-terminal to observe echo and interrupts.
constexpr const char* kBj = "bj.vokt.test:8001";
constexpr const char* kGz = "gz.vokt.test:8002";

// Gives cn-bj and cn-gz endpoints of their own, so a profile shows which region its endpoint was
// taken from; nothing reachable is configured.
void UseOwnEndpoints(Sandbox& sb) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
  // cn-bj and cn-beijing share one endpoint here, so both spellings lead to the same stored value.
  // The call must come before the first run that is expected to store or show an endpoint.
  sb.SetSettings(std::string("regionEndpoints:\n") + "  cn-bj: \"" + kBj + "\"\n" +
                 "  cn-beijing: \"" + kBj + "\"\n" + "  cn-gz: \"" + kGz + "\"\n" +
                 "releaseStoreBase: \"" + closed + "/cli/release\"\n" + "docsUrl: \"" + closed +
                 "\"\n");
}

// "{home}" and "{work}" in a text stand for the sandbox's directories.
std::string Expand(const Sandbox& sb, std::string s) {
  // The first pair spells out its type because the list's element type is deduced from it; the
  // second is then converted to the same type.
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{home}", sb.home()}, {"{work}", sb.work()}}) {
    // The search starts again from the front after each replacement, so repeated placeholders are
    // handled too. It ends only because a sandbox path does not itself contain the placeholder.
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  }
  return s;
}

// A path of a case: expanded, and relative ones under the working directory.
fs::path At(const Sandbox& sb, const std::string& p) {
  // Expansion has to come before the absolute test: "{home}/.vokt/config" is relative as written
  // and absolute once expanded, while "p.yaml" stays relative and lands under the working
  // directory.
  fs::path full = Expand(sb, p);
  return full.is_absolute() ? full : sb.work() / full;
}

// GoogleTest builds a new fixture object per test, so tests do not see each other's files. Cases
// looped over inside one test do share `sb`, and such loops must reset or allow for what earlier
// cases left.
class ConfigE2E : public ::testing::Test {
 protected:
  // Covers the fixture's own sandbox only. A test that makes another Sandbox has to call
  // UseOwnEndpoints on it before it can expect kBj or kGz.
  void SetUp() override { UseOwnEndpoints(sb); }

  // This member hides the free function of the same name inside the tests, which is why cases
  // working on a fresh sandbox write ::Expand.
  std::string Expand(const std::string& s) const { return ::Expand(sb, s); }
  std::string List() const { return sb.ReadFile(sb.home() / ".vokt" / "config_manager.yaml"); }
  std::string DefaultProfile() const { return (sb.home() / ".vokt" / "config").string(); }

  Sandbox sb;
};

// Builds a profile byte for byte as the command is expected to write it: fixed key order, four
// spaces under credentials, and "" for an empty value. Values are inserted without escaping, so a
// caller expecting a quoted value passes the quotes itself, as the masked secrets do.
std::string Profile(const std::string& region, const std::string& ak, const std::string& sk,
                    const std::string& endpoint, const std::string& pool = "",
                    const std::string& queue = "", const std::string& user = "") {
  auto q = [](const std::string& v) { return v.empty() ? std::string("\"\"") : v; };
  return "region: " + q(region) + "\ncredentials:\n    accesskey: " + q(ak) +
         "\n    secretkey: " + q(sk) + "\nendpoint: " + q(endpoint) + "\ndefaultpool: " + q(pool) +
         "\ndefaultqueue: " + q(queue) + "\nvoktusername: " + q(user) + "\n";
}

// Gives the permission bits alone, without the file type. A path that cannot be examined gives -1,
// which never equals 0600, so a file that was not written fails the check as well.
int ModeOf(const fs::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// The six questions follow each other on one line because piped answers are not echoed, so no line
// break comes between them. The empty brackets are those of a run with no existing profile.
constexpr const char* kAllPrompts =
    "Access Key ID []: Secret Access Key []: Region []: Default Pool []: Default Queue []: VOKT "
    "Username []: ";

// ---------------------------------------------------------------------------------------------

TEST_F(ConfigE2E, FlagModeWritesExactlyTheValuesGiven) {
  // "stale:1" belongs to no configured region. If it is still there after a run, the endpoint was
  // carried over instead of being taken from the region again.
  const std::string full = Profile("cn-bj", "AK0", "SK0", "stale:1", "p0", "q0", "amy");
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // written before the run
    std::vector<std::string> args;
    std::string path;  // the profile written
    // Expected output with placeholders. It names the profile as the user typed it, so "conf/"
    // gives "conf/config", not an absolute path.
    std::string out;
    std::string text;
  };
  // With `full` on disk, --region cn-gz must turn cn-bj into cn-gz and stale:1 into kGz and keep
  // the rest. In the -C case the expected text has no pool, queue or user, which shows that
  // nothing from other.yaml leaks into the default profile. The --path cases fix how a path is
  // read: "conf/", an existing directory and "nested/deeper" all get "/config" appended, while
  // "team.yaml" is taken as the file.
  const Case cases[] = {
      {"every value into a new default profile",
       {},
       {"config", "--ak", "AK1", "--sk", "SK1", "--region", "cn-gz", "--default-pool", "p1",
        "--default-queue", "q1", "--vokt-username", "bob"},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-gz", "AK1", "SK1", kGz, "p1", "q1", "bob")},
      {"only the region and its endpoint change",
       {{"{home}/.vokt/config", full}},
       {"config", "--region", "cn-gz"},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-gz", "AK0", "SK0", kGz, "p0", "q0", "amy")},
      {"a value written as its default, the empty text, still replaces the profile's",
       {{"{home}/.vokt/config", full}},
       {"config", "--default-pool", "", "--access-key", ""},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-bj", "", "SK0", kBj, "", "q0", "amy")},
      {"a profile without credentials gets the key and an empty secret",
       {{"{home}/.vokt/config", "region: cn-bj\ndefaultpool: p0\n"}},
       {"config", "--ak", "A"},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-bj", "A", "", kBj, "p0")},
      {"-C counts as a flag: the default profile is rewritten unchanged",
       {{"{home}/.vokt/config", "region: cn-bj\ncredentials: {accesskey: AK0, secretkey: SK0}\n"},
        {"other.yaml", full}},
       {"-C", "other.yaml", "config"},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-bj", "AK0", "SK0", kBj)},
      {"an unknown region stores no endpoint",
       {},
       {"config", "--region", "cn-mars", "--sk", "S"},
       "{home}/.vokt/config",
       "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-mars", "", "S", "")},
      {"--path ending in a separator names a directory",
       {},
       {"config", "--path", "conf/", "--ak", "A"},
       "conf/config",
       "Configuration updated successfully in conf/config\n",
       Profile("", "A", "", "")},
      {"--path naming an existing directory",
       {{"existing/keep", ""}},
       {"config", "--path", "existing", "--ak", "A"},
       "existing/config",
       "Configuration updated successfully in existing/config\n",
       Profile("", "A", "", "")},
      {"--path with an extension is the file",
       {},
       {"config", "--path", "team.yaml", "--region", "cn-bj"},
       "team.yaml",
       "Configuration updated successfully in team.yaml\n",
       Profile("cn-bj", "", "", kBj)},
      {"--path without extension that does not exist is a directory",
       {},
       {"config", "--path", "nested/deeper", "--ak", "A"},
       "nested/deeper/config",
       "Configuration updated successfully in nested/deeper/config\n",
       Profile("", "A", "", "")},
      {"set with --path and a value flag",
       {{"s.yaml", full}},
       {"config", "set", "--path", "s.yaml", "--default-queue", "q9"},
       "s.yaml",
       "Configuration updated successfully in s.yaml\n",
       Profile("cn-bj", "AK0", "SK0", kBj, "p0", "q9", "amy")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A sandbox per case keeps directories and list entries of one case from deciding the next,
    // since whether a path already exists changes how --path is read.
    Sandbox fresh;
    UseOwnEndpoints(fresh);
    // An empty text still has a use here: "existing/keep" is written only so that the directory
    // "existing" is there before the run.
    for (const auto& [path, text] : c.files) fresh.WriteFile(At(fresh, path), text);
    RunResult r = fresh.Run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, ::Expand(fresh, c.out));
    const fs::path written = At(fresh, c.path);
    // Comparing the whole file also catches a dropped, added or reordered key, which searching for
    // single values would miss.
    EXPECT_EQ(fresh.ReadFile(written), c.text);
    // The profile holds the secret key, so just its owner may read it. The check covers profiles
    // that were there before the run as well as new ones.
    EXPECT_EQ(ModeOf(written), 0600);
    // The profile is recorded (absolute) in the list; the current choice is untouched.
    const std::string list = fresh.ReadFile(fresh.home() / ".vokt" / "config_manager.yaml");
    // The indentation and the line break are part of the search, so a longer path that merely
    // begins with this one does not count. weakly_canonical gives the absolute form even if the
    // case named the file relatively.
    EXPECT_NE(list.find("    - " + fs::weakly_canonical(written).string() + "\n"),
              std::string::npos)
        << list;
    EXPECT_TRUE(list.starts_with("currentConfigPath: \"\"\n")) << list;
  }
}

// A file that is there but does not load as a profile is never replaced: the command names the
// file and the cause, asks nothing, and leaves it byte for byte.
TEST_F(ConfigE2E, AFileThatIsNoProfileIsNeverOverwritten) {
  struct Case {
    const char* name;
    std::string path;  // the file (or directory) that must stay as it is
    std::string text;  // empty: a directory
    std::vector<std::string> args;
    std::string named;  // the file as the message names it
  };
  // The text with the NUL byte is given its length, 47, because a std::string made from a plain
  // literal would stop at that byte. Editing that text means counting again.
  const Case cases[] = {
      {"YAML error, flag mode",
       "{home}/.vokt/config",
       "region: [cn-bj\n",
       {"config", "--ak", "A"},
       "{home}/.vokt/config"},
      {"YAML error, interactive",
       "{home}/.vokt/config",
       "region: [cn-bj\n",
       {"config"},
       "{home}/.vokt/config"},
      // What YAML forbids, though a lenient reader would take it: the lines after an open quote
      // become part of the secret, a NUL byte is read as another character.
      {"double quote left open",
       "{home}/.vokt/config",
       "region: cn-gz\ncredentials:\n    accesskey: AK\n    secretkey: \"SK\nendpoint: x\n",
       {"config", "--region", "cn-bj"},
       "{home}/.vokt/config"},
      {"NUL byte in a value",
       "{home}/.vokt/config",
       std::string("region: cn-gz\ncredentials:\n    accesskey: A\0bK\n", 47),
       {"config", "--region", "cn-bj"},
       "{home}/.vokt/config"},
      {"--path naming some other file",
       "notes.txt",
       "shopping list\n- milk\n",
       {"config", "--path", "notes.txt", "--sk", "S"},
       "notes.txt"},
      {"--path naming some other file, interactive",
       "notes.txt",
       "just some notes\nand more\n",
       {"config", "set", "--path", "notes.txt"},
       "notes.txt"},
      {"create over a directory ./.vokt/config",
       ".vokt/config",
       "",
       {"config", "create", "--ak", "A", "--sk", "S"},
       "./.vokt/config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = At(sb, c.path);
    std::error_code ec;
    // The cases share one sandbox and several use the same path, once as a file and once as a
    // directory, so whatever the previous case left there is removed first.
    fs::remove_all(p, ec);
    if (c.text.empty()) {
      // A directory where the profile file should be is the case in which something exists but
      // cannot be read as a file.
      fs::create_directories(p);
    } else {
      sb.WriteFile(p, c.text);
    }
    // A complete set of valid answers is piped in on purpose. If the command went on to ask, it
    // would have all it needs to replace the file, and the checks below would show it.
    RunResult r = sb.Run(c.args, "A\nS\ncn-bj\n\n\n\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.starts_with("failed to load existing config file " + Expand(c.named) +
                                  ", it was left unchanged: "))
        << r.out;
    // The first question is enough to look for: if it was not printed, the refusal came before any
    // asking.
    EXPECT_EQ(r.out.find("Access Key ID ["), std::string::npos) << r.out;
    if (c.text.empty()) {
      EXPECT_TRUE(fs::is_directory(p));
      // Also rules out that the command took the directory as a place for a profile and put a file
      // inside it.
      EXPECT_TRUE(fs::is_empty(p));
    } else {
      EXPECT_EQ(sb.ReadFile(p), c.text);
    }
  }
}

// Checks three things together: what is shown before the questions, what an empty answer keeps,
// and that the masked secret on the screen is never what gets saved.
TEST_F(ConfigE2E, InteractiveModeAsksEveryValueAndKeepsEmptyAnswers) {
  // The secret has ten characters, so the mask is six stars followed by the last four:
  // "******5678".
  const std::string full = Profile("cn-bj", "AK0", "SECRET5678", "stale:1", "p0", "q0", "amy");
  // The masked secret is passed with its quotes because an unquoted YAML value cannot begin with a
  // star. The endpoint is expected to be empty in this display, although the file holds stale:1
  // and the saved profile gets the region's endpoint.
  const std::string dump =
      "Current configuration:\n" +
      Profile("cn-bj", "AK0", "\"******5678\"", "", "p0", "q0", "amy") +
      "\n\nPress Enter to keep current value or input new value:\n"
      "Access Key ID [AK0]: Secret Access Key [******5678]: Region [cn-bj]: Default Pool [p0]: "
      "Default Queue [q0]: VOKT Username [amy]: \n";
  struct Case {
    const char* name;
    // No value means that the profile does not exist at all, which leads to the "No existing
    // configuration found" opening instead of the display of current values.
    std::optional<std::string> before;
    std::string input;
    std::string out;
    std::string after;
  };
  // The three cases that start from `full` expect the same display, since it is printed before any
  // answer is read. In the last one only "AK2" arrives before the input ends, so the other five
  // questions get no answer and keep cn-bj, the old secret, p0, q0 and amy.
  const Case cases[] = {
      {"a new profile from six answers, blanks around them dropped", std::nullopt,
       "AK1\n  SK1  \ncn-gz\np1\nq1\nbob\n",
       std::string("No existing configuration found. Please input new values:\n") + kAllPrompts +
           "\nConfiguration updated successfully in {home}/.vokt/config\n",
       Profile("cn-gz", "AK1", "SK1", kGz, "p1", "q1", "bob")},
      {"Enter at every question keeps every value, the real secret included", full, "\n\n\n\n\n\n",
       dump + "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-bj", "AK0", "SECRET5678", kBj, "p0", "q0", "amy")},
      {"new secret and region, the rest kept", full, "\nNEWSECRET99\ncn-gz\n\n\n\n",
       dump + "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-gz", "AK0", "NEWSECRET99", kGz, "p0", "q0", "amy")},
      {"the end of the input keeps the remaining values", full, "AK2\n",
       dump + "Configuration updated successfully in {home}/.vokt/config\n",
       Profile("cn-bj", "AK2", "SECRET5678", kBj, "p0", "q0", "amy")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Cases reuse the default profile's path, so the one written by the previous case has to go
    // before a case that expects none. The error code keeps a failed removal from throwing.
    fs::remove(DefaultProfile(), ec);
    if (c.before) sb.WriteFile(DefaultProfile(), *c.before);
    RunResult r = sb.Run({"config"}, c.input);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Expand(c.out));
    // This is where a mask saved by mistake would show: after six empty answers the file must hold
    // SECRET5678, not the starred form that was displayed.
    EXPECT_EQ(sb.ReadFile(DefaultProfile()), c.after);
    EXPECT_EQ(ModeOf(DefaultProfile()), 0600);
    EXPECT_EQ(r.out.find("SECRET5678"), std::string::npos);
  }
}

// For create, the number of flags written decides, not which ones: none or one asks, two or more
// write directly. This differs from plain `config`, where the flag-mode test shows that a single
// --ak is enough to write.
TEST_F(ConfigE2E, CreateAndSetChooseTheirModeByTheFlagsWritten) {
  // Piped into every case, also those that must not ask. If such a case did read them, AKI and SKI
  // would turn up in its profile.
  const std::string answers = "AKI\nSKI\ncn-bj\n\n\n\n";
  const std::string asked = Profile("cn-bj", "AKI", "SKI", kBj);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool interactive;
    std::string path;  // the profile written; empty: none
    std::string text;
  };
  // In the case with just --ak A, the expected profile holds AKI from the answers, which proves
  // that the flag's value was dropped. Adding -C to --region brings the count to two, so that case
  // writes cn-gz without asking.
  const Case cases[] = {
      {"create alone asks and writes the file ./.vokt/config",
       {"config", "create"},
       true,
       "./.vokt/config",
       asked},
      {"a single value flag asks, and its value is not used",
       {"config", "create", "--ak", "A"},
       true,
       "./.vokt/config",
       asked},
      {"two value flags write without asking",
       {"config", "create", "--ak", "A", "--sk", "S"},
       false,
       "./.vokt/config",
       Profile("", "A", "S", "")},
      {"-C is a flag given too",
       {"config", "create", "--region", "cn-gz", "-C", "x"},
       false,
       "./.vokt/config",
       Profile("cn-gz", "", "", kGz)},
      {"--path alone asks", {"config", "create", "--path", "p.yaml"}, true, "p.yaml", asked},
      {"--path and a value flag write",
       {"config", "create", "--path", "p.yaml", "--ak", "A"},
       false,
       "p.yaml",
       Profile("", "A", "", "")},
      {"set --path alone asks", {"config", "set", "--path", "s.yaml"}, true, "s.yaml", asked},
      {"config with an argument that is no subcommand asks",
       {"config", "foo"},
       true,
       "{home}/.vokt/config",
       asked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A ./.vokt/config left by one case would give the next one current values to show, and the
    // "No existing configuration found" text expected below would not appear.
    Sandbox fresh;
    UseOwnEndpoints(fresh);
    RunResult r = fresh.Run(c.args, answers);
    const std::string path = ::Expand(fresh, c.path);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string done = "Configuration updated successfully in " + path + "\n";
    // Either way the final line is the same; asking just adds the opening and the six questions
    // before it.
    if (c.interactive) {
      EXPECT_EQ(r.out, std::string("No existing configuration found. Please input new values:\n") +
                           kAllPrompts + "\n" + done);
    } else {
      EXPECT_EQ(r.out, done);
    }
    // A relative path has to be resolved against the sandbox's working directory, because the test
    // process itself runs somewhere else.
    const fs::path written = fs::path(path).is_absolute() ? fs::path(path) : fresh.work() / path;
    // For create, ./.vokt/config has to be the file itself and not a directory with a profile
    // inside.
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_EQ(fresh.ReadFile(written), c.text);
    EXPECT_EQ(ModeOf(written), 0600);
    if (path == "./.vokt/config") {
      // Commands run in this directory read the profile just created.
      RunResult later = fresh.Run({"bash"});
      EXPECT_EQ(later.status, 0) << later.out;
    }
  }

  // set without --path only explains itself.
  Sandbox fresh;
  // The key is given and answers are ready, yet neither may lead to a file. The two checks below
  // cover both places where one could appear, the home profile and the local one.
  RunResult r = fresh.Run({"config", "set", "--ak", "A"}, answers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Please use the --path flag to specify the path where the configuration should be "
            "modified.\n");
  EXPECT_FALSE(fs::exists(fresh.home() / ".vokt" / "config"));
  EXPECT_FALSE(fs::exists(fresh.work() / ".vokt"));
}

// The cases run in order over one sandbox and its list keeps growing. A successful case checks
// that its profile became the current one, a failed case that the list did not change at all.
TEST_F(ConfigE2E, UseSelectsAFileOrADirectory) {
  const std::string profile = Profile("cn-bj", "AK", "SK", kBj);
  sb.WriteFile("p.yaml", profile);
  sb.WriteFile("plain", profile);
  sb.WriteFile("dir/config", profile);
  // A profile with nothing but a region is enough for `config use`; missing credentials do not
  // make it invalid.
  sb.WriteFile("nocreds.yaml", "region: cn-gz\n");
  sb.WriteFile(DefaultProfile(), profile);
  fs::create_directories(sb.work() / "emptydir");
  sb.WriteFile("bad.yaml", "region: [x\n");

  auto switched = [](const std::string& p) {
    return "Successfully switched to configuration file: " + p +
           "\n\nThe configuration has been saved and will be used for all future commands.\n"
           "To view all available configurations, run: vokt config list\n";
  };
  // The path appears twice and is absolute in both places, even though the user typed a relative
  // one. For a directory it is the "config" file looked for inside it.
  auto missing = [](const std::string& p) {
    return "configuration file does not exist: " + p +
           "\n\nPlease ensure the file exists or create it using 'vokt config set --path " + p +
           "'\n";
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // exact, or the start when `prefix`
    // Used where the middle of the message is the YAML reader's own text, which this test leaves
    // open.
    bool prefix = false;
    // The defaults of the last two fields let the failing cases leave them out.
    std::string current = {};  // the list's current path afterwards (when status is 0)
  };
  const Case cases[] = {
      {"a file with .yaml",
       {"config", "use", "p.yaml"},
       0,
       switched("{work}/p.yaml"),
       false,
       "{work}/p.yaml"},
      {"a file without .yaml",
       {"config", "use", "plain"},
       0,
       switched("{work}/plain"),
       false,
       "{work}/plain"},
      {"a directory",
       {"config", "use", "dir"},
       0,
       switched("{work}/dir/config"),
       false,
       "{work}/dir/config"},
      {"the home directory's profile",
       {"config", "use", "~/.vokt/"},
       0,
       switched("{home}/.vokt/config"),
       false,
       "{home}/.vokt/config"},
      {"a profile without credentials",
       {"config", "use", "./nocreds.yaml"},
       0,
       switched("{work}/nocreds.yaml"),
       false,
       "{work}/nocreds.yaml"},
      {"a missing file", {"config", "use", "missing.yaml"}, 2, missing("{work}/missing.yaml")},
      {"a directory without profile",
       {"config", "use", "emptydir/"},
       2,
       missing("{work}/emptydir/config")},
      {"an invalid file", {"config", "use", "bad.yaml"}, 2, "invalid configuration file: ", true},
      {"no argument", {"config", "use"}, 2, "accepts 1 arg(s), received 0\n"},
      {"two arguments", {"config", "use", "a", "b"}, 2, "accepts 1 arg(s), received 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before each run, because earlier successful cases have already changed the list and a
    // failure has to be compared with that state.
    const std::string before = List();
    RunResult r = sb.Run(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.prefix) {
      EXPECT_TRUE(r.out.starts_with(Expand(c.out))) << r.out;
      // The hint is checked against bad.yaml by name, so another case that uses `prefix` for a
      // different file needs this line changed too.
      EXPECT_NE(r.out.find("\n\nPlease check the file format or fix it using 'vokt config set "
                           "--path " +
                           (sb.work() / "bad.yaml").string() + "'\n"),
                std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.out, Expand(c.out));
    }
    if (c.status == 0) {
      // Being at the start of the file and followed by a line break, the match covers the whole
      // first line; no longer path can pass for the expected one.
      EXPECT_TRUE(List().starts_with("currentConfigPath: " + Expand(c.current) + "\n")) << List();
      EXPECT_NE(List().find("    - " + Expand(c.current) + "\n"), std::string::npos) << List();
    } else {
      EXPECT_EQ(List(), before);
    }
  }
}

// Each step builds on the files and the list left by the step before it, so the order of the runs
// matters.
TEST_F(ConfigE2E, ListMarksTheCurrentProfileAndDropsVanishedOnes) {
  // Expected twice: at the start, when nothing has been recorded yet, and at the end, when every
  // recorded file has been deleted.
  const std::string none =
      "No configurations found in ConfigManager.\n"
      "Using default configuration: {home}/.vokt/config\n\n"
      "To add configurations, use: vokt config use <path>\n";
  RunResult r = sb.Run({"config", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Expand(none));

  // Writing a profile records it without choosing it. Both files are therefore listed, in the
  // order they were written, while no current configuration is set.
  ASSERT_EQ(sb.Run({"config", "--path", "a.yaml", "--ak", "A"}).status, 0);
  ASSERT_EQ(sb.Run({"config", "--path", "b.yaml", "--ak", "B"}).status, 0);
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.out, Expand("No current configuration set.\n\n"
                          "Using default configuration: {home}/.vokt/config\n\n"
                          "To add configurations, use: vokt config use <path>\n"
                          "Available configurations:\n"
                          "  1. {work}/a.yaml\n"
                          "  2. {work}/b.yaml\n"
                          "\n* = current configuration\n"));

  // b.yaml is already recorded, so choosing it moves the marker and does not add a second entry
  // for it.
  ASSERT_EQ(sb.Run({"config", "use", "b.yaml"}).status, 0);
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.out, Expand("Current configuration: {work}/b.yaml\n\n"
                          "Available configurations:\n"
                          "  1. {work}/a.yaml\n"
                          "* 2. {work}/b.yaml\n"
                          "\n* = current configuration\n"));

  // Entries whose file is gone are left out and the rest are numbered again: b.yaml goes from 2 to
  // 1 and keeps its star.
  fs::remove(sb.work() / "a.yaml");
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.out, Expand("Current configuration: {work}/b.yaml\n\n"
                          "Available configurations:\n"
                          "* 1. {work}/b.yaml\n"
                          "\n* = current configuration\n"));

  // Now the current profile is the one that is missing. The command still succeeds and reports the
  // default path instead of naming a deleted file.
  fs::remove(sb.work() / "b.yaml");
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Expand(none));
}

TEST_F(ConfigE2E, GetShowsTheProfileWithTheSecretMasked) {
  auto shown = [](const std::string& path, const std::string& profile) {
    return "Current config file: " + path + "\n\nConfiguration content:\n\n" + profile + "\n";
  };
  // Run before any profile is written: without one, `config get` fails with status 2 and does not
  // print an empty profile.
  RunResult r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to load config: config file not exist.path:" + DefaultProfile() + "\n");

  // Thirteen characters give nine stars and the last four in clear, "*********5678".
  sb.WriteFile(DefaultProfile(), Profile("cn-bj", "AK", "TOPSECRET5678", "stale:1", "p", "q", "u"));
  // A secret as short as "abc" is hidden completely as "***"; showing its last characters would
  // give all of it away.
  sb.WriteFile("other.yaml", Profile("cn-gz", "AK2", "abc", ""));
  sb.WriteFile(".vokt/config", Profile("cn-gz", "LOCAL", "LOCALSECRET", ""));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  // The endpoint shown is worked out from the region and not read from the file: stale:1 appears
  // as kBj, and the empty endpoint of other.yaml as kGz.
  const Case cases[] = {
      {"the default profile (the local one is not considered)",
       {"config", "get"},
       shown(DefaultProfile(), Profile("cn-bj", "AK", "\"*********5678\"", kBj, "p", "q", "u"))},
      {"--path as typed",
       {"config", "get", "--path", "other.yaml"},
       shown("other.yaml", Profile("cn-gz", "AK2", "\"***\"", kGz))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r = sb.Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  // After `config use` the same file is shown under its absolute path, as the list stores it,
  // whereas --path above repeats the name as typed.
  ASSERT_EQ(sb.Run({"config", "use", "other.yaml"}).status, 0);
  r = sb.Run({"config", "get"});
  EXPECT_EQ(r.out,
            shown((sb.work() / "other.yaml").string(), Profile("cn-gz", "AK2", "\"***\"", kGz)));
  for (const char* secret : {"TOPSECRET", "LOCALSECRET"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos);
  }
}

// A list past a mebibyte (thousands of profiles, as a script makes them) is read like any other:
// the profile chosen with `config use` stays in force and `config list` shows it.
TEST_F(ConfigE2E, AListOfMoreThanAMebibyteKeepsItsCurrentProfile) {
  // The default profile carries a different access key, so a run that lost the chosen profile and
  // fell back to the default would show DEFAULTAK.
  sb.WriteFile(DefaultProfile(), Profile("cn-bj", "DEFAULTAK", "SK", kBj));
  const std::string chosen = (sb.work() / "chosen.yaml").string();
  sb.WriteFile(chosen, Profile("cn-gz", "CHOSENAK", "SK", kGz));
  // The list file and the output expected from `config list` are built side by side, entry by
  // entry, so their order and numbering agree.
  std::string list = "currentConfigPath: " + chosen + "\nconfigList:\n";
  std::string listed = "Current configuration: " + chosen + "\n\nAvailable configurations:\n";
  // The loop stops by size, not by count: 1,100,000 bytes is just over a mebibyte, which is
  // 1,048,576. It has to run past entry 1000, the chosen profile, and with names of this length it
  // takes several thousand entries.
  for (size_t i = 1; list.size() < 1100 * 1000; ++i) {
    std::string entry = chosen;
    if (i != 1000) {
      // The 120 letters make each entry long, so the size is reached with fewer files, while the
      // name stays below the usual limit of 255 bytes.
      entry = (sb.work() / "many" / (std::string(120, 'n') + "-" + std::to_string(i))).string();
      // The file has to exist, or `config list` would drop the entry. It may be empty, because
      // listing does not need its content.
      sb.WriteFile(entry, "");
    }
    list += "    - " + entry + "\n";
    listed += (i == 1000 ? "* " : "  ") + std::to_string(i) + ". " + entry + "\n";
  }
  listed += "\n* = current configuration\n";
  const fs::path listFile = sb.home() / ".vokt" / "config_manager.yaml";
  sb.WriteFile(listFile, list);

  // The help text prints the default of the configuration flag, which shows the profile in force
  // without naming one on the command line.
  RunResult r = sb.Run({"help"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Global configuration file. (default \"" + chosen + "\")"),
            std::string::npos)
      << r.out.substr(0, 4000);
  r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Current config file: " + chosen + "\n")) << r.out;
  EXPECT_NE(r.out.find("accesskey: CHOSENAK\n"), std::string::npos) << r.out;
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
  // Compared with == inside EXPECT_TRUE so that a failure prints the first 4000 characters instead
  // of two texts of more than a mebibyte.
  EXPECT_TRUE(r.out == listed) << r.out.substr(0, 4000);
  EXPECT_TRUE(List() == list);
}

// Values that are no UTF-8 (set through vokt, a folder named in GBK) are never changed by a
// command that did not set them: each road that writes keeps their bytes, in YAML's binary type,
// and later runs read them as they were.
TEST_F(ConfigE2E, BytesThatAreNoUtf8ComeBackByteForByte) {
  // The expected files below hold these bytes and those of `user` in base64, so a change here
  // needs the matching change there.
  const std::string queue = "\xb6\xd3\xc1\xd0";  // GBK
  const std::string user = "\xd5\xc5\xc8\xfd";
  auto written = [](const std::string& region, const std::string& endpoint) {
    return "region: " + region +
           "\ncredentials:\n    accesskey: AK0\n    secretkey: SK0\nendpoint: " + endpoint +
           "\ndefaultpool: p0\ndefaultqueue: !!binary ttPB0A==\nvoktusername: !!binary "
           "1cXI/Q==\n";
  };
  // The questions show the raw bytes, not the base64 form that stands in the file.
  const std::string shown = "Default Pool [p0]: Default Queue [" + queue + "]: VOKT Username [" +
                            user + "]: \nConfiguration updated successfully in ";

  // Flags and questions on the file as vokt writes it.
  struct Step {
    std::vector<std::string> args;
    std::string answers;
    std::string region, endpoint;
  };
  // Each road changes the region and then changes it back. The second step therefore starts from a
  // file vokt wrote itself, which shows that reading its binary form and writing it again loses
  // nothing.
  const std::pair<const char*, std::vector<Step>> roads[] = {
      {"flags",
       {{{"config", "--region", "cn-gz"}, "", "cn-gz", kGz},
        {{"config", "--region", "cn-bj"}, "", "cn-bj", kBj}}},
      {"questions",
       {{{"config"}, "\n\ncn-gz\n\n\n\n", "cn-gz", kGz},
        {{"config"}, "\n\ncn-bj\n\n\n\n", "cn-bj", kBj}}},
  };
  for (const auto& [road, steps] : roads) {
    SCOPED_TRACE(road);
    // Both roads start from the same file. Its endpoint "x" belongs to no region, so finding kGz
    // or kBj afterwards proves that the profile was really rewritten.
    sb.WriteFile(DefaultProfile(), written("cn-bj", "x"));
    for (const Step& step : steps) {
      RunResult r = sb.Run(step.args, step.answers);
      EXPECT_EQ(r.status, 0) << r.out;
      // Flag steps have no answers and print no questions, so the prompt text is looked for only
      // on the other road.
      if (!step.answers.empty()) {
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
      }
      EXPECT_EQ(sb.ReadFile(DefaultProfile()), written(step.region, step.endpoint));
    }
  }

  // `config use` of a profile in a folder named in GBK: the list keeps the path, later runs use
  // that profile, and the profile itself is not rewritten.
  const fs::path dir = sb.work() / "\xb8\xf6\xc8\xcb";  // "个人"
  const std::string chosen = (dir / "config").string();
  sb.WriteFile(chosen, written("cn-bj", "x"));
  RunResult r = sb.Run({"config", "use", dir.string() + "/"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Successfully switched to configuration file: " + chosen + "\n"))
      << r.out;
  // The list stores a path that is not UTF-8 in the same binary type as the profile's values,
  // while the messages print its bytes as they are.
  EXPECT_TRUE(List().starts_with("currentConfigPath: !!binary ")) << List();
  r = sb.Run({"config", "list"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Current configuration: " + chosen + "\n\n")) << r.out;
  // The entry is number 2 because the runs above have already recorded the default profile as
  // number 1.
  EXPECT_NE(r.out.find("* 2. " + chosen + "\n"), std::string::npos) << r.out;
  r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Current config file: " + chosen + "\n")) << r.out;
  EXPECT_NE(r.out.find("\ndefaultqueue: !!binary ttPB0A==\n"), std::string::npos) << r.out;
  // The endpoint is still "x"; any rewrite would have replaced it with the one of cn-bj.
  EXPECT_EQ(sb.ReadFile(chosen), written("cn-bj", "x"));
}

// A profile that is no YAML text is refused with its line, by flags and by questions alike, and
// no rewrite drops what it holds: text after the root node (which no reader would keep), bytes
// that are not UTF-8 (another tool wrote the profile in GBK).
TEST_F(ConfigE2E, AProfileThatIsNotYamlIsRefusedAndLeftUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"{region: \"cn-bjtest\"}\ndefaultpool: \"p9\"\n",
       "yaml: line 2: did not find expected <document start>"},
      {"region: cn-bj\ncredentials:\n    accesskey: AK0\n    secretkey: SK0\nendpoint: x\n"
       "defaultpool: p0\ndefaultqueue: \xb6\xd3\xc1\xd0\nvoktusername: \xd5\xc5\xc8\xfd\n",
       "yaml: line 7: invalid leading UTF-8 octet"},
  };
  for (const auto& [text, what] : cases) {
    SCOPED_TRACE(text);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "--region", "cn-bjtest"}, {"config"}}) {
      // Tells the two roads apart in a failure message: 3 arguments for the flags, 1 for the
      // questions.
      SCOPED_TRACE(args.size());
      // Written again for each road, so that the second one does not depend on what the first left
      // behind.
      sb.WriteFile(DefaultProfile(), text);
      RunResult r = sb.Run(args, "\n\ncn-bjtest\n\n\n\n");
      EXPECT_NE(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("it was left unchanged: While parsing config: " + what),
                std::string::npos)
          << r.out;
      EXPECT_EQ(sb.ReadFile(DefaultProfile()), text);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// At a terminal: the answers come from a pseudo-terminal, the output goes to a pipe.

class Terminal {
 public:
  // Starts the binary with its input on a new pseudo-terminal and its output on a pipe. If setup
  // fails before the fork, pid_ and out_ stay -1; WaitFor then returns false and the destructor
  // skips what was never opened.
  Terminal(const Sandbox& sb, std::vector<std::string> args) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    // ptsname returns a buffer that later calls may overwrite, so the name is copied at once.
    const std::string slave = ptsname(master_);
    int out[2];
    // The pipe's own descriptors close when the child executes the binary. Its copies on 1 and 2
    // stay open, because dup2 does not carry the close-on-exec flag over.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    // The child gets just these variables, so settings of the user running the tests cannot
    // influence the result.
    std::vector<std::string> env_strings = {"HOME=" + sb.home().string(), "PATH=/usr/bin:/bin",
                                            "VOKT_SETTINGS=" + sb.settings_path().string(),
                                            "LANG=C.UTF-8"};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      env_strings.push_back(std::string("ASAN_OPTIONS=") + asan);
    }
    // These arrays point into the strings above, which must not be changed or moved until execve
    // has run. Preparing them before the fork leaves the child with little more than plain system
    // calls to make.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings{VOKT_BINARY};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string cwd = sb.work().string();

    pid_ = fork();
    if (pid_ == 0) {
      // A session of its own with the terminal as its controlling terminal, so the terminal's
      // interrupt character reaches it.
      setsid();
      int tty = open(slave.c_str(), O_RDWR);
      // _exit and not exit: the child is a copy of the test process and must not run its exit
      // handlers or flush its buffered output a second time.
      if (tty < 0) _exit(126);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      // Both output streams go into one pipe, so prompts and error messages arrive in the order
      // they were written. Only the input is the terminal.
      dup2(out[1], 1);
      dup2(out[1], 2);
      // An ignored signal stays ignored across execve. The reset makes sure an interrupt takes
      // effect even if the test process was started with SIGINT ignored.
      signal(SIGINT, SIG_DFL);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    // The parent must give up its copy of the writing end; while any copy is open, reading the
    // pipe never reports the end and Wait would not finish.
    close(out[1]);
    out_ = out[0];
  }
  ~Terminal() {
    // Reached with a running child when an assertion left the test early. Once Wait has collected
    // the child its pid may belong to another process, so exited_ keeps it from being signalled.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (master_ >= 0) close(master_);
  }

  // Reads the output until it holds `text` (true) or the program ends or time runs out.
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The search starts behind the previous match, so a prompt that was already found cannot
    // satisfy a second wait.
    while (out_text_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !Pump(200)) return false;
    }
    // Moves just past the match and not to the end of the text, because a single read may already
    // hold the next prompt.
    seen_ = out_text_.find(text, seen_) + text.size();
    return true;
  }
  // Writing to the master side acts like a keyboard: the terminal itself handles echo, line ends
  // and the interrupt character before the program reads anything.
  void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }
  // Asks through the master side, which shares its settings with the program's side, so it also
  // works after the program has ended.
  bool Echoing() const {
    struct termios t {};
    tcgetattr(master_, &t);
    return (t.c_lflag & ECHO) != 0;
  }
  // Waits for the end of the program: its exit status, or 128 + the signal.
  int Wait() {
    // The output is read to its end before waiting; otherwise a program blocked on a full pipe
    // would never exit.
    while (Pump(200)) {
    }
    int st = 0;
    waitpid(pid_, &st, 0);
    // Tells the destructor that the pid has been collected.
    exited_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  const std::string& out() const { return out_text_; }
  const std::string& echo() const { return echo_text_; }

 private:
  // One round of reading; false once the output has ended.
  bool Pump(int timeout_ms) {
    if (out_ < 0) return false;
    // The master side is read along with the output, so the echoed characters are collected and do
    // not pile up in the terminal.
    pollfd fds[2] = {{out_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return true;
    char buf[4096];
    if ((fds[1].revents & POLLIN) != 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) echo_text_.append(buf, static_cast<size_t>(n));
    }
    // When the program has closed its end and nothing is left to read, poll may report just
    // POLLHUP. The read that follows then returns 0 and marks the end.
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) {
        close(out_);
        out_ = -1;
        return false;
      }
      out_text_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // -1 stands for not open. Pump also sets out_ back to -1 at the end of the output, so the
  // destructor does not close it twice.
  int master_ = -1, out_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  // Kept apart so a test can tell what the program printed from what the terminal echoed.
  std::string out_text_, echo_text_;
  // Position in out_text_ just behind the last text WaitFor found.
  size_t seen_ = 0;
};

// Each answer is typed only after its prompt has arrived, so every look at the echo setting falls
// at a known point of the dialogue.
TEST_F(ConfigE2E, AtATerminalTheSecretIsNotEchoed) {
  Terminal t(sb, {"config"});
  ASSERT_TRUE(t.WaitFor("Access Key ID []: ")) << t.out();
  EXPECT_TRUE(t.Echoing());
  t.Type("AKTYPED\n");
  ASSERT_TRUE(t.WaitFor("Secret Access Key []: ")) << t.out();
  // Checked as soon as the prompt is seen, so the command has to switch echo off before it prints
  // the prompt, not after.
  EXPECT_FALSE(t.Echoing());
  t.Type("SKHIDDEN\n");
  ASSERT_TRUE(t.WaitFor("Region []: ")) << t.out();
  // Echo has to be back by the next question, not just at the end of the command.
  EXPECT_TRUE(t.Echoing());
  t.Type("cn-bj\n");
  for (const char* prompt : {"Default Pool []: ", "Default Queue []: ", "VOKT Username []: "}) {
    ASSERT_TRUE(t.WaitFor(prompt)) << t.out();
    t.Type("\n");
  }
  EXPECT_EQ(t.Wait(), 0) << t.out();
  // The visible answers must appear in the echo. Without this, finding no SKHIDDEN there could
  // simply mean that no echo was collected.
  EXPECT_NE(t.echo().find("AKTYPED"), std::string::npos) << t.echo();
  EXPECT_NE(t.echo().find("cn-bj"), std::string::npos) << t.echo();
  EXPECT_EQ(t.echo().find("SKHIDDEN"), std::string::npos) << t.echo();
  EXPECT_EQ(t.out().find("SKHIDDEN"), std::string::npos) << t.out();
  EXPECT_EQ(sb.ReadFile(DefaultProfile()), Profile("cn-bj", "AKTYPED", "SKHIDDEN", kBj));
  EXPECT_TRUE(t.Echoing());
}

// An interrupt at the hidden question restores the terminal, ends the command at once and leaves
// the profile as it was.
TEST_F(ConfigE2E, AnInterruptAtTheSecretRestoresTheTerminal) {
  const std::string original = Profile("cn-bj", "AK0", "SK0", kBj);
  sb.WriteFile(DefaultProfile(), original);
  Terminal t(sb, {"config"});
  ASSERT_TRUE(t.WaitFor("Access Key ID [AK0]: ")) << t.out();
  t.Type("AKNEW\n");
  // SK0 has three characters, so the current secret is shown as stars alone.
  ASSERT_TRUE(t.WaitFor("Secret Access Key [***]: ")) << t.out();
  EXPECT_FALSE(t.Echoing());
  // The terminal turns this byte into SIGINT for the program, which works because the child made
  // it its controlling terminal.
  t.Type("\x03");  // the terminal's interrupt character
  // Ended by the command itself, not by the frame's fallback alarm (which would be 128 + 14).
  EXPECT_EQ(t.Wait(), 2) << t.out();
  EXPECT_TRUE(t.out().ends_with("]: context canceled\n")) << t.out();
  EXPECT_TRUE(t.Echoing());
  // AKNEW had already been accepted by then, so this also shows that no answer is saved before the
  // questions are finished.
  EXPECT_EQ(sb.ReadFile(DefaultProfile()), original);
}

// A settings file that names only the full region names: the aliases follow them, so a profile
// with an alias stores and shows its full name's endpoint; an alias the file names keeps its own.
TEST_F(ConfigE2E, RegionAliasesTakeTheirFullNamesEndpoints) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort());
  // Replaces the fixture's settings. Neither cn-bj nor cn-bjtest1 is named here, and cn-gz is
  // given an address that differs from cn-guangzhou's.
  sb.SetSettings(
      "regionEndpoints:\n  cn-beijing: \"bj.only.test:9001\"\n"
      "  cn-guangzhou: \"gz.only.test:9002\"\n  cn-gz: \"gz.own.test:9003\"\n"
      "releaseStoreBase: \"" +
      closed + "/cli/release\"\ndocsUrl: \"" + closed + "\"\n");
  // cn-bj and cn-bjtest1 must both end up with cn-beijing's port 9001. cn-gz keeps its own 9003
  // and does not take 9002 from cn-guangzhou.
  const std::pair<const char*, const char*> cases[] = {
      {"cn-bj", "bj.only.test:9001"},        {"cn-bjtest1", "bj.only.test:9001"},
      {"cn-beijing", "bj.only.test:9001"},   {"cn-gz", "gz.own.test:9003"},
      {"cn-guangzhou", "gz.only.test:9002"},
  };
  for (const auto& [region, endpoint] : cases) {
    SCOPED_TRACE(region);
    // The runs write the same default profile one after another. Each sets the region and both
    // keys, so nothing left by the previous region can pass for a correct result.
    RunResult r = sb.Run({"config", "--region", region, "--ak", "AK", "--sk", "SK"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(sb.ReadFile(DefaultProfile()), Profile(region, "AK", "SK", endpoint));
  }
}

}  // namespace
