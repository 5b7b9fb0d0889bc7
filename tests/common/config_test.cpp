#include "common/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/python_reader.hpp"
#include "common/settings.hpp"
#include "support/helpers.hpp"
#include "support/user_home.hpp"
#include "util/fs.hpp"

namespace vokt::common {
namespace {

namespace fs = std::filesystem;

// A temporary HOME and working directory for each test.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGlobalConfigFile(""); }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testsupport::InHomeAndWork dirs_{"vokt-profile"};
  const fs::path& root_ = dirs_.root();
  const fs::path& home_ = dirs_.home();
  const fs::path& work_ = dirs_.work();
};

TEST_F(ProfileTest, LoadTakesEndpointFromRegionAndFoldsKeyCase) {
  struct Case {
    const char* name;
    std::string yaml;
    std::string region, endpoint, pool, user;
    bool has_creds;
    std::string ak, sk;
  };
  const std::string beijing = RegionEndpoint("cn-beijing");
  ASSERT_FALSE(beijing.empty());
  const Case cases[] = {
      {"alias", "region: cn-bj\ncredentials:\n    accesskey: AK\n    secretkey: '0123'\n", "cn-bj",
       beijing, "", "", true, "AK", "0123"},
      {"test region shares Beijing", "region: cn-bjtest1\n", "cn-bjtest1", beijing, "", "", false,
       "", ""},
      {"unknown region", "region: mars\nendpoint: http://stored\n", "mars", "", "", "", false, "",
       ""},
      {"stored endpoint ignored", "region: cn-beijing\nendpoint: http://elsewhere\n", "cn-beijing",
       beijing, "", "", false, "", ""},
      {"numeric text kept",
       "region: cn-bj\ncredentials:\n    accesskey: 0123\n    secretkey: 1e3\n", "cn-bj", beijing,
       "", "", true, "0123", "1e3"},
      {"other letter cases", "Region: cn-gz\nDefaultPool: p1\nVOKTUSERNAME: bob\n", "cn-gz",
       RegionEndpoint("cn-guangzhou"), "p1", "bob", false, "", ""},
      {"credentials in other case", "Credentials:\n    accesskey: AK\n", "", "", "", "", true, "",
       ""},
      {"null credentials", "credentials: null\n", "", "", "", "", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(work_ / "p.yaml", c.yaml);
    auto cfg = LoadVoktConf((work_ / "p.yaml").string());
    ASSERT_TRUE(cfg) << cfg.error().message();
    EXPECT_EQ(cfg->Region, c.region);
    EXPECT_EQ(cfg->Endpoint, c.endpoint);
    EXPECT_EQ(cfg->DefaultPool, c.pool);
    EXPECT_EQ(cfg->VOKTUsername, c.user);
    ASSERT_EQ(cfg->Credentials.has_value(), c.has_creds);
    if (c.has_creds) {
      EXPECT_EQ(cfg->Credentials->AccessKeyID, c.ak);
      EXPECT_EQ(cfg->Credentials->SecretAccessKey, c.sk);
    }
    EXPECT_EQ(cfg->Retry, 3);
  }
}

TEST_F(ProfileTest, LoadFailures) {
  EXPECT_EQ(LoadVoktConf("").error().message(), "config file unset");
  EXPECT_EQ(LoadVoktConf("missing.yaml").error().message(),
            "config file not exist.path:missing.yaml");
  fs::create_directories(work_ / "adir");
  auto dir = LoadVoktConf("adir");
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message().find("adir"), std::string::npos) << dir.error().message();
  Write(work_ / "bad.yaml", "region: [unclosed\n");
  EXPECT_FALSE(LoadVoktConf("bad.yaml"));
  // What YAML forbids fails the load instead of changing the values read.
  const std::pair<std::string, std::string> forbidden[] = {
      {"credentials:\n    accesskey: AK\n    secretkey: \"SK\nregion: cn-bj\n",
       "While parsing config: yaml: line 3: found unexpected end of stream"},
      {std::string("region: cn-\0bj\n", 15),
       "While parsing config: yaml: line 1: control characters are not allowed"},
  };
  for (const auto& [text, message] : forbidden) {
    Write(work_ / "forbidden.yaml", text);
    auto cfg = LoadVoktConf("forbidden.yaml");
    ASSERT_FALSE(cfg) << text;
    EXPECT_EQ(cfg.error().message(), message);
  }
}

TEST_F(ProfileTest, ProfileFileLayoutIsExact) {
  VoktCliConfig cfg;
  cfg.Region = "cn-bj";
  cfg.Credentials = QizCredentials{"AK", "007"};
  cfg.Endpoint = "api.example:8080";
  cfg.DefaultQueue = "true";
  EXPECT_EQ(MarshalProfile(cfg),
            "region: cn-bj\n"
            "credentials:\n"
            "    accesskey: AK\n"
            "    secretkey: \"007\"\n"
            "endpoint: api.example:8080\n"
            "defaultpool: \"\"\n"
            "defaultqueue: \"true\"\n"
            "voktusername: \"\"\n");
  cfg.Credentials.reset();
  EXPECT_NE(MarshalProfile(cfg).find("\ncredentials: null\n"), std::string::npos);

  ASSERT_TRUE(WriteProfileFile((work_ / "out" / "config").string(), cfg));
  struct stat st {};
  ASSERT_EQ(stat((work_ / "out" / "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = LoadVoktConf((work_ / "out" / "config").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->DefaultQueue, "true");
}

TEST_F(ProfileTest, ConfFilePrecedence) {
  const std::string def = (home_ / ".vokt" / "config").string();
  EXPECT_EQ(GetDefConfFile(), def);
  // Nothing exists: the default, and the list has been created.
  EXPECT_EQ(GetConfFile(), def);
  EXPECT_EQ(Read(home_ / ".vokt" / "config_manager.yaml"),
            "currentConfigPath: \"\"\nconfigList: []\n");

  // A local ./.vokt/config (even a directory) wins over the default.
  fs::create_directories(work_ / ".vokt" / "config");
  EXPECT_EQ(GetConfFile(), "./.vokt/config");

  // The list's current path wins over the local one, while it exists.
  Write(root_ / "chosen.yaml", "region: cn-bj\n");
  ConfigManager manager(GetConfigManagerFile());
  ASSERT_TRUE(manager.SetCurrentConfigPath((root_ / "chosen.yaml").string()));
  EXPECT_EQ(GetConfFile(), (root_ / "chosen.yaml").string());
  fs::remove(root_ / "chosen.yaml");
  EXPECT_EQ(GetConfFile(), "./.vokt/config");
  EXPECT_EQ(manager.Load()->CurrentConfigPath, "");

  SetGlobalConfigFile("override.yaml");
  EXPECT_EQ(GetConfFile(), "override.yaml");
}

TEST_F(ProfileTest, ListCleanupNormalisesAndDeduplicates) {
  Write(work_ / "a.yaml", "");
  Write(work_ / "b.yaml", "");
  const std::string a = (work_ / "a.yaml").string();
  const std::string b = (work_ / "b.yaml").string();
  const fs::path list = home_ / ".vokt" / "config_manager.yaml";
  Write(list, "currentConfigPath: ./b.yaml\nconfigList:\n  - a.yaml\n  - gone.yaml\n  - " + b +
                  "\n  - ./sub/../a.yaml\n");
  ConfigManager manager(GetConfigManagerFile());
  auto data = manager.Load();
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_EQ(data->CurrentConfigPath, b);
  EXPECT_EQ(data->ConfigList, (std::vector<std::string>{a, b}));
  EXPECT_EQ(Read(list),
            "currentConfigPath: " + b + "\nconfigList:\n    - " + a + "\n    - " + b + "\n");
  struct stat st {};
  ASSERT_EQ(stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The clean-up on its own: the same rules, and the cleaned list is what the file holds.
  ConfigData given{.CurrentConfigPath = "gone.yaml", .ConfigList = {"b.yaml", "gone.yaml", b}};
  ASSERT_TRUE(manager.cleanupConfigList(given));
  EXPECT_EQ(given.CurrentConfigPath, "");
  EXPECT_EQ(given.ConfigList, (std::vector<std::string>{b}));
  EXPECT_EQ(Read(list), "currentConfigPath: \"\"\nconfigList:\n    - " + b + "\n");

  // Empty file and empty mapping load as nothing and are rewritten with both keys.
  for (const char* text : {"", "{}\n"}) {
    Write(list, text);
    auto empty = manager.Load();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->ConfigList.empty());
    EXPECT_EQ(Read(list), "currentConfigPath: \"\"\nconfigList: []\n");
  }

  Write(list, "configList: {not: a list}\n");
  EXPECT_EQ(manager.Load().error().message().rfind("解析YAML配置失败: ", 0), 0u);
}

// A list far longer than any real one, as a script might leave it: each file first appears in
// one spelling or another, later spellings of the same file and entries of files that are gone
// are scattered through it. The first spelling of each file stays, absolute, in its place.
TEST_F(ProfileTest, ListCleanupAtScaleKeepsTheFirstOfEachFileInOrder) {
  constexpr size_t kEntries = 45000;
  fs::create_directories(work_ / "p");
  std::vector<std::string> listed;  // as written in the list
  std::vector<std::string> want;    // the files kept, in order
  auto add = [&](std::string entry, const std::string* first) {
    if (listed.size() == kEntries) return;
    listed.push_back(std::move(entry));
    if (first != nullptr) want.push_back(*first);
  };
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (size_t i = 0; listed.size() < kEntries; ++i) {
    const std::string name = std::to_string(i);
    std::ofstream(work_ / "p" / name);  // an empty file is enough: only its existence counts
    const std::string abs = (work_ / "p" / name).string();
    const std::string spellings[] = {abs, "p/" + name, "./p/x/../" + name};
    add(spellings[i % 3], &abs);
    if (i > 0 && next() % 5 == 0) {
      // A file listed before, possibly long before, in another spelling.
      const std::string earlier = std::to_string(next() % i);
      add(next() % 2 ? (work_ / "p" / earlier).string() : "p//" + earlier, nullptr);
    }
    if (next() % 9 == 0) add((work_ / "gone" / name).string(), nullptr);
  }
  ASSERT_GT(want.size(), kEntries * 3 / 4);

  std::string text = "currentConfigPath: ./p/../p/7\nconfigList:\n";
  for (const std::string& e : listed) text += "    - " + e + "\n";
  const fs::path list = home_ / ".vokt" / "config_manager.yaml";
  Write(list, text);

  ConfigManager manager(GetConfigManagerFile());
  auto data = manager.Load();
  ASSERT_TRUE(data) << data.error().message();
  const std::string current = (work_ / "p" / "7").string();
  EXPECT_EQ(data->CurrentConfigPath, current);
  ASSERT_EQ(data->ConfigList.size(), want.size());
  EXPECT_TRUE(data->ConfigList == want);
  std::string cleaned = "currentConfigPath: " + current + "\nconfigList:\n";
  for (const std::string& e : want) cleaned += "    - " + e + "\n";
  EXPECT_TRUE(Read(list) == cleaned);

  // Clean already: the next run finds the same and leaves the file as it is.
  struct stat before {};
  ASSERT_EQ(stat(list.c_str(), &before), 0);
  auto again = manager.Load();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ConfigList == want);
  struct stat after {};
  ASSERT_EQ(stat(list.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// A list in vokt's own layout is read without the YAML parser; one that only looks like it
// (a comment, blanks at the end, quotes, another line break) reads as YAML reads it.
TEST_F(ProfileTest, AListReadsAsYamlReadsItWhateverItsLayout) {
  Write(work_ / "a", "");
  Write(work_ / "b c", "");
  Write(work_ / "123", "");
  const std::string a = (work_ / "a").string();
  const std::string bc = (work_ / "b c").string();
  const std::string n = (work_ / "123").string();
  struct Case {
    std::string text;
    std::string current;
    std::vector<std::string> list;
  };
  const Case cases[] = {
      {"currentConfigPath: " + a + "\nconfigList:\n    - " + a + "\n    - " + bc + "\n",
       a,
       {a, bc}},
      {"currentConfigPath: " + a + " # the one in use\nconfigList:\n    - " + bc + "\n", a, {bc}},
      {"currentConfigPath: \"\"\nconfigList:\n    - " + a + "   \n    - b c\t\n", "", {a, bc}},
      {"currentConfigPath: ''\nconfigList:\n    - '" + a + "'\n    - \"" + bc + "\"\n",
       "",
       {a, bc}},
      {"currentConfigPath: a\r\nconfigList:\r\n    - a\r\n", a, {a}},
      {"currentConfigPath: \"\"\nconfigList:\n    - 123\n    - !!str 123\n    - a", "", {n, a}},
      {"---\ncurrentConfigPath: \"\"\nconfigList:\n    - a\n...\n", "", {a}},
      {"currentConfigPath: \"\"\nconfigList:\n    - a\nconfigList2: x\n", "", {a}},
      {"currentConfigPath: !!binary " + std::string("YQ==") +
           "\nconfigList:\n    - !!binary YiBj\n",
       a,
       {bc}},
  };
  const fs::path list = home_ / ".vokt" / "config_manager.yaml";
  ConfigManager manager(GetConfigManagerFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(list, c.text);
    auto data = manager.Load();
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(data->CurrentConfigPath, c.current);
    EXPECT_EQ(data->ConfigList, c.list);
  }
  const std::pair<const char*, const char*> refused[] = {
      {"currentConfigPath: \"\"\nconfigList: []\n    - a\n",
       "解析YAML配置失败: yaml: line 3: did not find expected key"},
      {"currentConfigPath: \"\"\nconfigList:\n    - !!binary YiB*\n",
       "解析YAML配置失败: an entry of configList is tagged !!binary: illegal base64 data"},
  };
  for (const auto& [text, message] : refused) {
    Write(list, text);
    auto bad = manager.Load();
    ASSERT_FALSE(bad) << text;
    EXPECT_TRUE(bad.error().message().starts_with(message)) << bad.error().message();
    EXPECT_EQ(Read(list), text);
  }
}

TEST_F(ProfileTest, ListsVoktWritesAreReadBackAndNoOtherIsWritten) {
  Write(work_ / "chosen.yaml", "region: cn-gz\n");
  const std::string chosen = (work_ / "chosen.yaml").string();
  const fs::path list = home_ / ".vokt" / "config_manager.yaml";
  ConfigManager manager(GetConfigManagerFile());

  // Well over a mebibyte of entries: read back with its current path.
  ConfigData big{.CurrentConfigPath = chosen, .ConfigList = {}};
  for (size_t size = 0; size < 1100 * 1000;) {
    big.ConfigList.push_back(
        (work_ / ("gone-" + std::string(100, 'x') + "-" + std::to_string(size))).string());
    size += big.ConfigList.back().size() + 7;  // "    - " and the line break
  }
  ASSERT_GT(MarshalConfigData(big).size(), 1100u * 1000);
  ASSERT_TRUE(manager.Save(big));
  auto loaded = manager.Load();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->CurrentConfigPath, chosen);
  EXPECT_EQ(GetConfFile(), chosen);

  // A list beyond what it is read with is refused, and the file stays as it was.
  const std::string kept = Read(list);
  ConfigData huge{.CurrentConfigPath = chosen,
                  .ConfigList = {std::string(33 << 20, 'a'), std::string(33 << 20, 'b')}};
  auto st = manager.Save(huge);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "写入配置文件失败: the list would be larger than the limit of 64 MiB it is read with");
  EXPECT_TRUE(Read(list) == kept);

  // One that is there all the same (written by hand) is not read: every caller falls back as
  // for any list that cannot be read, and the file is left alone.
  fs::resize_file(list, (size_t{64} << 20) + 1);
  auto refused = manager.Load();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "读取配置文件失败: read " + list.string() +
                                           ": the file is larger than the limit of 64 MiB");
  EXPECT_EQ(GetConfFile(), GetDefConfFile());
  EXPECT_EQ(fs::file_size(list), (size_t{64} << 20) + 1);
}

// Values that are no UTF-8 (a profile written by another tool in GBK, a path in a legacy
// encoding) come back as the same bytes; the file stays YAML that any reader takes.
TEST_F(ProfileTest, BytesThatAreNoUtf8ComeBackAsTheyWere) {
  const std::string gbk = "\xb6\xd3\xc1\xd0";  // "队列" in GBK
  VoktCliConfig cfg;
  cfg.Region = "cn-bj";
  cfg.Credentials = QizCredentials{"AK\xe9", "s\xff\xfe"};
  cfg.DefaultPool = "池-1";
  cfg.DefaultQueue = gbk;
  cfg.VOKTUsername = "\xd5\xc5\xc8\xfd";
  const fs::path file = work_ / "gbk" / "config";
  ASSERT_TRUE(WriteProfileFile(file.string(), cfg));
  EXPECT_EQ(Read(file),
            "region: cn-bj\n"
            "credentials:\n"
            "    accesskey: !!binary QUvp\n"
            "    secretkey: !!binary c//+\n"
            "endpoint: \"\"\n"
            "defaultpool: 池-1\n"
            "defaultqueue: !!binary ttPB0A==\n"
            "voktusername: !!binary 1cXI/Q==\n");
  if (codec_test::PythonAvailable()) {
    auto seen = codec_test::RunPython(
        "import sys, yaml\n"
        "d = yaml.safe_load(sys.stdin.buffer)\n"
        "c = d['credentials']\n"
        "print(c['accesskey'].hex(), c['secretkey'].hex(), d['defaultpool'],\n"
        "      d['defaultqueue'].hex(), d['voktusername'].hex())\n",
        Read(file));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, "414be9 73fffe 池-1 b6d3c1d0 d5c5c8fd\n");
  }
  auto back = LoadVoktConf(file.string());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->Credentials->AccessKeyID, cfg.Credentials->AccessKeyID);
  EXPECT_EQ(back->Credentials->SecretAccessKey, cfg.Credentials->SecretAccessKey);
  EXPECT_EQ(back->DefaultPool, cfg.DefaultPool);
  EXPECT_EQ(back->DefaultQueue, gbk);
  EXPECT_EQ(back->VOKTUsername, cfg.VOKTUsername);

  // The binary type as other writers lay it out, and what is not base64.
  Write(file,
        "defaultqueue: !!binary |\n    ttPB\n    0A==\nvoktusername: !!binary \"1cXI/Q==\"\n");
  back = LoadVoktConf(file.string());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->DefaultQueue, gbk);
  EXPECT_EQ(back->VOKTUsername, "\xd5\xc5\xc8\xfd");
  Write(file, "defaultqueue: !!binary tt*B0A==\n");
  back = LoadVoktConf(file.string());
  ASSERT_FALSE(back);
  EXPECT_NE(back.error().message().find("defaultqueue"), std::string::npos)
      << back.error().message();

