// The service commands as a user meets them: the built binary against a recording platform fake.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ChildRunningVokt;
using testsupport::Count;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::Pad;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

using Query = std::map<std::string, std::string>;

// Sent with status 200 in the tests that use it: the code member alone has to turn such a reply
// into a failure.
constexpr const char* kApiError =
    R"({"code":"InvalidParam","message":"bad things","requestId":"rq-1"})";
// The line a command prints for kApiError. It has no prefix naming the command, unlike the
// messages for a reply with a failed HTTP status.
constexpr const char* kApiErrorText =
    "API error: code=InvalidParam message=bad things requestId=rq-1\n";

// Fixture for the service tests. Each test gets its own fake server and its own sandbox, prepares
// the server's answers, calls Run, and then compares the output and the recorded requests.
class ServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    // ExpectAction checks signatures with kTestAccessKey and kTestSecretKey, so the pair written
    // here has to be that same pair. The profile names no default pool.
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n");
  }
  // Local times print in UTC+8 whatever the machine's zone is.
  RunResult Run(std::vector<std::string> args, const std::string& in = "") {
    RunOptions o;
    o.args = std::move(args);
    o.stdin_text = in;
    // In POSIX zone strings the sign counts westwards, so "UTC-8" is eight hours ahead of UTC. A
    // createdAt of 0 therefore prints as 1970-01-01 08:00:00 in the tests below.
    o.env["TZ"] = "UTC-8";
    return sb_.Run(o);
  }
  // An action-style request: path "/", "version: v2", the action and exactly these other keys.
  static void ExpectAction(const RecordedRequest& req, const std::string& method,
                           const std::string& action, Query query) {
    EXPECT_EQ(req.method, method);
    EXPECT_EQ(req.rawPath, "/");
    EXPECT_EQ(req.Header("version"), "v2");
    // The query is taken by value so that the action can be added here; callers list only the
    // remaining keys. The comparison that follows is of whole maps, so an extra parameter fails as
    // well as a missing one.
    query["action"] = action;
    EXPECT_EQ(req.QueryParams(), query);
    testsupport::SignatureChecker::Options o;
    // The signature still has to verify; this option only lets a content-length header arrive
    // without being among the signed ones.
    o.mayArriveUnsigned = {"content-length"};
    EXPECT_TRUE(
        testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey, o).Verify(req));
  }
  // Answers by action.
  void Route(std::map<std::string, std::string> bodies) {
    // The map is captured by copy because the handler outlives this call. Each call installs a new
    // handler, so a test can call Route again to change the answers midway.
    server_.SetHandler([bodies](const RecordedRequest& req) {
      auto it = bodies.find(req.QueryParams()["action"]);
      // An action the test did not foresee gets a 404 with a code, so a command that sends the
      // wrong action fails visibly and does not pass on an empty reply.
      if (it == bodies.end()) return FakeResponse::Json(404, R"({"code":"NoRoute"})");
      return FakeResponse::Json(200, it->second);
    });
  }
  // Declared before the sandbox, hence built first and destroyed last: the server is still there
  // for as long as the sandbox exists.
  FakeServer server_;
  Sandbox sb_;
};

// ---- One call, one line ------------------------------------------------------------------------

TEST_F(ServiceCommands, SingleCallCommandsSendTheirActionAndPrintOneLine) {
  // Each case is one run with exactly one request. Two of them deserve notice: net-config without
  // --public-access sends false and so switches access off, and restart with an instance sends the
  // same DeleteServicePod as pod-delete, with only the message differing.
  struct Case {
    std::vector<std::string> args;
    std::string method, action;
    Query query;
    std::string out;
  } cases[] = {
      // The id goes out as typed, blanks included.
      {{"service", "delete", " svc-1 "},
       "POST",
       "DeleteService",
       {{"serviceId", " svc-1 "}},
       "service  svc-1  was deleted\n"},
      {{"service", "scale", "svc-1", "--instance-count", "0"},
       "POST",
       "ModifyServiceReplicas",
       {{"serviceId", "svc-1"}, {"instanceCount", "0"}},
       "service scaled to 0 instances successfully\n"},
      {{"service", "net-config", "svc-1", "--public-access", "Yes", "--eip", "1.2.3.4"},
       "POST",
       "ModifyServiceNetConfig",
       {{"serviceId", "svc-1"}, {"publicAccess", "true"}, {"eip", "1.2.3.4"}},
       "public access enabled successfully\n"},
      {{"service", "net-config", "svc-1", "--public-access", "No", "--eip", ""},
       "POST",
       "ModifyServiceNetConfig",
       {{"serviceId", "svc-1"}, {"publicAccess", "false"}},
       "public access disabled successfully\n"},
      {{"service", "net-config", "svc-1"},
       "POST",
       "ModifyServiceNetConfig",
       {{"serviceId", "svc-1"}, {"publicAccess", "false"}},
       "public access disabled successfully\n"},
      {{"service", "pod-delete", "svc-1", "-i", "inst-2"},
       "POST",
       "DeleteServicePod",
       {{"serviceId", "svc-1"}, {"instanceId", "inst-2"}},
       "Pod inst-2 has been deleted and will be rebuilt.\n"},
      {{"service", "disable-service-pod", "svc-1", "-i", "inst-2"},
       "POST",
       "DisableServicePod",
       {{"serviceId", "svc-1"}, {"instanceId", "inst-2"}, {"block", "true"}},
       "instance inst-2 has been blocked from traffic.\n"},
      {{"service", "disable-service-pod", "svc-1", "-i", "inst-2", "--block=false"},
       "POST",
       "DisableServicePod",
       {{"serviceId", "svc-1"}, {"instanceId", "inst-2"}, {"block", "false"}},
       "instance inst-2 traffic has been restored.\n"},
      {{"service", "restart", "svc-1", "-i", "inst-3"},
       "POST",
       "DeleteServicePod",
       {{"serviceId", "svc-1"}, {"instanceId", "inst-3"}},
       "instance inst-3 has been restarted successfully\n"},
  };
  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r1"})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.out);
    // The record is emptied before each run; otherwise the count of one below would hold for the
    // first case only.
    server_.Clear();
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.out);
    ASSERT_EQ(server_.RequestCount(), 1u);
    auto req = server_.LastRequest();
    ExpectAction(req, c.method, c.action, c.query);
    // Even for these POST actions the parameters travel in the query, and the body stays empty.
    EXPECT_EQ(req.body, "");
  }
}

// --public-access takes only the words of a switch; any other text, the empty one included, is
// refused before the profile is read again or anything is sent.
TEST_F(ServiceCommands, NetConfigAcceptsOnlySwitchWords) {
  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r1"})"));
  // The flag is kept as the words typed, so both spellings can be covered: "--public-access yes"
  // is two words and "--public-access=yes" is one. An empty list means the flag is not given.
  struct Word {
    std::vector<std::string> flag;
    const char* sent;  // nullptr: refused
  };
  const Word words[] = {
      {{"--public-access", "true"}, "true"},
      {{"--public-access", "TRUE"}, "true"},
      {{"--public-access", "tRuE"}, "true"},
      {{"--public-access", "1"}, "true"},
      {{"--public-access", "on"}, "true"},
      {{"--public-access", "On"}, "true"},
      {{"--public-access", "YES"}, "true"},
      {{"--public-access=yes"}, "true"},
      {{"--public-access", "false"}, "false"},
      {{"--public-access", "False"}, "false"},
      {{"--public-access", "0"}, "false"},
      {{"--public-access", "OFF"}, "false"},
      {{"--public-access", "no"}, "false"},
      {{"--public-access", "nO"}, "false"},
      {{}, "false"},
      {{"--public-access", "enable"}, nullptr},
      {{"--public-access", "truee"}, nullptr},
      {{"--public-access", ""}, nullptr},
      {{"--public-access="}, nullptr},
      {{"--public-access", " true"}, nullptr},
      {{"--public-access", "true "}, nullptr},
      {{"--public-access", "y"}, nullptr},
      {{"--public-access", "t"}, nullptr},
      {{"--public-access", "2"}, nullptr},
      {{"--public-access", "01"}, nullptr},
      {{"--public-access", "disabled"}, nullptr},
  };
  for (const auto& w : words) {
    std::vector<std::string> args = {"service", "net-config", "svc-1"};
    args.insert(args.end(), w.flag.begin(), w.flag.end());
    const std::string typed = w.flag.empty() ? "(no flag)" : w.flag.back();
    SCOPED_TRACE(typed);
    server_.Clear();
    auto r = Run(args);
    if (w.sent == nullptr) {
      // The message must quote the value alone. In the two-word form the last word is already the
      // value; in the one-word form the 16 characters of "--public-access=" are cut off, which
      // leaves an empty string for the case that ends at the equals sign.
      std::string value = w.flag.back();
      if (value.starts_with("--public-access=")) value = value.substr(16);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "invalid value \"" + value +
                           "\" for --public-access: use one of true/false, 1/0, on/off, yes/no "
                           "(any letter case)\n");
      // A refused word must never reach the platform, where it might be taken for false and close
      // a service to its users.
      EXPECT_EQ(server_.RequestCount(), 0u);
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.out;
    // Whatever the spelling typed, the request carries only true or false, and the message follows
    // from that value: "On" is sent as true and reported as enabled.
    EXPECT_EQ(r.out, std::string("public access ") +
                         (std::string(w.sent) == "true" ? "enabled" : "disabled") +
                         " successfully\n");
    ASSERT_EQ(server_.RequestCount(), 1u);
    ExpectAction(server_.LastRequest(), "POST", "ModifyServiceNetConfig",
                 {{"serviceId", "svc-1"}, {"publicAccess", w.sent}});
  }
}

TEST_F(ServiceCommands, ACodeInASuccessfulReplyFailsEveryCommand) {
  server_.SetDefault(FakeResponse::Json(200, kApiError));
  // The update and create cases need a readable document. Without it they would fail on the file
  // and never reach the server's reply.
  sb_.WriteFile("conf.json", R"({"name":"a"})");
  const std::vector<std::vector<std::string>> commands = {
      {"delete", "s"},
      {"scale", "s", "--instance-count", "2"},
      {"net-config", "s"},
      {"pods", "s"},
      {"pod-groups", "s"},
      {"pod-delete", "s", "-i", "i"},
      {"disable-service-pod", "s", "-i", "i"},
      {"restart", "s", "-i", "i"},
      {"restart", "s"},
      {"changelog", "s"},
      {"changelog", "s", "c"},
      {"list"},
      {"list", "-n", "x"},
      {"get", "s"},
      {"export", "s"},
      {"update", "s", "-f", "conf.json"},
      {"create", "-f", "conf.json"},
      {"logs", "s", "-i", "i"},
  };
  // Copied on purpose: the group name is inserted in front of the words, and the table itself is
  // const.
  for (auto args : commands) {
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), "service");
    auto r = Run(args);
    EXPECT_EQ(r.status, 2);
    // All the commands share one text, whether they make a single call or, like restart without an
    // instance, stop at the first of several.
    EXPECT_EQ(r.out, kApiErrorText);
  }
  // Export writes into this directory by default. A reply that carries a code must not leave it
  // behind, so the reply has to be checked before anything is created on disk.
  EXPECT_FALSE(fs::exists(sb_.work() / "workspace"));
}

