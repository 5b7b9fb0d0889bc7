/*
 * Checks fixed data that the commands supply: the version pattern, a table of job status names and
 * the JSON templates for a development instance and a service. Each template is first checked as
 * text for its layout, then parsed for its values. Parsing into ordered_json keeps the keys in the
 * order of the text, where plain json would sort them.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/service/service.hpp"
#include "cmd/upgrade/upgrade.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <nlohmann/json.hpp>

namespace vokt::cmd {
namespace {

TEST(StartupTables, VersionPatternAndStatusNames) {
  const std::pair<const char*, bool> cases[] = {
      {"v1.6.5", true},    {"1.6.5", true},       {"v10.20.300", true}, {"v1.6", false},
      {"V1.6.5", false},   {"v1.6.5-rc1", false}, {"vv1.6.5", false},   {" v1.6.5", false},
      {"v1.6.5\n", false}, {"v1..5", false},      {"", false},
  };
  for (const auto& [text, ok] : cases) {
    EXPECT_EQ(re2::RE2::FullMatch(text, upgrade::versionPattern()), ok) << text;
    // Agrees with FullMatch only while the pattern carries its own anchors; without them it would
    // find v1.6.5 inside vv1.6.5.
    EXPECT_EQ(re2::RE2::PartialMatch(text, upgrade::versionPattern()), ok) << text;
  }
  const std::map<int32_t, std::string> want = {
      {0, "queued"}, {1, "running"}, {2, "succeeded"}, {3, "failed"}, {4, "cancelled"}};
  // Compares the whole map, so an added status fails here as well as a renamed one.
  EXPECT_EQ(dev::imagePackJobStatusNames(), want);
}

TEST(StartupTables, DevelopmentInstanceTemplate) {
  const std::string& text = dev::devCreateTemplateJSON();
  ASSERT_FALSE(text.empty());
  // The text must not end in a line feed, and its first key is indented by two spaces.
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 4), "{\n  ");
  auto doc = nlohmann::ordered_json::parse(text);
  const auto& conf = doc["conf"];
  EXPECT_EQ(conf["resourcePool"]["queueName"], "default");
  EXPECT_EQ(conf["resources"]["cpus"], 4);
  EXPECT_EQ(conf["resources"]["memory"], 16);
  EXPECT_EQ(conf["scheduleConf"]["priority"], "normal");
  EXPECT_EQ(conf["image"]["imageType"], 0);
  // Indexing doc, which is not const, adds a missing key as null at the end, so this line alone
  // does not prove the key is there; the key order checked below does.
  for (const char* key : {"visibleScope", "notify"}) EXPECT_TRUE(doc[key].is_null()) << key;
  for (const char* key : {"envs", "volumnConfs"}) EXPECT_TRUE(conf[key].is_null()) << key;
  EXPECT_TRUE(conf["access"]["portInfo"].is_null());
  // Keys in the record's order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "id", "conf", "visibleScope", "notify",
                                            "isPublicMgmt", "creator", "creatorId"}));
  // Searches the raw text because the parsed document no longer shows the space after the colon.
  EXPECT_NE(text.find("\"queueName\": \"default\""), std::string::npos);
}

TEST(StartupTables, ServiceTemplate) {
  const std::string& text = service::serviceCreateTemplateJSON();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(doc["instanceCount"], 1);
  EXPECT_EQ(doc["storage"]["shmSize"], 10);
  EXPECT_TRUE(doc["storage"]["volumns"].is_null());
  EXPECT_TRUE(doc["hpa"]["timeBased"].is_null());
  EXPECT_TRUE(doc["hpa"]["metricBased"].is_null());
  EXPECT_EQ(doc["access"]["networkType"], "aiGateway");
  EXPECT_EQ(doc["access"]["aiGateway"]["enableAuth"], true);
  EXPECT_EQ(doc["deploy"]["schedule"]["priority"], "normal");
  EXPECT_EQ(doc["misc"]["gracePeriodSec"], 30);
  // This key must be absent altogether, unlike the fields above that are present as null.
  EXPECT_FALSE(doc["misc"].contains("podAnnotations"));
  // Stops the test on a wrong count, since element 0 is read next.
  ASSERT_EQ(doc["containers"].size(), 1u);
  const auto& c = doc["containers"][0];
  EXPECT_EQ(c["name"], "main");
  EXPECT_EQ(c["cpus"], 8);
  EXPECT_EQ(c["memory"], 32);
  EXPECT_EQ(c["acceleratorCount"], 1);
  EXPECT_EQ(c["command"], nlohmann::ordered_json::array({"python", "/workspace/app.py"}));
  EXPECT_EQ(c["ports"], nlohmann::ordered_json::parse(R"([{"name":"HTTP","port":8000}])"));
  EXPECT_EQ(c["image"]["imageType"], 1);
  for (const char* key : {"startupsProbe", "readinessProbe", "livenessProbe", "runArgs"}) {
    EXPECT_TRUE(c[key].is_null()) << key;
  }
  // These keys are left out of the container, while the ones in the loop above are written as
  // null.
  for (const char* key : {"postStart", "preStop", "isInitContainer"}) {
    EXPECT_FALSE(c.contains(key)) << key;
  }
}

}  // namespace
}  // namespace vokt::cmd