  // The list: a path in GBK, current and listed, is the same path after a clean-up.
  const fs::path dir = work_ / ("\xb8\xf6\xc8\xcb");  // "个人"
  Write(dir / "config", "region: cn-bj\n");
  const std::string path = (dir / "config").string();
  ConfigManager manager(GetConfigManagerFile());
  ASSERT_TRUE(manager.SetCurrentConfigPath(path));
  ASSERT_TRUE(manager.AddToConfigList(path));
  auto data = manager.Load();
  ASSERT_TRUE(data) << data.error().message();
  EXPECT_EQ(data->CurrentConfigPath, path);
  EXPECT_EQ(data->ConfigList, std::vector<std::string>{path});
  EXPECT_EQ(GetConfFile(), path);
  const std::string text = Read(home_ / ".vokt" / "config_manager.yaml");
  EXPECT_TRUE(text.starts_with("currentConfigPath: !!binary ")) << text;
  EXPECT_NE(text.find("\n    - !!binary "), std::string::npos) << text;
}

TEST_F(ProfileTest, AddedPathsAreStoredAbsolute) {
  Write(work_ / "c.yaml", "");
  ConfigManager manager(GetConfigManagerFile());
  ASSERT_TRUE(manager.AddToConfigList("c.yaml"));
  ASSERT_TRUE(manager.AddToConfigList((work_ / "c.yaml").string()));
  // From another working directory the entry still names the same file.
  fs::current_path(root_);
  auto data = manager.Load();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->ConfigList, std::vector<std::string>{(work_ / "c.yaml").string()});
  EXPECT_EQ(manager.AddToConfigList("nope.yaml").error().message(), "路径不存在: nope.yaml");
  EXPECT_EQ(manager.SetCurrentConfigPath("nope.yaml").error().message(),
            "配置路径不存在: nope.yaml");
}