TEST_F(ServiceCommands, FailedRepliesCarryTheServiceError) {
  server_.SetDefault(
      FakeResponse::Json(404, R"({"code":"NotFound","message":"no svc","requestId":"rq-4"})"));
  // Here the HTTP status itself is a failure, and the message takes another form than for a code
  // inside a 200 reply: a prefix that names the command's step, then the code, message and request
  // id in brackets.
  const std::string cause = "[Code: NotFound; Message: no svc; RequestId: rq-4]\n";
  // The prefix tells which step failed. Restart with an instance fails at the deletion, restart
  // without one already at the listing of pods, and export shares its prefix with get because both
  // first fetch the service.
  struct Case {
    std::vector<std::string> args;
    std::string prefix;
  } cases[] = {
      {{"delete", "s"}, "failed to delete service: "},
      {{"scale", "s", "--instance-count", "1"}, "failed to scale: "},
      {{"net-config", "s"}, "failed to configure public access: "},
      {{"pods", "s"}, "failed to list pods: "},
      {{"pod-groups", "s"}, "failed to list pod groups: "},
      {{"pod-delete", "s", "-i", "i"}, "failed to delete pod: "},
      {{"disable-service-pod", "s", "-i", "i"}, "failed to operate pod traffic: "},
      {{"restart", "s", "-i", "i"}, "failed to restart instance: "},
      {{"restart", "s"}, "failed to get pod list: "},
      {{"changelog", "s"}, "failed to list changelogs: "},
      {{"changelog", "s", "c"}, "failed to get changelog detail: "},
      {{"list"}, "failed to list services: "},
      {{"get", "s"}, "failed to get service details: "},
      {{"export", "s"}, "failed to get service details: "},
      {{"logs", "s", "-i", "i"}, "failed to query logs: "},
  };
  // Taken by reference and changed in place; each case is visited once, so the group name is
  // inserted only once.
  for (auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    c.args.insert(c.args.begin(), "service");
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.prefix + cause);
  }
}

TEST_F(ServiceCommands, ArgumentFaultsAreFoundBeforeAnythingIsSent) {
  // The order of the checks shows where a case has two faults: logs with a blank service id and no
  // instance complains of the service id. A port of 0 is treated like a missing port, while "80a"
  // is told apart as not an integer.
  struct Case {
    std::vector<std::string> args;
    // Only the beginning of the output. The message for a bad --containers value goes on with the
    // parser's own words, which are not pinned here.
    std::string out;
  } cases[] = {
      {{"delete"}, "accepts 1 arg(s), received 0"},
      {{"delete", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"pods"}, "accepts 1 arg(s), received 0"},
      {{"pod-groups", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"get"}, "accepts 1 arg(s), received 0"},
      {{"changelog"}, "accepts 1 to 2 arg(s), received 0"},
      {{"changelog", "a", "b", "c"}, "accepts 1 to 2 arg(s), received 3"},
      {{"scale", "s"}, "--instance-count must be specified and >= 0"},
      {{"scale", "s", "--instance-count", "-3"}, "--instance-count must be specified and >= 0"},
      {{"pod-delete", "s"}, "--instance-id/-i is required"},
      {{"disable-service-pod", "s", "--block=false"}, "--instance-id/-i is required"},
      {{"logs", "s"}, "--instance-id/-i is required"},
      {{"logs", "  ", "-i", "x"}, "serviceID is required"},
      {{"logs", "  "}, "serviceID is required"},
      {{"update", "s"},
       "--file/-f is required, use 'vokt service export <serviceID>' to export current config"},
      {{"update", "s", "-f", "missing.yaml"}, "open missing.yaml: no such file or directory"},
      {{"list", "-s", "0", "-n", "x"}, "pageSize 必须大于 0，当前值: 0"},
      {{"list", "--pageSize", "-1"}, "pageSize 必须大于 0，当前值: -1"},
      {{"create"},
       "no -f template file specified and no service_conf.json/service_conf.yaml found in "
       "current directory; use --name etc. for flag mode"},
      {{"create", "-f", "nope.json"}, "template file not found: nope.json"},
      {{"create", "-n", "a", "--cpus", "2", "--memory", "4"}, "--image-url is required"},
      {{"create", "-n", "a", "--image-url", "img", "--cpus", "0", "--memory", "4"},
       "--cpus and --memory must be greater than 0"},
      {{"create", "-n", "a", "--image-url", "img", "--cpus", "2"},
       "--cpus and --memory must be greater than 0"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--envs", "=x"},
       "--envs format error: segment \"=x\" is missing '='"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--ports",
        "name=HTTP"},
       "--ports must include name and port"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--ports",
        "name=HTTP,port=0"},
       "--ports must include name and port"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--ports",
        "name=HTTP,port=80a"},
       "--ports port must be integer: 80a"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--ports",
        "name=HTTP,port=80,host=x"},
       "--ports unknown key: host"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--ports", "oops"},
       "--ports format error: segment \"oops\" is missing '='"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "mount=/m"},
       "--volumns must specify type"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=tzq"},
       "--volumns must specify mount"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=nfs,mount=/m"},
       "--volumns unsupported type: nfs (tzq/nwd/jmr/hostpath/dataset/kvq)"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=jmr,mount=/m,capacity=0"},
       "--volumns type=jmr capacity must be a positive integer"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=jmr,mount=/m,capacity=ten"},
       "--volumns type=jmr capacity must be a positive integer"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=nwd,mount=/m,source=/s"},
       "--volumns type=nwd must include instance-id and source"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=tzq,mount=/m,source="},
       "--volumns type=tzq must include source"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=kvq,mount=/m"},
       "--volumns type=kvq must include source"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=dataset,mount=/m"},
       "--volumns type=dataset must include dataset-id"},
      {{"create", "-n", "a", "--image-url", "i", "--cpus", "1", "--memory", "1", "--volumns",
        "type=hostpath,mount=/m"},
       "--volumns type=hostpath must include source"},
      {{"create", "-n", "a", "--containers", "{not json"}, "--containers JSON parse failed: "},
      {{"template", "-f", ""}, "unsupported format:  (json / yaml)"},
      {{"template", "-f", "xml"}, "unsupported format: xml (json / yaml)"},
  };
  // The bare create case looks for a configuration file in the work directory, so nothing in this
  // test may write service_conf.json or service_conf.yaml there.
  for (auto& c : cases) {
    SCOPED_TRACE(c.out);
    c.args.insert(c.args.begin(), "service");
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n"));
  }
  // Counted once after the loop, with no clearing in between, so a request sent by any of the
  // cases would show.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A region the table lacks still gets a client, aimed at the platform's global endpoint.
