// Every file vokt reads as YAML (a job file, a profile, the profile list, the settings file)
// takes the same texts and refuses the same ones, with the same "yaml: line N: <what>".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cmd/job/jobfile.hpp"
#include "common/config.hpp"
#include "common/settings.hpp"
#include "support/helpers.hpp"

namespace vokt::common {
namespace {

namespace fs = std::filesystem;

class YamlRoads : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Each road's message for a text it refuses, empty when it reads the text.
  struct Road {
    const char* name;
    std::function<std::string(const std::string&)> read;
  };
  std::vector<Road> Roads() {
    return {
        {"job file",
         [this](const std::string& text) {
           auto r = cmd::job::parseJobFile(Write("job.yaml", text));
           return r ? std::string() : r.error().message();
         }},
        {"profile",
         [this](const std::string& text) {
           auto r = LoadVoktConf(Write("config", text));
           return r ? std::string() : r.error().message();
         }},
        {"profile list",
         [this](const std::string& text) {
           const std::string path = Write("config_manager.yaml", text);
           auto r = ConfigManager(path).Load();
           if (r) return std::string();
           // A list that cannot be read is never rewritten.
           EXPECT_EQ(Read(path), text);
           return r.error().message();
         }},
        {"settings file",
         [](const std::string& text) {
           auto r = ParseSettings(text, "s.yaml");
           return r ? std::string() : r.error().message();
         }},
    };
  }

  testsupport::TempDir tmp_{"vokt-yaml-roads"};
  const fs::path dir_ = tmp_.path();
};

std::string Utf16LE(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST_F(YamlRoads, TextsThatAreNotYamlFailWithTheirLine) {
  struct Case {
    std::string text;
    std::string message;  // the end of each road's message
  };
  const std::string nodoc = "did not find expected <document start>";
  const Case cases[] = {
      // Text after the root node that starts no new document.
      {"{region: \"cn-bjtest\"}\ndefaultpool: \"p9\"\n", "yaml: line 2: " + nodoc},
      {"[a, b]\nc: d\n", "yaml: line 2: " + nodoc},
      {"\"a\"b\n", "yaml: line 1: " + nodoc},
      {"-\nt\n", "yaml: line 2: could not find expected ':'"},
      // Bytes that are not UTF-8: not a leading byte, a surrogate, overlong forms.
      {"region: \xff\n", "yaml: line 1: invalid leading UTF-8 octet"},
      {"region: a\nname: \xed\xa0\x80\n", "yaml: line 2: invalid Unicode character"},
      {"region: \xc0\xaf\n", "yaml: line 1: invalid length of a UTF-8 sequence"},
      {"region: \xe0\x80\xaf\n", "yaml: line 1: invalid length of a UTF-8 sequence"},
      {"region: \xe4\xb8\n", "yaml: line 1: invalid trailing UTF-8 octet"},
      // Control characters: C1 ones and U+FFFE as C0 and DEL.
      {"region: \xc2\x95\n", "yaml: line 1: control characters are not allowed"},
      {"region: a\xef\xbf\xbe\n", "yaml: line 1: control characters are not allowed"},
      {"region: a\x7f\n", "yaml: line 1: control characters are not allowed"},
      // A lone CR ends a line; a later document's text must be YAML's too.
      {"region: a\rname: \xff\n", "yaml: line 2: invalid leading UTF-8 octet"},
      {"region: a\n---\nname: \xff\n", "yaml: line 3: invalid leading UTF-8 octet"},
      // A tag handle no directive declares.
      {"region: !e!x 1\n", "yaml: line 1: found undefined tag handle"},
      // A flow collection left open: the line where its closing bracket was wanted.
      {"[unclosed\n", "yaml: line 1: did not find expected ',' or ']'"},
  };
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const std::string message = road.read(c.text);
      EXPECT_TRUE(message.ends_with(c.message)) << message;
    }
  }
}

TEST_F(YamlRoads, LoneCarriageReturnsAndUtf16AreRead) {
  const std::string texts[] = {
      "region: cn-bj\rdefaultpool: p1\r", Utf16LE("region: cn-bj\ndefaultpool: p1\n"),
      "region: cn-bj\n---\nbroken: [\n",  // a later document is not read
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto cfg = LoadVoktConf(Write("config", text));
    ASSERT_TRUE(cfg) << cfg.error().message();
    EXPECT_EQ(cfg->Region, "cn-bj");
    if (!text.ends_with("[\n")) {
      EXPECT_EQ(cfg->DefaultPool, "p1");
    }
  }
  for (const std::string& text :
       {std::string("name: j1\rqueue: q1\r"), Utf16LE("name: j1\nqueue: q1\n")}) {
    auto job = cmd::job::parseJobFile(Write("job.yaml", text));
    ASSERT_TRUE(job) << job.error().message();
    EXPECT_EQ(job->config.Name, "j1");
    EXPECT_EQ(job->config.Queue, "q1");
  }
  for (const std::string& text :
       {std::string("docsUrl: https://d.example\rconsoleBaseUrl: https://c.example\r"),
        Utf16LE("docsUrl: https://d.example\nconsoleBaseUrl: https://c.example\n")}) {
    auto s = ParseSettings(text, "s.yaml");
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->docsUrl, "https://d.example");
    EXPECT_EQ(s->consoleBaseUrl, "https://c.example");
  }
}

}  // namespace
}  // namespace vokt::common