// Without HOME the home comes from the password database: the default profile and the list are
// there, and no directory named "~" appears. The lookup runs where the database is the sandbox's
// own (see PasswdHome), so the real user's home is never touched.
TEST_F(ProfileTest, WithoutHomeNoTildeDirectoryIsCreated) {
  const fs::path userHome = root_ / "passwd-home";
  fs::create_directories(userHome);
  testsupport::PasswdHome db(root_ / "db", userHome);
  if (!db.Unavailable().empty()) GTEST_SKIP() << db.Unavailable();
  const std::string seen = db.RunInChild([] {
    return std::string(getenv("HOME") == nullptr ? "no HOME" : "HOME set") + "\n" +
           GetDefConfFile() + "\n" + GetConfigManagerFile() + "\n" + GetConfFile() + "\n";
  });
  const std::string profile = (userHome / ".vokt" / "config").string();
  EXPECT_EQ(seen, "no HOME\n" + profile + "\n" +
                      (userHome / ".vokt" / "config_manager.yaml").string() + "\n" + profile +
                      "\n");
  EXPECT_EQ(Read(userHome / ".vokt" / "config_manager.yaml"),
            "currentConfigPath: \"\"\nconfigList: []\n");
  EXPECT_FALSE(fs::exists(work_ / "~"));
  EXPECT_FALSE(fs::exists(home_ / ".vokt"));
}