TEST_F(ServiceCommands, UnknownRegionGoesToTheGlobalEndpoint) {
  FakeServer global;
  // The other endpoints are moved to a closed port first, so a request that went to a regional
  // endpoint would be refused and could not be mistaken for success.
  sb_.PointEverythingAt("127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
  std::string settings = sb_.ReadFile(sb_.settings_path());
  // The opening quote is part of the key, so the value starts exactly key.size() characters after
  // the match.
  const std::string key = "platformGlobalEndpoint: \"";
  auto at = settings.find(key);
  // Asserted because the replacement below would work on a meaningless position if the setting
  // were absent.
  ASSERT_NE(at, std::string::npos);
  auto end = settings.find('"', at + key.size());
  // Only the text between the quotes is exchanged. With the 25-character key found at 100 and the
  // closing quote at 147, the value starts at 125 and 147 - 100 - 25 = 22 characters are replaced.
  settings.replace(at + key.size(), end - at - key.size(), global.Url());
  sb_.SetSettings(settings);
  // The profile is rewritten with a region no table entry is expected for; the keys stay the same
  // so that the signature check in ExpectAction still holds.
  sb_.WriteFile(sb_.home() / ".vokt" / "config",
                "region: mars\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n");
  global.SetDefault(FakeResponse::Json(200, "{}"));
  auto r = Run({"service", "delete", "svc-9"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "service svc-9 was deleted\n");
  ASSERT_EQ(global.RequestCount(), 1u);
  ExpectAction(global.LastRequest(), "POST", "DeleteService", {{"serviceId", "svc-9"}});
}

TEST_F(ServiceCommands, GroupOffersItsSeventeenSubcommands) {
  // The completion command is used as a list of the subcommands: one line per name with a tab
  // after it, then a closing line that starts with a colon.
  auto r = Run({"__complete", "service", ""});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> names = {"template",
                                          "create",
                                          "list",
                                          "get",
                                          "update",
                                          "delete",
                                          "scale",
                                          "net-config",
                                          "restart",
                                          "pods",
                                          "pod-groups",
                                          "pod-delete",
                                          "disable-service-pod",
                                          "changelog",
                                          "export",
                                          "exec",
                                          "logs"};
  // Each search starts at the previous match, so the names have to appear in this very order and
  // not merely somewhere.
  size_t pos = 0;
  for (const auto& n : names) {
    // The newline before and the tab after make the match a whole name; "exec" inside a
    // description would not count.
    auto at = r.out.find("\n" + n + "\t", pos);
    // The first name has no newline ahead of it, so it is looked for at the very start of the
    // output instead.
    if (n == names.front()) at = r.out.starts_with(n + "\t") ? 0 : std::string::npos;
    ASSERT_NE(at, std::string::npos) << n << "\n" << r.out;
    pos = at;
  }
  // Seventeen names and the closing line make 18 newlines; an additional subcommand would raise
  // the count even if the order above still held.
  EXPECT_EQ(Count(r.out, "\n"), 17u + 1);
  EXPECT_TRUE(r.out.ends_with(":1\n")) << r.out;
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// ---- Pods, pod groups and restart --------------------------------------------------------------

std::string PodsReply(const std::vector<std::string>& ids) {
  // Builds the reply to DescribeServicePods for these instance ids, in the order given. Apart from
  // the id, the pods differ only in the last part of their address, which is k + 1: the first pod
  // gets 10.0.0.1. An empty list gives an empty array.
  json pods = json::array();
  for (size_t k = 0; k < ids.size(); ++k) {
    pods.push_back({{"instanceId", ids[k]},
                    {"status",
                     {{"status", "Running"},
                      {"podIP", "10.0.0." + std::to_string(k + 1)},
                      {"nodeIP", "192.168.1.1"},
                      {"availableContainers", 3},
                      {"totalContainers", 4}}}});
  }
  return json{{"pods", pods}, {"requestId", "r"}}.dump();
}

TEST_F(ServiceCommands, PodsAndPodGroupsTables) {
  // Joins cells with one blank, each padded to the width beside it, so that a table with any
  // number of columns can be written out.
  auto row = [](std::vector<std::pair<std::string, size_t>> cells) {
    std::string s;
    for (size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) s += " ";
      s += Pad(cells[k].first, cells[k].second);
    }
    return s + "\n";
  };
  Route({{"DescribeServicePods", PodsReply({"inst-a", "an-instance-id-longer-than-25"})},
         {"DescribeServicePodGroups",
          R"({"servicePodGroups":[{"id":"g1","masters":[{},{}],"workers":null,
              "availablePods":1,"totalPods":2,"status":"Running"}]})"}});
  auto r = Run({"service", "pods", "svc-1"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The second id has 29 characters, more than its 25-character column, so the expected row also
  // covers a cell that does not fit.
  EXPECT_EQ(r.out, row({{"INSTANCE_ID", 25},
                        {"STATUS", 15},
                        {"POD_IP", 20},
                        {"NODE_IP", 20},
                        {"CONTAINERS", 15}}) +
                       row({{"inst-a", 25},
                            {"Running", 15},
                            {"10.0.0.1", 20},
                            {"192.168.1.1", 20},
                            {"3/4", 15}}) +
                       row({{"an-instance-id-longer-than-25", 25},
                            {"Running", 15},
                            {"10.0.0.2", 20},
                            {"192.168.1.1", 20},
                            {"3/4", 15}}));
  ExpectAction(server_.LastRequest(), "GET", "DescribeServicePods", {{"serviceId", "svc-1"}});

  r = Run({"service", "pod-groups", "svc-1"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Masters and workers are counted, not listed: two empty objects give 2, and a null list gives
  // 0.
  EXPECT_EQ(r.out, row({{"GROUP_ID", 25},
                        {"MASTERS", 10},
                        {"WORKERS", 10},
                        {"AVAILABLE/TOTAL", 15},
                        {"STATUS", 15}}) +
                       row({{"g1", 25}, {"2", 10}, {"0", 10}, {"1/2", 15}, {"Running", 15}}));
  ExpectAction(server_.LastRequest(), "GET", "DescribeServicePodGroups", {{"serviceId", "svc-1"}});

  // An empty array and a null must both be read as "none", and a message takes the place of the
  // table, header included.
  Route({{"DescribeServicePods", R"({"pods":[]})"},
         {"DescribeServicePodGroups", R"({"servicePodGroups":null})"}});
  r = Run({"service", "pods", "svc-1"});
  EXPECT_EQ(r.out, "(no pods)\n");
  r = Run({"service", "pod-groups", "svc-1"});
  EXPECT_EQ(r.out, "(no pod groups)\n");
  // The route has no answer for DeleteServicePod, so a restart that tried to delete something here
  // would meet the 404. Having nothing to restart is a success.
  r = Run({"service", "restart", "svc-1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "service currently has no running pods\n");
}

TEST_F(ServiceCommands, RestartDeletesEveryPodAndCountsTheSuccesses) {
  // p2's deletion is refused in the body, p3's with a failed status.
  server_.SetHandler([](const RecordedRequest& req) {
    auto q = req.QueryParams();
    if (q["action"] == "DescribeServicePods") {
      return FakeResponse::Json(200, PodsReply({"p1", "p2", "p3"}));
    }
    // The refusals differ in what is shown: a code in a 200 reply gives only "API error", while a
    // failed status is reported with its code, message and request id.
    if (q["instanceId"] == "p2") return FakeResponse::Json(200, R"({"code":"Busy"})");
    if (q["instanceId"] == "p3") {
      return FakeResponse::Json(403, R"({"code":"Denied","message":"no","requestId":"x"})");
    }
    return FakeResponse::Json(200, "{}");
  });
  auto r = Run({"service", "restart", "svc-1"});
  // One pod restarted is enough for status 0, and the failures before or after it do not stop the
  // loop over the pods.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Pod p1 restarted successfully\n"
            "failed to restart Pod p2: API error\n"
            "failed to restart Pod p3: [Code: Denied; Message: no; RequestId: x]\n"
            "service restart submitted successfully (1/3 pods)\n");
  auto reqs = server_.Requests();
  // One listing and three deletions. This is an assertion because the loop below indexes the
  // requests.
  ASSERT_EQ(reqs.size(), 4u);
  ExpectAction(reqs[0], "GET", "DescribeServicePods", {{"serviceId", "svc-1"}});
  // The requests are expected in the order of the listing: for k = 1 the id built is "p1", and so
  // on up to "p3".
  for (size_t k = 1; k < 4; ++k) {
    ExpectAction(
        reqs[k], "POST", "DeleteServicePod",
        {{"serviceId", "svc-1"}, {"instanceId", std::string(1, 'p') += std::to_string(k)}});
  }

  // Both the record and the handler are renewed for the second half, in which each deletion is
  // refused.
  server_.Clear();
  server_.SetHandler([](const RecordedRequest& req) {
    if (req.QueryParams()["action"] == "DescribeServicePods") {
      return FakeResponse::Json(200, PodsReply({"p1", "p2", "p3"}));
    }
    return FakeResponse::Json(200, R"({"code":"Busy"})");
  });
  r = Run({"service", "restart", "svc-1"});
  // With no pod restarted the command itself fails, and the summary changes from a count of
  // successes to one of failures.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "failed to restart Pod p1: API error\nfailed to restart Pod p2: API error\n"
            "failed to restart Pod p3: API error\nservice restart failed: all 3 pods failed\n");
}

// ---- Change log --------------------------------------------------------------------------------

TEST_F(ServiceCommands, ChangelogListsOnePageAndShowsOneChange) {
  // Four columns of 25 characters and a description of 50, with blanks between them.
  auto row = [](const std::string& a, const std::string& b, const std::string& c,
                const std::string& d, const std::string& e) {
    return Pad(a, 25) + " " + Pad(b, 25) + " " + Pad(c, 25) + " " + Pad(d, 25) + " " + Pad(e, 50) +
           "\n";
  };
  // The previous document is itself JSON carried inside a JSON string, hence the escaped quotes.
  // It holds the word password twice, once as a key and once as a plain value, so that masking by
  // key can be told from masking by word.
  Route({{"DescribeServiceChangelogs",
          R"({"totalCount":7,"changeLogs":[
              {"changeId":"c1","changeType":2,"creator":"ann","description":"scale","createdAt":0},
              {"changeId":"c2","changeType":7,"creator":"bob","description":"x","createdAt":1742000000},
              {"changeId":"c3","changeType":-1,"creator":"","description":"","createdAt":0}]})"},
         {"DescribeServiceChangelog",
          R"({"changeId":"c9","changeType":1,"creator":"ann","description":"edit",
              "createdAt":1742000000,
              "prev":"{\"name\":\"s\",\"containers\":[{\"image\":{\"username\":\"u\",\"password\" : \"hunter2\"}}],\"x\":\"password\"}"})"}});
  auto r = Run({"service", "changelog", "svc-1"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The total is the server's figure, 7, although only three changes came: the command shows one
  // page and does not fetch the rest. Types without a name print as unknown with their number,
  // negative ones included. Time 1742000000 is 00:53:20 UTC, shown eight hours later.
  EXPECT_EQ(r.out, row("CHANGE_ID", "TIME", "TYPE", "OPERATOR", "DESCRIPTION") +
                       row("c1", "1970-01-01 08:00:00", "ModifyServiceReplicas", "ann", "scale") +
                       row("c2", "2025-03-15 08:53:20", "unknown(7)", "bob", "x") +
                       row("c3", "1970-01-01 08:00:00", "unknown(-1)", "", "") + "\nTotal: 7\n");
  // Without flags the first page of 50 is asked for.
  ExpectAction(server_.LastRequest(), "GET", "DescribeServiceChangelogs",
               {{"serviceId", "svc-1"}, {"pageNumber", "1"}, {"pageSize", "50"}});

  r = Run({"service", "changelog", "svc-1", "--pageNo", "3", "-s", "5"});
  ExpectAction(server_.LastRequest(), "GET", "DescribeServiceChangelogs",
               {{"serviceId", "svc-1"}, {"pageNumber", "3"}, {"pageSize", "5"}});

  // The detail is asked for by the change id alone; the previous document's password is masked.
  r = Run({"service", "changelog", "svc-1", "c9"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Only the value under the key is replaced. The blank before its colon stays, the order of
  // members stays, and the last member keeps "password" because there it is a value.
  EXPECT_EQ(
      r.out,
      "ChangeID: c9\nType: ModifyService\nOperator: ann\nTime: 2025-03-15 08:53:20\n"
      "Description: edit\nPrevious Config:\n"
      R"({"name":"s","containers":[{"image":{"username":"u","password" : "******"}}],"x":"password"})"
      "\n");
  ExpectAction(server_.LastRequest(), "GET", "DescribeServiceChangelog", {{"changeId", "c9"}});

  // Two empty forms: a list without entries prints its message and drops the total of 3, and a
  // change without a previous document leaves out the "Previous Config" heading altogether.
  Route({{"DescribeServiceChangelogs", R"({"totalCount":3,"changeLogs":[]})"},
         {"DescribeServiceChangelog", R"({"changeId":"c9","changeType":4})"}});
  r = Run({"service", "changelog", "svc-1"});
  EXPECT_EQ(r.out, "(no changelogs)\n");
  r = Run({"service", "changelog", "svc-1", "c9"});
  EXPECT_EQ(r.out,
            "ChangeID: c9\nType: DeleteService\nOperator: \nTime: 1970-01-01 08:00:00\n"
            "Description: \n");
}

// A password key is known by what it reads as JSON, however its letters are written; the text
// keeps its own spelling around the masked value.
TEST_F(ServiceCommands, ChangelogMasksAPasswordWhateverTheSpellingOfItsKey) {
  struct Case {
    std::string prev, shown;
  } cases[] = {
      {R"({"pass\u0077ord":"Esc-2"})", R"({"pass\u0077ord":"******"})"},
      {R"({"\u0070\u0061\u0073\u0073\u0077\u006F\u0072\u0064" : "a\u0062"})",
       R"({"\u0070\u0061\u0073\u0073\u0077\u006F\u0072\u0064" : "******"})"},
      {R"([{"PASS\u0057ORD":"b"},{"Pass\u0077Ord":"c"}])",
       R"([{"PASS\u0057ORD":"******"},{"Pass\u0077Ord":"******"}])"},
      // Keys that only look alike once escapes are ignored, and an escape JSON does not know.
      {R"({"pass\u0077ords":"d","pass\\word":"e","pass\qword":"f","pass\u0077or":"g"})",
       R"({"pass\u0077ords":"d","pass\\word":"e","pass\qword":"f","pass\u0077or":"g"})"},
      // Text that is not JSON: the quoted key still counts, the rest is left as it is.
      {"image: {\"pass\\u0077ord\": \"h\"} \"pass\\u0077ord",
       "image: {\"pass\\u0077ord\": \"******\"} \"pass\\u0077ord"},
  };
  for (const auto& c : cases) {
    // Building the reply through the JSON library escapes the text once more, so after parsing the
    // command holds exactly the characters of prev, backslashes included.
    Route({{"DescribeServiceChangelog",
            json{{"changeId", "c9"}, {"changeType", 1}, {"prev", c.prev}}.dump()}});
    auto r = Run({"service", "changelog", "svc-1", "c9"});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string head = "Previous Config:\n";
    const auto at = r.out.find(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    // Everything after the heading is compared, which proves that the text around the mask was
    // kept as written and not parsed and printed anew.
    EXPECT_EQ(r.out.substr(at + head.size()), c.shown + "\n") << c.prev;
  }
}

// ---- List --------------------------------------------------------------------------------------

// `count` services named "<tag>-<k>", in pool "pool-<k % 2>".
std::string ListReply(int total, int count, const std::string& tag) {
  // The total is independent of the number of services returned, so a test can claim more than it
  // sends. Service 0 is the odd one: public, and without CPUs, memory or accelerators, which
  // leaves its resource cell empty. Accelerator counts run 0, 1, 2 and start again.
  json services = json::array();
  for (int k = 0; k < count; ++k) {
    services.push_back({{"id", "svc-" + tag + "-" + std::to_string(k)},
                        {"name", tag + "-" + std::to_string(k)},
                        {"resourcePoolId", "pool-" + std::to_string(k % 2)},
                        {"resourcePoolName", "P"},
                        {"queueName", "Q"},
                        {"publicAccess", k == 0},
                        {"createdAt", 1742000000},
                        {"resourceSpec",
                         {{"cpus", k == 0 ? 0 : 8},
                          {"memory", k == 0 ? 0 : 32},
                          {"acceleratorType", "A100"},
                          {"acceleratorCount", k % 3}}}});
  }
  return json{{"services", services}, {"totalCount", total}}.dump();
}

std::string ListRow(const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d, const std::string& e, const std::string& f) {
  // Widths of 35, 50, 25, 30, 10 and 25 characters; used for the header as well as the rows.
  return Pad(a, 35) + " " + Pad(b, 50) + " " + Pad(c, 25) + " " + Pad(d, 30) + " " + Pad(e, 10) +
         " " + Pad(f, 25) + "\n";
}

TEST_F(ServiceCommands, ListPagerPagesAndEndsOnItsAnswers) {
  // Five services at two per page make three pages. The fake returns three rows for a page of two,
  // so the page count can only come from the total and the size asked for, not from the rows
  // received.
  server_.SetHandler([](const RecordedRequest& req) {
    const std::string page = req.QueryParams()["pageNumber"];
    return FakeResponse::Json(200, ListReply(5, page == "3" ? 1 : 3, "p" + page));
  });
  const std::string kDashes = std::string(35, '-') + "\n";
  // n, n (last page: stays), N (invalid: exact answers), next (invalid), p, then a blank line.
  auto r = Run({"service", "list", "-s", "2", "--order-by", "name", "--order", "asc"},
               "n\nn\nN\nnext\n p \n\n");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) {
    pages.push_back(req.QueryParams()["pageNumber"]);
  }
  // Traced by input: the start asks for 1, the two n for 2 and 3, each of the two invalid words
  // shows 3 again, the p with blanks around it goes back to 2, and the empty line ends the command
  // without a further request.
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "3", "3", "2"}));
  ExpectAction(server_.Requests()[0], "GET", "DescribeServices",
               {{"pageNumber", "1"}, {"pageSize", "2"}, {"orderBy", "name"}, {"order", "asc"}});
  // The rule is printed on a move to another page: twice forwards and once back. A page repeated
  // after an invalid word has none.
  EXPECT_EQ(Count(r.out, kDashes), 3u);
  EXPECT_EQ(Count(r.out, "Invalid command\n"), 2u);
  EXPECT_EQ(Count(r.out, "Page 3 of 3 (Total items: 5)\n\n"), 3u);

  const std::string first =
      "Page 1 of 3 (Total items: 5)\n\n" +
      ListRow("NAME", "SERVICE_ID", "RESOURCE", "POOL/QUEUE", "PUBLIC", "CREATED_AT") +
      ListRow("p1-0", "svc-p1-0", "", "P/Q", "Yes", "2025-03-15 08:53:20") +
      ListRow("p1-1", "svc-p1-1", "8C/32G A100*1", "P/Q", "No", "2025-03-15 08:53:20") +
      ListRow("p1-2", "svc-p1-2", "8C/32G A100*2", "P/Q", "No", "2025-03-15 08:53:20") +
      "\nNavigation:\nn - Next page\nq - Quit\n\nEnter command (p/n/q): ";
  // Input from a pipe is not echoed, so the rule follows the prompt on the same line. On the first
  // page the navigation offers no way back.
  EXPECT_TRUE(r.out.starts_with(first + kDashes + "Page 2 of 3")) << r.out;
  EXPECT_NE(r.out.find("\nNavigation:\np - Previous page\nn - Next page\nq - Quit\n"),
            std::string::npos);
  EXPECT_TRUE(r.out.ends_with("Enter command (p/n/q): ")) << r.out;

  // Two words on a line end the pager too, as does the end of input.
  server_.Clear();
  // Nothing more is requested after the first page, which also shows the default size of 50.
  r = Run({"service", "ls"}, "n n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(server_.RequestCount(), 1u);
  ExpectAction(server_.LastRequest(), "GET", "DescribeServices",
               {{"pageNumber", "1"}, {"pageSize", "50"}});

  // An empty handler makes way for the default answer set on the next line.
  server_.SetHandler({});
  server_.SetDefault(FakeResponse::Json(200, R"({"services":null,"totalCount":0})"));
  r = Run({"service", "list"}, "q\n");
  EXPECT_EQ(r.status, 0);
  // Zero services make zero pages, yet the page shown is still numbered 1; with nowhere to go, the
  // navigation offers only to quit.
  EXPECT_EQ(r.out,
            "Page 1 of 0 (Total items: 0)\n\n(no data)\n\nNavigation:\nq - Quit\n\n"
            "Enter command (p/n/q): ");
}

TEST_F(ServiceCommands, FilteredListFetchesLargePagesAndFiltersHere) {
  // 2100 services: ten full pages of 200 are read and the rest is not.
  server_.SetHandler([](const RecordedRequest& req) {
    // Matching names occur on page 4 alone, so a command that looked only at the first page would
    // keep nothing.
    const std::string page = req.QueryParams()["pageNumber"];
    return FakeResponse::Json(200, ListReply(2100, 200, page == "4" ? "Alpha" : "beta" + page));
  });
  // The name is matched as a part of the service's name without regard to letter case. Neither
  // filter is sent to the server, as the exact queries below show; only the order is.
  auto r = Run({"service", "list", "-n", "ALPHA-1", "-p", "pool-1", "--order", "desc"});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(server_.RequestCount(), 10u);
  auto reqs = server_.Requests();
  for (size_t k = 0; k < reqs.size(); ++k) {
    ExpectAction(reqs[k], "GET", "DescribeServices",
                 {{"pageNumber", std::to_string(k + 1)}, {"pageSize", "200"}, {"order", "desc"}});
  }
  // Alpha-1, Alpha-1x and Alpha-1xx in pool-1 (odd numbers) pass both filters.
  size_t kept = 0;
  // Worked out: 1 itself, five odd numbers from 11 to 19 and fifty from 101 to 199 make 56
  // services kept.
  for (int k = 1; k < 200; k += 2) {
    if (std::to_string(k).starts_with("1")) ++kept;
  }
  EXPECT_TRUE(r.out.starts_with(
      "\nTotal: 2100, Filtered: " + std::to_string(kept) +
      " (fetched: 2000)\nWarning: data exceeds local fetch limit (2000), "
      "filtered results may be incomplete.\n\n" +
      ListRow("NAME", "SERVICE_ID", "RESOURCE", "POOL/QUEUE", "PUBLIC", "CREATED_AT") +
      ListRow("Alpha-1", "svc-Alpha-1", "8C/32G A100*1", "P/Q", "No", "2025-03-15 08:53:20")))
      << r.out;
  // Four newlines belong to the leading blank line, the totals, the warning and the blank line
  // after it; then come the kept rows and one header. Nothing else may follow, so a filtered list
  // has no pager.
  EXPECT_EQ(Count(r.out, "\n"), 4 + kept + 1);

  // A short page ends the fetching, also the tenth; the pool must match exactly.
  server_.Clear();
  // Nine pages of 200 and one of 199 make 1999, all there is, so no warning is due although the
  // tenth page was reached. The pool "pool-" is only the beginning of the real names and must
  // match none.
  server_.SetHandler([](const RecordedRequest& req) {
    const std::string page = req.QueryParams()["pageNumber"];
    return FakeResponse::Json(200, ListReply(1999, page == "10" ? 199 : 200, "s" + page));
  });
  r = Run({"service", "list", "-p", "pool-"});
  EXPECT_EQ(server_.RequestCount(), 10u);
  EXPECT_EQ(r.out, "\nTotal: 1999, Filtered: 0 (fetched: 1999)\n\n(no data)\n");
}

// The name filter compares both texts case-folded over the whole of Unicode, not only ASCII.
TEST_F(ServiceCommands, NameFilterFoldsCaseBeyondAscii) {
  // Six names in different scripts. One page of six is shorter than the 200 asked for, so fetching
  // stops after it.
  json services = json::array();
  for (const char* name : {"CAFÉ-Ω", "cafe-plain", "ΟΔΟΣ-1", "ПРОКСИ", "straße", "𐐀-deseret"}) {
    services.push_back({{"id", std::string("id-") + name},
                        {"name", name},
                        {"resourcePoolId", "pool"},
                        {"createdAt", 0}});
  }
  server_.SetDefault(FakeResponse::Json(
      200, json{{"services", services}, {"totalCount", services.size()}}.dump()));
  // The names that must remain for a filter. An accent is not folded away: CAFE finds cafe-plain
  // but not the name with É.
  struct Case {
    const char* filter;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"café", {"CAFÉ-Ω"}},     {"ω", {"CAFÉ-Ω"}},    {"É-Ω", {"CAFÉ-Ω"}},
      {"CAFE", {"cafe-plain"}}, {"οδος", {"ΟΔΟΣ-1"}},  // final sigma and capital sigma fold alike
      {"прокси", {"ПРОКСИ"}},   {"STRASSE", {}},       // simple folding keeps ß one letter
      {"STRAẞE", {"straße"}},                          // capital sharp s folds to ß
      {"𐐨", {"𐐀-deseret"}},                            // four-byte letters too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    auto r = Run({"service", "list", "-n", c.filter});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("\nTotal: 6, Filtered: " + std::to_string(c.kept.size()) +
                                  " (fetched: 6)\n"))
        << r.out;
    for (const auto& name : c.kept) {
      // The total above limits the number of rows and this finds each expected name at the start
      // of a line; together they leave no room for a wrong one.
      EXPECT_NE(r.out.find("\n" + name + " "), std::string::npos) << r.out;
    }
  }
}

// ---- Get ---------------------------------------------------------------------------------------

constexpr const char* kDetail =
    R"({"requestId":"rq-7","service":{"name":"llm","acceleratorType":"A100",
  "instanceCount":2,"resourcePool":{"resourcePoolId":"pool-1","resourcePoolName":"P","queueName":"Q"},
  "containers":[{"name":"main","cpus":8,"memory":32,"acceleratorCount":1,
     "image":{"imageType":1,"imageUrl":"reg/llm:1","username":"u","password":"hunter2"}},
   {"name":"side","cpus":1,"memory":2,"image":{"imageUrl":"reg/side:2"}}]},
  "status":{"accessIPs":{"internal":"10.1.1.1","external":""},
            "briefStat":{"status":3,"availableIns":1,"totalIns":2,"reason":"pulling"}},
  "instances":[{"instanceId":"i1","containers":[{"container":{"image":{"password":"hunter2"}}}]}],
  "creator":"ann","createdAt":1742000000,"updatedAt":1742000060})";

TEST_F(ServiceCommands, GetShowsYamlJsonOrATableWithoutThePassword) {
  // The same detail answers each of the output formats; it holds the password twice, in a
  // container and deeper down in an instance.
  server_.SetDefault(FakeResponse::Json(200, kDetail));
  auto r = Run({"service", "get", "svc-1"});
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectAction(server_.LastRequest(), "GET", "DescribeService", {{"serviceId", "svc-1"}});
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  // Keys sorted, four-blank indentation, numbers through doubles.
  EXPECT_TRUE(r.out.starts_with("code: \"\"\ncreatedAt: 1.742e+09\ncreator: ann\ninstances:\n"))
      << r.out;
  EXPECT_NE(r.out.find("\nservice:\n    acceleratorType: A100\n    access:\n"), std::string::npos)
      << r.out;
  // Two masks, one for the main container and one for the instance. The second container has no
  // password, and an empty one is not masked.
  EXPECT_EQ(Count(r.out, "password: \"******\"\n"), 2u) << r.out;

  r = Run({"service", "get", "svc-1", "-o", "JSON"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  // JSON keeps the order of the document's fields, with name first, whereas the YAML above is
  // sorted. This has to be checked on the text, since parsing would lose the order.
  EXPECT_TRUE(r.out.starts_with("{\n  \"service\": {\n    \"name\": \"llm\",\n")) << r.out;
  EXPECT_TRUE(
      r.out.ends_with("  \"code\": \"\",\n  \"message\": \"\",\n  \"requestId\": \"rq-7\"\n}\n"))
      << r.out;
  auto parsed = json::parse(r.out);
  EXPECT_EQ(parsed["service"]["containers"][0]["image"]["password"], "******");
  // An absent password shows as an empty string, so a reader can tell "none set" from "hidden".
  EXPECT_EQ(parsed["service"]["containers"][1]["image"]["password"], "");

  // Status 3 is shown by name. The accelerator type belongs to the service and is repeated for
  // each container with the container's own count, which is 0 for the second one because it gives
  // none.
  const std::string table =
      "Service ID           svc-1\n"
      "Name                 llm\n"
      "Status               running\n"
      "Instances            available 1 / total 2\n"
      "Creator              ann\n"
      "Created At           2025-03-15 08:53:20\n"
      "Updated At           2025-03-15 08:54:20\n"
      "Status Reason        pulling\n"
      "Pool/Queue           P / Q (pool-1)\n"
      "Access IPs           internal: 10.1.1.1  external: \n"
      "Container            main: 8C/32G A100*1 image: reg/llm:1\n"
      "Container            side: 1C/2G A100*0 image: reg/side:2\n";
  // Letter case does not matter in the format's name, and a name that is not known falls back to
  // the table without an error.
  for (const char* o : {"TABLE", "xml"}) {
    r = Run({"service", "get", "svc-1", "-o", o});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, table);
  }

  server_.SetDefault(
      FakeResponse::Json(200, R"({"service":{"name":"x"},"status":{"briefStat":{"status":11}}})"));
  r = Run({"service", "get", "svc-2", "-o", "table"});
  // A status without a name prints as its number, 11. Lines for the reason, pool, addresses and
  // containers are left out when the reply has none, while the creator and the times stay, empty
  // or at zero.
  EXPECT_EQ(r.out,
            "Service ID           svc-2\nName                 x\nStatus               11\n"
            "Instances            available 0 / total 0\nCreator              \n"
            "Created At           1970-01-01 08:00:00\nUpdated At           1970-01-01 08:00:00\n");
}

// ---- Create ------------------------------------------------------------------------------------

class ServiceCreate : public ServiceCommands {
 protected:
  void SetUp() override {
    // The base set-up writes the profile and points the sandbox at the server; without this call
    // create would have neither. The answer below gives the id that Create expects in the output.
    ServiceCommands::SetUp();
    server_.SetDefault(FakeResponse::Json(200, R"({"serviceId":"svc-new","requestId":"r"})"));
  }
  // Runs create and returns the document it sent.
  json Create(std::vector<std::string> args) {
    // Create is called several times in one test, and the count of one request applies to the
    // latest run only.
    server_.Clear();
    args.insert(args.begin(), {"service", "create"});
    auto r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "service svc-new created\n");
    // The fatal assertions of the test library return without a value and cannot be used in a
    // function that returns one, so the failure is recorded by hand and a null document is
    // returned.
    if (server_.RequestCount() != 1) {
      ADD_FAILURE() << "requests: " << server_.RequestCount();
      return json();
    }
    auto req = server_.LastRequest();
    // The client token goes out as a key with an empty value, and the line after it looks for the
    // key in the raw target as well.
    ExpectAction(req, "POST", "CreateService", {{"clientToken", ""}});
    EXPECT_NE(req.target.find("clientToken"), std::string::npos);
    return json::parse(req.body);
  }
  // Runs create -f on a document written to `file`: the body it sent, or "" when it sent none.
  std::string SentFrom(const std::string& file, const std::string& doc) {
    // The body is returned as text, not parsed, because its callers check how a number is spelled:
    // -0 and 0 would compare equal once read.
    sb_.WriteFile(file, doc);
    server_.Clear();
    auto r = Run({"service", "create", "-f", file});
    EXPECT_EQ(r.status, 0) << file << ": " << r.out;
    EXPECT_EQ(server_.RequestCount(), 1u) << file;
    return server_.RequestCount() == 1 ? server_.LastRequest().body : "";
  }
};