TEST(Settings, FileOverridesOnlyKnownNames) {
  auto s = ParseSettings(
      "regionEndpoints: {cn-bjtest: \"127.0.0.1:18080\"}\nconsoleBaseUrl: http://c\n", "s.yaml");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->regionEndpoints.at("cn-bjtest"), "127.0.0.1:18080");
  EXPECT_EQ(s->regionEndpoints.size(), 17u);
  EXPECT_EQ(s->consoleBaseUrl, "http://c");

  const std::pair<const char*, const char*> bad[] = {
      {"regionEndpoints: {cn-mars: x}\n", "unknown region"},
      {"noSuchKey: 1\n", "unknown setting"},
      {"codeUploadKey: abc\n", "32 hexadecimal digits"},
      {"docsUrl: [1, 2]\n", "expected a text"},
      {"docsUrl: a: b\n", "s.yaml"},
  };
  for (const auto& [text, want] : bad) {
    auto r = ParseSettings(text, "s.yaml");
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find(want), std::string::npos) << r.error().message();
    EXPECT_NE(r.error().message().find("s.yaml"), std::string::npos) << r.error().message();
  }
}

// Each alias follows its full name's endpoint, unless the file names the alias itself.
TEST(Settings, RegionAliasesFollowTheirFullNames) {
  const Settings defaults = DefaultSettings();
  const std::pair<const char*, const char*> aliases[] = {
      {"cn-bj", "cn-beijing"},      {"cn-gz", "cn-guangzhou"}, {"cn-su", "cn-suzhou"},
      {"cn-bd", "cn-baoding"},      {"cn-fwh", "cn-wuhan"},    {"cn-yq", "cn-yangquan"},
      {"cn-bjtest1", "cn-beijing"},
  };
  for (const auto& [alias, full] : aliases) {
    EXPECT_EQ(defaults.regionEndpoints.at(alias), defaults.regionEndpoints.at(full)) << alias;
  }

  struct Case {
    const char* name;
    std::string yaml;
    std::map<std::string, std::string> want;  // the names checked, the others as compiled
  } cases[] = {
      {"only the full name given",
       "regionEndpoints: {cn-beijing: \"https://bj.test\", cn-wuhan: \"wh.test:81\"}\n",
       {{"cn-beijing", "https://bj.test"},
        {"cn-bj", "https://bj.test"},
        {"cn-bjtest1", "https://bj.test"},
        {"cn-wuhan", "wh.test:81"},
        {"cn-fwh", "wh.test:81"}}},
      {"the alias given explicitly, before or after its full name",
       "regionEndpoints:\n  cn-bj: \"https://own-bj.test\"\n  cn-beijing: \"https://bj.test\"\n"
       "  cn-fwh: \"own-wh.test\"\n",
       {{"cn-beijing", "https://bj.test"},
        {"cn-bj", "https://own-bj.test"},
        {"cn-bjtest1", "https://bj.test"},
        {"cn-wuhan", defaults.regionEndpoints.at("cn-wuhan")},
        {"cn-fwh", "own-wh.test"}}},
      {"an alias given, its full name not",
       "regionEndpoints: {cn-gz: \"gz.test\"}\n",
       {{"cn-gz", "gz.test"}, {"cn-guangzhou", defaults.regionEndpoints.at("cn-guangzhou")}}},
      {"neither given", "docsUrl: \"https://d\"\n", {}},
      {"an empty mapping", "regionEndpoints: {}\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = ParseSettings(c.yaml, "s.yaml");
    ASSERT_TRUE(s) << s.error().message();
    ASSERT_EQ(s->regionEndpoints.size(), 17u);
    for (const auto& [name, endpoint] : s->regionEndpoints) {
      auto it = c.want.find(name);
      const std::string& want = it != c.want.end() ? it->second : defaults.regionEndpoints.at(name);
      EXPECT_EQ(endpoint, want) << name;
    }
  }
}

}  // namespace
}  // namespace vokt::common