TEST_F(ServiceCreate, FlagModeBuildsTheWholeDocument) {
  // Most of the flags in one run, with awkward values among them: doubled blanks and a tab in the
  // command, blanks and a second equals sign in a variable, a volume type in capitals.
  auto doc = Create({"-n",
                     "svc",
                     "-p",
                     "pool-1",
                     "--resource-pool-name",
                     "P",
                     "--resource-pool-type",
                     "serverless",
                     "-q",
                     "Q",
                     "--image-url",
                     "reg/img:1",
                     "--cpus",
                     "8",
                     "--memory",
                     "32",
                     "--accelerator-type",
                     "A100",
                     "--accelerator-count",
                     "2",
                     "--instance-count",
                     "3",
                     "--priority",
                     "high",
                     "--command",
                     "python  /app.py\t--port 80",
                     "--envs",
                     "A=1,B=2",
                     "--envs",
                     " C = x=y ",
                     "--ports",
                     "name=HTTP,port=8000",
                     "--ports",
                     "name=GRPC,port=9000,protocol=TCP",
                     "--volumns",
                     "type=TZQ,source=/data,mount=/mnt/d",
                     "--volumns",
                     "type=nwd,instance-id=n1,source=/s,mount=/mnt/n,name=share,read-only=1",
                     "--volumns",
                     "type=jmr,mount=/mnt/j,read-only=TRUE",
                     "--public-access",
                     "--network-type",
                     "wuq"});
  EXPECT_EQ(doc["name"], "svc");
  EXPECT_EQ(doc["instanceCount"], 3);
  EXPECT_EQ(doc["acceleratorType"], "A100");
  // A member no flag was given for is still sent, with an empty value.
  EXPECT_EQ(doc["workloadType"], "");
  EXPECT_EQ(doc["resourcePool"], (json{{"resourcePoolId", "pool-1"},
                                       {"resourcePoolName", "P"},
                                       {"queueName", "Q"},
                                       {"resourcePoolType", "serverless"}}));
  EXPECT_EQ(doc["deploy"],
            (json{{"canaryStrategy", nullptr}, {"schedule", {{"priority", "high"}}}}));
  EXPECT_EQ(doc["access"]["publicAccess"], true);
  EXPECT_EQ(doc["access"]["networkType"], "wuq");
  EXPECT_EQ(doc["storage"]["shmSize"], 0);
  ASSERT_EQ(doc["containers"].size(), 1u);
  // A reference into doc, valid only until doc is assigned again further down; the checks after
  // that point go through doc itself.
  const json& c = doc["containers"][0];
  EXPECT_EQ(c["name"], "main");
  EXPECT_EQ(c["cpus"], 8);
  EXPECT_EQ(c["memory"], 32);
  EXPECT_EQ(c["acceleratorCount"], 2);
  EXPECT_EQ(
      c["image"],
      (json{{"imageType", 1}, {"imageUrl", "reg/img:1"}, {"username", ""}, {"password", ""}}));
  // The command is split at runs of blanks and tabs, giving four words.
  EXPECT_EQ(c["command"], (json{"python", "/app.py", "--port", "80"}));
  // One --envs value is one variable, its comma included.
  EXPECT_EQ(c["envs"], (json{{"A", "1,B=2"}, {"C", "x=y"}}));
  // The protocol appears only where it was given. The outer array is spelled out because a braced
  // list of pairs could otherwise be read as an object.
  EXPECT_EQ(c["ports"], (json::array({{{"name", "HTTP"}, {"port", 8000}},
                                      {{"protocol", "TCP"}, {"name", "GRPC"}, {"port", 9000}}})));
  // Each volume carries a block named after its type, in lower case, and a null for tzq and
  // hostpath where they do not apply. A volume without a name is called "vol-" and its type; the
  // second one brings its own name.
  EXPECT_EQ(
      doc["storage"]["volumns"],
      (json::array(
          {{{"volumeType", "tzq"},
            {"volumnName", "vol-tzq"},
            {"tzq",
             {{"instanceId", ""},
              {"instanceType", ""},
              {"hostMountPath", ""},
              {"mountTargetId", nullptr},
              {"clusterIP", ""},
              {"clientID", ""},
              {"clusterPort", ""},
              {"sourcePath", "/data"}}},
            {"hostpath", nullptr}},
           {{"volumeType", "nwd"},
            {"volumnName", "share"},
            {"tzq", nullptr},
            {"hostpath", nullptr},
            {"nwd", {{"instanceId", "n1"}, {"sourcePath", "/s"}, {"mountPoint", "/mnt/n"}}}},
           {{"volumeType", "jmr"},
            {"volumnName", "vol-jmr"},
            {"tzq", nullptr},
            {"hostpath", nullptr},
            {"jmr",
             {{"instanceId", ""}, {"storageType", ""}, {"capacity", 0}, {"sourcePath", ""}}}}})));
  // The name is the link between a mount and its volume, so the three names here must repeat those
  // above, in the same order. Value 1 makes the second mount read-only; the third, given as TRUE,
  // is sent as false.
  EXPECT_EQ(
      c["volumeMounts"],
      (json::array({{{"volumnName", "vol-tzq"}, {"mountPath", "/mnt/d"}, {"readOnly", false}},
                    {{"volumnName", "share"}, {"mountPath", "/mnt/n"}, {"readOnly", true}},
                    {{"volumnName", "vol-jmr"}, {"mountPath", "/mnt/j"}, {"readOnly", false}}})));

  // Without the optional flags: one instance, no command, envs, ports or volumes.
  doc = Create({"-n", "svc", "--image-url", "i", "--cpus", "1", "--memory", "2"});
  EXPECT_EQ(doc["instanceCount"], 1);
  EXPECT_EQ(doc["deploy"]["schedule"]["priority"], "");
  // Reading through a non-const document gives null for a missing key too, so these lines hold for
  // an absent member as well as for an explicit null.
  EXPECT_EQ(doc["containers"][0]["command"], nullptr);
  EXPECT_EQ(doc["containers"][0]["envs"], nullptr);
  EXPECT_EQ(doc["containers"][0]["ports"], nullptr);
  EXPECT_EQ(doc["storage"]["volumns"], nullptr);

  // --containers replaces the per-container flags and the volumes entirely.
  doc = Create({"-n", "svc", "--containers", R"([{"name":"a","cpus":2},{"name":"b"}])",
                "--image-url", "ignored", "--volumns", "type=tzq,source=/s,mount=/m"});
  // Two containers come from the JSON, and the image flag is not applied to the first. This
  // differs from file mode, where per-container flags still act on the list that --containers
  // supplied.
  ASSERT_EQ(doc["containers"].size(), 2u);
  EXPECT_EQ(doc["containers"][0]["name"], "a");
  EXPECT_EQ(doc["containers"][0]["image"]["imageUrl"], "");
  EXPECT_EQ(doc["storage"]["volumns"], nullptr);
}

// A leading "+" reads alike in the integer flags, the key=value lists and a YAML document.
TEST_F(ServiceCreate, SignedNumbersReadAlikeOnEveryRoad) {
  auto doc = Create({"-n", "svc", "--image-url", "i", "--cpus", "+2", "--memory", "+4", "--ports",
                     "name=h,port=+8000", "--volumns", "type=jmr,mount=/m,capacity=+10"});
  // Numbers are compared as integers, so a value passed on as the text "+2" would fail here.
  EXPECT_EQ(doc["containers"][0]["cpus"], 2);
  EXPECT_EQ(doc["containers"][0]["memory"], 4);
  EXPECT_EQ(doc["containers"][0]["ports"], (json::array({{{"name", "h"}, {"port", 8000}}})));
  EXPECT_EQ(doc["storage"]["volumns"][0]["jmr"]["capacity"], 10);

  // In the document the signed number is a plain YAML scalar inside a flow mapping, so it takes
  // the YAML reader's road and not that of the flags.
  sb_.WriteFile("signed.yaml",
                "name: s\ncontainers:\n  - ports:\n      - {name: h, port: +8000}\n");
  doc = Create({"-f", "signed.yaml"});
  EXPECT_EQ(doc["containers"][0]["ports"][0]["port"], 8000);
}

// Negative zero in a float field goes out as -0, as the platform reads it; an integer field
// sends 0.
TEST_F(ServiceCreate, NegativeZeroKeepsItsSign) {
  // The last field is the piece of text that must occur in the body sent.
  struct Case {
    std::string file, doc, sent;
  };
  // The value -1e-400 is too small for any float and becomes zero, but keeps its sign. The
  // trailing comma in the integer cases marks the end of the number, so that 0 cannot match the
  // start of a longer one.
  const Case cases[] = {
      {"j0.json", R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":-0}}}}})",
       R"("customIndicators":{"qps":-0})"},
      {"j00.json",
       R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":-0.0}}}}})",
       R"("customIndicators":{"qps":-0})"},
      {"y00.yaml",
       "hpa:\n  metricBased:\n    scaleIndicators:\n      customIndicators:\n"
       "        qps: -0.0\n",
       R"("customIndicators":{"qps":-0})"},
      {"tiny.yaml",
       "hpa:\n  metricBased:\n    scaleIndicators:\n      customIndicators:\n"
       "        qps: -1e-400\n",
       R"("customIndicators":{"qps":-0})"},
      {"int.json", R"({"instanceCount":-0})", R"("instanceCount":0,)"},
      {"int.yaml", "instanceCount: -0.0\n", R"("instanceCount":0,)"},
  };
  for (const auto& c : cases) {
    const std::string body = SentFrom(c.file, c.doc);
    EXPECT_NE(body.find(c.sent), std::string::npos) << c.file << ": " << body;
  }
}

// Numbers at the edges of the floats, in YAML and JSON documents alike: one beyond every
// float's range is refused where a field takes it (or anywhere in YAML, which cannot carry it
// on), one below every float's range is a zero, and one in a key no field takes is skipped. A
// float32 is rounded once, from the number as written: the midpoint above the largest float32
// rounds to even, past the range, and a number just above half the smallest subnormal up to it.
TEST_F(ServiceCreate, NumbersBeyondTheFloatsRange) {
  // Everything up to the number; a case only appends its digits and a newline.
  const std::string indicators =
      "hpa:\n  metricBased:\n    scaleIndicators:\n      customIndicators:\n        qps: ";
  // The JSON counterpart. The five closing braces match the document and its four nested objects.
  auto qps = [](const std::string& n) {
    return R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":)" + n + "}}}}}";
  };
  // Halfway between the largest float32 and 2 to the power 128. Below it a number rounds down to
  // the largest float32; at it, the tie goes to the even neighbour, which is out of range.
  const std::string midpoint = "3.40282356779733661637539395458142568448e38";
  // Slightly more than 2 to the power -150, half the smallest subnormal. Rounded to a double
  // first, it would become that half exactly and then a tie that falls to zero; rounded once, it
  // becomes 1e-45.
  const std::string subnormal = "7.0064923216240855e-46";
  struct Case {
    std::string file, doc, out;
  };
  // For these cases out is the command's whole output. The YAML message quotes the midpoint as a
  // double prints it, the JSON one as it was written.
  const Case refused[] = {
      {"big.yaml", indicators + "1e9223372036854775807\n",
       "failed to parse template file: json: unsupported value: +Inf\n"},
      {"big.json", R"({"name":"s","instanceCount":1e9223372036854775807})",
       "failed to parse template file: invalid JSON: number overflow parsing "
       "'1e9223372036854775807'\n"},
      {"big2.json",
       R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":{"qps":-1e400}}}}})",
       "failed to parse template file: invalid JSON: number overflow parsing '-1e400'\n"},
      {"mid.yaml", indicators + midpoint + "\n",
       "failed to parse template file: json: cannot unmarshal number 3.4028235677973366e+38 into "
       "field ScaleIndicators.customIndicators of type float32\n"},
      {"mid.json", qps(midpoint),
       "failed to parse template file: json: cannot unmarshal number " + midpoint +
           " into field ScaleIndicators.customIndicators of type float32\n"},
  };
  for (const auto& c : refused) {
    sb_.WriteFile(c.file, c.doc);
    server_.Clear();
    auto r = Run({"service", "create", "-f", c.file});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
    // A document with such a number is refused as a whole; nothing may be sent with the value
    // dropped or clipped.
    EXPECT_EQ(server_.RequestCount(), 0u) << c.file;
  }
  // Here out is a piece of the body sent. The tiny numbers pair an exponent at the lower end of 64
  // bits with ten decimal places, so their true exponent lies beyond it. The last case is one unit
  // in the final digit below the midpoint and must come out as the largest float32.
  const Case taken[] = {
      {"tiny.yaml", indicators + "0.0000000001e-9223372036854775808\n",
       R"("customIndicators":{"qps":0})"},
      {"tiny.json",
       R"({"hpa":{"metricBased":{"scaleIndicators":{"customIndicators":)"
       R"({"qps":0.0000000001e-9223372036854775808}}}}})",
       R"("customIndicators":{"qps":0})"},
      {"unknown.json", R"({"name":"s","instanceCount":1,"x":1e400})", R"("instanceCount":1,)"},
      {"sub.yaml", indicators + subnormal + "\n", R"("customIndicators":{"qps":1e-45})"},
      {"sub.json", qps(subnormal), R"("customIndicators":{"qps":1e-45})"},
      {"below.yaml", indicators + "3.40282356779733661637539395458142568447e38\n",
       R"("customIndicators":{"qps":3.4028235e+38})"},
  };
  for (const auto& c : taken) {
    const std::string body = SentFrom(c.file, c.doc);
    EXPECT_NE(body.find(c.out), std::string::npos) << c.file << ": " << body;
  }
}

// A member of the platform's answer that no field takes may hold any JSON number.
TEST_F(ServiceCommands, AnswerMembersNoFieldTakesHoldAnyNumber) {
  // Both unknown members hold numbers that no double can carry, one directly and one inside an
  // array. Reading them must not spoil the known members beside them.
  server_.SetDefault(FakeResponse::Json(
      200, R"({"service":{"name":"x","x-new":1e400},"status":{"briefStat":{"status":11}},)"
           R"("x-next":[-1e9223372036854775807]})"));
  auto r = Run({"service", "get", "svc-2", "-o", "table"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("Service ID           svc-2\nName                 x\n")) << r.out;
}

TEST_F(ServiceCreate, FileModeAppliesOnlyTheFlagsGiven) {
  // The file mixes what a reader has to cope with: a comment, a key in capitals, a key that is a
  // number and matches no field, and both block and flow style.
  sb_.WriteFile("svc.yaml",
                "# a service\nname: from-file\ninstanceCount: 4\nACCELERATORTYPE: H100\n"
                "1: one\ncontainers:\n  - name: main\n    cpus: 2\n    command: [run]\n"
                "    image: {imageUrl: old, password: pw}\n");
  // No flags: the file as written (keys matched without regard to case).
  auto doc = Create({"-f", "svc.yaml"});
  EXPECT_EQ(doc["name"], "from-file");
  EXPECT_EQ(doc["instanceCount"], 4);
  EXPECT_EQ(doc["acceleratorType"], "H100");
  EXPECT_EQ(doc["containers"][0]["command"], (json{"run"}));
  EXPECT_EQ(doc["containers"][0]["image"]["password"], "pw");

  // A flag given with its default value still overrides; an empty --command removes it.
  doc = Create({"-f", "svc.yaml", "--instance-count", "1", "-n", "renamed", "--image-url", "new",
                "--command", "", "--priority", "low"});
  EXPECT_EQ(doc["name"], "renamed");
  EXPECT_EQ(doc["instanceCount"], 1);
  EXPECT_EQ(doc["containers"][0]["image"]["imageUrl"], "new");
  // The file gives no image type; setting the address by flag sets it to 1 as well, as in flag
  // mode.
  EXPECT_EQ(doc["containers"][0]["image"]["imageType"], 1);
  EXPECT_EQ(doc["containers"][0]["command"], nullptr);
  // A field without a flag keeps the file's value even inside a container that other flags have
  // changed.
  EXPECT_EQ(doc["containers"][0]["cpus"], 2);
  EXPECT_EQ(doc["deploy"]["schedule"]["priority"], "low");

  // A JSON text is JSON whatever the file is called; without containers a per-container flag
  // adds one empty container.
  sb_.WriteFile("doc.yaml", "  \n {\"name\":\"j\",\"instanceCount\":2}");
  doc = Create({"-f", "doc.yaml", "--cpus", "4"});
  EXPECT_EQ(doc["name"], "j");
  ASSERT_EQ(doc["containers"].size(), 1u);
  EXPECT_EQ(doc["containers"][0]["name"], "");
  EXPECT_EQ(doc["containers"][0]["cpus"], 4);
  // Only --cpus was given, so the new container's image type stays at 0; it is --image-url that
  // would set it.
  EXPECT_EQ(doc["containers"][0]["image"]["imageType"], 0);

  // --containers replaces the list first, then the per-container flags act on its first entry.
  doc = Create({"-f", "svc.yaml", "--containers", "- name: x\n- name: y\n", "--memory", "9"});
  EXPECT_EQ(doc["containers"].size(), 2u);
  EXPECT_EQ(doc["containers"][0]["name"], "x");
  EXPECT_EQ(doc["containers"][0]["memory"], 9);

  // Syntax errors name their reader.
  server_.Clear();
  sb_.WriteFile("bad.yaml", "name: [unclosed\n");
  auto r = Run({"service", "create", "-f", "bad.yaml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to parse template file: yaml parse failed: ")) << r.out;
  // Well-formed JSON with a text where an integer belongs: the fault is found when the fields are
  // filled, not by the parser.
  sb_.WriteFile("bad.json", "{\"instanceCount\":\"many\"}");
  r = Run({"service", "create", "-f", "bad.json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to parse template file: ")) << r.out;
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(ServiceCreate, ContainersShareAnchoredSettings) {
  // The anchor sits under a key that no field takes, so it serves only as a store of shared
  // settings and is not sent itself. Each container merges it and adds its own.
  sb_.WriteFile("svc.yaml",
                "name: multi\n"
                "x-base: &base\n  cpus: 2\n  memory: 8\n  image: {imageUrl: reg/app:1}\n"
                "containers:\n"
                "  - <<: *base\n    name: app\n"
                "  - <<: *base\n    name: sidecar\n    cpus: 1\n");
  auto doc = Create({"-f", "svc.yaml"});
  ASSERT_EQ(doc["containers"].size(), 2u);
  EXPECT_EQ(doc["containers"][0]["name"], "app");
  EXPECT_EQ(doc["containers"][0]["cpus"], 2);
  EXPECT_EQ(doc["containers"][0]["memory"], 8);
  EXPECT_EQ(doc["containers"][1]["name"], "sidecar");
  // A key written in the container wins over the merged one: 1 in place of 2, while memory and
  // image still come from the base.
  EXPECT_EQ(doc["containers"][1]["cpus"], 1);
  EXPECT_EQ(doc["containers"][1]["memory"], 8);
  EXPECT_EQ(doc["containers"][1]["image"]["imageUrl"], "reg/app:1");

  server_.Clear();
  sb_.WriteFile("twice.yaml", "name: a\ncontainers:\n  - name: x\n    cpus: 1\n    cpus: 2\n");
  auto r = Run({"service", "create", "-f", "twice.yaml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "failed to parse template file: yaml parse failed: yaml: line 5: mapping key \"cpus\" "
            "already defined at line 4\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(ServiceCreate, DiscoveryPrefersJsonAndTemplatesAreValidInput) {
  // The YAML template: written into a directory, then found and created from.
  auto r = Run({"service", "template", "-f", "YAML"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string yamlPath = (sb_.work() / "service_conf.yaml").string();
  EXPECT_EQ(r.out, "service create template generated: " + yamlPath + "\n");
  struct stat st {};
  ASSERT_EQ(stat(yamlPath.c_str(), &st), 0);
  // The template holds no secret, so others may read it, unlike an export that contains a
  // password.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::string yamlText = sb_.ReadFile("service_conf.yaml");
  EXPECT_TRUE(yamlText.starts_with("# ")) << yamlText;
  EXPECT_NE(yamlText.find("vokt service create -f service_conf.yaml"), std::string::npos);
  // No flags at all: create has to find the file by its name in the work directory, where the YAML
  // template is the only candidate so far.
  auto doc = Create({});
  EXPECT_EQ(doc["name"], "");
  EXPECT_EQ(doc["instanceCount"], 1);
  EXPECT_EQ(doc["storage"]["shmSize"], 10);
  EXPECT_EQ(doc["storage"]["volumns"][0]["tzq"]["sourcePath"], "/mnt/models");
  EXPECT_EQ(doc["containers"][0]["envs"], (json{{"MODEL_NAME", "deepseek-r1"}}));
  EXPECT_EQ(doc["containers"][0]["ports"], (json::array({{{"name", "HTTP"}, {"port", 8000}}})));
  // A mount refers to its volume by name, so a template in which the two differed would not
  // describe a usable service.
  EXPECT_EQ(doc["containers"][0]["volumeMounts"][0]["volumnName"],
            doc["storage"]["volumns"][0]["volumnName"]);
  EXPECT_EQ(doc["access"]["aiGateway"]["enableAuth"], true);
  EXPECT_EQ(doc["misc"]["gracePeriodSec"], 30);

  // The JSON template, in another directory; next to the YAML one it wins discovery.
  r = Run({"service", "template", "-p", sb_.work().string()});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string jsonText = sb_.ReadFile("service_conf.json");
  EXPECT_FALSE(jsonText.ends_with("\n"));
  auto tmpl = json::parse(jsonText);
  // Null members are written for the parts a user may fill in, while a few others, such as
  // postStart, are left out entirely.
  EXPECT_EQ(tmpl["hpa"], (json{{"timeBased", nullptr}, {"metricBased", nullptr}}));
  EXPECT_EQ(tmpl["containers"][0]["command"], (json{"python", "/workspace/app.py"}));
  EXPECT_FALSE(tmpl["containers"][0].contains("postStart"));
  EXPECT_FALSE(tmpl["misc"].contains("podAnnotations"));
  // The order of the fields is checked on the text because the parsed object sorts its keys.
  EXPECT_TRUE(jsonText.starts_with("{\n  \"name\": \"\",\n  \"acceleratorType\": \"\",\n"))
      << jsonText;
  // The name is what tells the two files apart: the YAML template's is empty, so "from-json"
  // proves which file was read.
  sb_.WriteFile("service_conf.json", R"({"name":"from-json"})");
  doc = Create({});
  EXPECT_EQ(doc["name"], "from-json");

  // Directory faults are found before the format.
  sb_.WriteFile("plain", "x");
  // Two faults in one call, a path that is a file and a format that does not exist; only the first
  // is reported.
  r = Run({"service", "template", "-p", "plain", "-f", "xml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "path is not a directory: plain\n");
  r = Run({"service", "template", "-p", "no/such/dir"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("path does not exist or is not accessible: ")) << r.out;
}

// ---- Export and update -------------------------------------------------------------------------

TEST_F(ServiceCommands, ExportWritesTheDocumentAndUpdateSendsItBack) {
  std::string detail = kDetail;
  server_.SetDefault(FakeResponse::Json(200, detail));
  auto r = Run({"service", "export", "svc-1"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Without -o the file goes into workspace/vokt under the work directory, which the command
  // creates, and is named after the service. The path printed is relative.
  const fs::path target = sb_.work() / "workspace" / "vokt" / "llm-copy.json";
  EXPECT_EQ(r.out, "workspace/vokt/llm-copy.json\n");
  ExpectAction(server_.LastRequest(), "GET", "DescribeService", {{"serviceId", "svc-1"}});
  const std::string text = sb_.ReadFile(target);
  EXPECT_TRUE(text.starts_with("{\n  \"name\": \"llm\",\n")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  // Only the service's own document is exported; the status, instances and times around it in the
  // reply are dropped.
  EXPECT_FALSE(json::parse(text).contains("status"));
  // The file keeps the password so that it can be sent back, and only its owner may read it.
  EXPECT_NE(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // This file is read again by the update below, so its name and content matter beyond the next
  // few checks.
  r = Run({"service", "export", "svc-1", "-f", "Yaml", "-o", "out.yml"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "out.yml\n");
  const std::string yaml = sb_.ReadFile("out.yml");
  EXPECT_TRUE(yaml.starts_with("acceleratorType: A100\naccess:\n    aiGateway:\n")) << yaml;

  r = Run({"service", "export", "svc-1", "-f", "toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "unsupported format: toml (json / yaml)\n");

  // The YAML export is accepted by update: nine keys in byte order, never access or hpa.
  server_.Clear();
  // The reply changes from the service's detail to that of an update, which no longer needs the
  // detail.
  server_.SetDefault(FakeResponse::Json(200, R"({"serviceId":"svc-1"})"));
  r = Run({"service", "update", "svc-1", "-f", "out.yml", "-d", "more memory"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "service svc-1 has been updated successfully\n");
  auto req = server_.LastRequest();
  ExpectAction(req, "POST", "ModifyService",
               {{"serviceId", "svc-1"}, {"description", "more memory"}});
  auto body = json::parse(req.body);
  std::vector<std::string> keys;
  // The parsed object walks its keys in sorted order whatever the text had, so this list proves
  // which keys were sent. Their order in the body is checked separately on the raw text.
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"acceleratorType", "containers", "deploy", "instanceCount",
                                      "log", "misc", "name", "resourcePool", "storage"}));
  EXPECT_TRUE(req.body.starts_with("{\"acceleratorType\":\"A100\",\"containers\":[{")) << req.body;
  // The real password has to survive the way out and back; a masked one would overwrite the
  // service's setting with asterisks.
  EXPECT_EQ(body["containers"][0]["image"]["password"], "hunter2");
  EXPECT_EQ(body["instanceCount"], 2);

  // Without containers they go out as null; no description, no query key.
  sb_.WriteFile("min.json", R"({"access":{"publicAccess":true},"workloadType":"x"})");
  r = Run({"service", "update", "svc-1", "-f", "min.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  req = server_.LastRequest();
  ExpectAction(req, "POST", "ModifyService", {{"serviceId", "svc-1"}});
  body = json::parse(req.body);
  EXPECT_EQ(body["containers"], nullptr);
  // All nine keys are sent even when the file has none of them, and the two that the file does
  // have, access and workloadType, are left out.
  EXPECT_EQ(body.size(), 9u);
}

// A service's name is the server's text and may hold path parts. The file name keeps only what
// follows the last slash and turns ".." into an underscore, and an empty name becomes a dot, so
// the file always lands in workspace/vokt.
TEST_F(ServiceCommands, ExportNamesItsFileAfterTheService) {
  struct Case {
    std::string name, file;
  } cases[] = {
      {"team/../llm", "llm-copy.json"},
      {"a..b", "a_b-copy.json"},
      {"", ".-copy.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetDefault(FakeResponse::Json(200, json{{"service", {{"name", c.name}}}}.dump()));
    auto r = Run({"service", "export", "svc-1"});
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path target = sb_.work() / "workspace" / "vokt" / c.file;
    EXPECT_EQ(r.out, "workspace/vokt/" + c.file + "\n");
    EXPECT_TRUE(fs::exists(target));
    // Nothing secret in it: an ordinary file.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
  }
}

// ---- Logs --------------------------------------------------------------------------------------

TEST_F(ServiceCommands, LogsFetchesOnePageAsAsked) {
  server_.SetDefault(FakeResponse::Json(200, R"({"logs":["line 1","line 2"],"nextMarker":"m-2"})"));
  // A line limit of 0 and the start "yesterday" are sent on unchanged: the command does not judge
  // them and leaves that to the platform.
  auto r = Run({"service", "logs", "svc-1", "-i", "inst-1", "-m", "0", "-s", "yesterday", "-e",
                "2026-03-27T01:40:35Z", "--marker", "m-1", "-c", "main"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "serviceId: svc-1\ninstanceId: inst-1\nlogs:\n- line 1\n- line 2\n"
            "\n--- more logs available ---\nnext marker: m-2\n");
  auto req = server_.LastRequest();
  // Unlike the commands that put their parameters in the query, this one sends only the action
  // there and the rest as a JSON body.
  ExpectAction(req, "POST", "DescribeServiceLogs", {});
  // Compared as text: keys in sorted order, no blanks. The namespace was not given and goes out as
  // "default".
  EXPECT_EQ(req.body,
            R"({"container":"main","endTime":"2026-03-27T01:40:35Z","instanceId":"inst-1",)"
            R"("marker":"m-1","maxLines":0,"namespace":"default","serviceId":"svc-1",)"
            R"("startTime":"yesterday"})");

  server_.SetDefault(FakeResponse::Json(200, R"({"logs":[]})"));
  r = Run({"service", "logs", "svc-1", "-i", "inst-1", "-n", "ns"});
  EXPECT_EQ(r.out, "(no logs)\n");
  // Options that were not given are absent from the body, not sent empty, while the line limit
  // falls back to 100.
  EXPECT_EQ(server_.LastRequest().body,
            R"({"instanceId":"inst-1","maxLines":100,"namespace":"ns","serviceId":"svc-1"})");
}

TEST_F(ServiceCommands, FollowModeEndsSuccessfullyOnAnInterrupt) {
  // The first answer points at a second page of the same window; the second page is held back
  // until the interrupt has ended the command.
  FakeResponse second = FakeResponse::Json(200, R"({"logs":["late"]})");
  second.delay = std::chrono::seconds(60);
  // Queued answers are handed out in order, one per request, so the first request gets the two
  // lines with a marker and the second gets the delayed answer.
  server_.Enqueue(FakeResponse::Json(200, R"({"logs":["first","second"],"nextMarker":"m1"})"));
  server_.Enqueue(second);
  // Run returns only when the command has ended, so it needs a thread of its own while this one
  // sends the signal. The future waits for that thread when destroyed, also if an assertion leaves
  // the test early.
  auto run = std::async(std::launch::async, [&] {
    return Run({"service", "logs", "svc-1", "-i", "inst-1", "-f"});
  });
  // The second request shows that the first page has been handled and that the command is now
  // waiting for an answer, which is the moment the interrupt is meant for.
  ASSERT_TRUE(server_.WaitForRequests(2, std::chrono::seconds(30)));
  pid_t pid = -1;
  // The process is looked for up to 100 times, 50 ms apart, about five seconds in all.
  for (int i = 0; i < 100 && pid < 0; ++i) {
    pid = ChildRunningVokt();
    if (pid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  // The wait of 30 seconds is shorter than the 60 by which the answer is delayed, so a finished
  // run was ended by the signal and not by the reply.
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  RunResult r = run.get();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out;
  // Following prints bare lines, without the ids and headings of a single page, and the line held
  // back never appears.
  EXPECT_EQ(r.out, "first\nsecond\n");
  EXPECT_EQ(r.err, "");

  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  auto a = json::parse(reqs[0].body);
  auto b = json::parse(reqs[1].body);
  // A five-minute window ending now, in whole UTC seconds; the page keeps it.
  auto unix = [](const std::string& t) -> int64_t {
    std::tm tm{};
    // Parsing must consume the whole text, so a fraction of a second or a numeric offset would
    // fail here.
    const char* end = strptime(t.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    EXPECT_TRUE(end != nullptr && *end == '\0') << t;
    // Reads the fields as UTC whatever the zone of the test process is.
    return timegm(&tm);
  };
  EXPECT_EQ(unix(a["endTime"]) - unix(a["startTime"]), 300);
  // A tolerance of ten minutes on either side: enough for a slow machine, but far less than the
  // eight hours by which a local time mistaken for UTC would be off.
  EXPECT_LE(std::abs(unix(a["endTime"]) - static_cast<int64_t>(std::time(nullptr))), 600);
  // The window must not move between pages of the same result, since the marker belongs to the
  // query it came from.
  EXPECT_EQ(b["startTime"], a["startTime"]);
  EXPECT_EQ(b["endTime"], a["endTime"]);
  EXPECT_FALSE(a.contains("marker"));
  EXPECT_EQ(b["marker"], "m1");
}

// ---- Web terminal ------------------------------------------------------------------------------

TEST_F(ServiceCommands, ExecAsksForTheTerminalAddressAndHandsItToTheTerminal) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } refused[] = {
      // The instance is checked before the service id.
      {{"service", "exec", "  "}, "--instance-id/-i is required\n"},
      {{"service", "exec", "  ", "-i", "inst-1"}, "serviceID is required\n"},
      {{"service", "exec"}, "accepts 1 arg(s), received 0\n"},
  };
  for (const auto& c : refused) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
  }
  // All three refusals happen before any request, the count being taken after the loop.
  EXPECT_EQ(server_.RequestCount(), 0u);

  // A successful reply with an empty address is a failure of its own, reported without a cause
  // because the server gave none.
  server_.Enqueue(FakeResponse::Json(200, R"({"webTerminalUrl":""})"));
  auto r = Run(
      {"service", "exec", "svc-1", "-i", "inst-1", "-p", "pool-1", "--ping-timeout-second", "60"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to get WebTerminal URL\n");
  auto req = server_.LastRequest();
  ExpectAction(req, "POST", "DescribeServiceWebterminal", {});
  // The ping time comes from the flag, and the handshake time, which was not given, goes out as
  // 30.
  EXPECT_EQ(req.body,
            R"({"handshakeTimeoutSecond":30,"instanceId":"inst-1","pingTimeoutSecond":60,)"
            R"("resourcePoolId":"pool-1","serviceId":"svc-1"})");

  server_.Enqueue(FakeResponse::Json(200, kApiError));
  r = Run({"service", "exec", "svc-1", "-i", "inst-1"});
  EXPECT_EQ(r.out, kApiErrorText);

  // One run uses up all four: the request is repeated after a 500, and only the last failure is
  // reported. An answer left over would be handed to the next run ahead of the one queued for it.
  server_.Enqueue(FakeResponse::Json(500, R"({"code":"Oops","message":"m","requestId":"q"})"));
  server_.Enqueue(FakeResponse::Json(500, R"({"code":"Oops","message":"m","requestId":"q"})"));
  server_.Enqueue(FakeResponse::Json(500, R"({"code":"Oops","message":"m","requestId":"q"})"));
  server_.Enqueue(FakeResponse::Json(500, R"({"code":"Oops","message":"m","requestId":"q"})"));
  r = Run({"service", "exec", "svc-1", "-i", "inst-1"});
  EXPECT_EQ(r.out, "failed to get WebTerminal URL: [Code: Oops; Message: m; RequestId: q]\n");

  // With an address the terminal takes over; here standard input is no console, so it stops
  // before dialling. The address itself, which carries the session's token, is never shown.
  server_.Enqueue(
      FakeResponse::Json(200, R"({"webTerminalUrl":"ws://127.0.0.1:1/term?token=s3cr3t"})"));
  r = Run({"service", "exec", "svc-1", "-i", "inst-1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("Connecting to inst-1...\n无法设置终端模式: ")) << r.out;
  // The search covers the output as a whole, so the token may not appear in the connecting line or
  // in the error after it.
  EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << r.out;
}

}  // namespace
