// The pool commands as a user meets them: the built binary against a recording platform fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::Pad;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

// Drives the pool commands (list, get and set) through the built binary and checks their output,
// their requests and the profile file they leave. The fixture's fake platform picks its answer by
// the action parameter; a test changes the queue or pool answer through the fixture's strings and
// then runs the command. The list command joins a page of pools with separate statistics on every
// turn. The set command asks for a pool, then fetches queues, asks for one and at last rewrites
// the profile, so the tests stop it at each of these steps and check that the file is unchanged.
constexpr const char* kPrompt = "\nEnter command (p/n/q): ";
// Printed when the pager really changes page, which lets a test count the moves apart from the
// reprints.
constexpr const char* kMoved = "\n-----------------------------------\n";
// The user name is there to show that setting a pool keeps keys it does not deal with.
constexpr const char* kProfile =
    "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
    "defaultpool: vokt-pool1\ndefaultqueue: q1\nvoktusername: alice\n";

std::string Row(const std::vector<std::string>& cells) {
  // The widths add up to 150, the length of the dashed rule under the header. Cells have no
  // separator between them, and a row can have at most seven.
  static const size_t widths[] = {45, 15, 25, 20, 15, 15, 15};
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += Pad(cells[i], widths[i]);
  return line + "\n";
}

// Built by the same function as the rows, so the header and the data cannot drift apart in these
// expectations.
const std::string kTableHead =
    Row({"NAME", "TYPE", "ID", "STATUS", "NODECOUNT", "GPU_COUNT", "CREATEDAT"}) +
    std::string(150, '-') + "\n";

// Two pools on the page; only the first has statistics (two nodes, 8.9 + 8.2 cards with 1.5
// and 0.5 in use, and one null node).
constexpr const char* kOverview = R"({"resourcePoolsStatisticWithType": [
  {"type": "common", "resourcePoolStatistics": [
    {"resourcePoolId": "p-1", "type": "common", "name": "train",
     "nodeResourceStatistic": {
       "n1": {"capacity": {"gpuNum": 8.9}, "allocated": {"gpuNum": 1.5}},
       "n2": {"capacity": {"gpuNum": 8.2}, "allocated": {"gpuNum": 0.5}}}}]},
  {"type": "dedicatedV2", "resourcePoolStatistics": [
    {"resourcePoolId": "ded-7", "type": "dedicatedV2", "name": "own"}]}]})";

std::string PoolsPage(int64_t total, const std::string& tag) {
  // The total sets the page count alone: the body holds the same two pools whatever it is. The tag
  // ends up in the first pool's name, so page 2 shows "train-2" and the output reveals which page
  // was fetched.
  return R"({"totalCount": )" + std::to_string(total) + R"(, "resourcePools": [
    {"name": "train-)" +
         tag + R"(", "resourcePoolId": "p-1", "phase": "Running",
     "createdAt": "2024-05-01T10:00:00+08:00"},
    {"name": "lonely", "resourcePoolId": "p-2", "phase": "Creating",
     "createdAt": "2024-01-31T23:59:59Z"}]})";
}

// The answer strings are declared before the server whose handler reads them, so they are
// destroyed after it.
class PoolCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(profilePath(), kProfile);
  }
  std::filesystem::path profilePath() const { return sb_.home() / ".vokt" / "config"; }
  // Answers by action; pools pages are named after the page asked for.
  void ServePlatform(int64_t total = 2) {
    // The handler keeps a pointer to the fixture and reads the answer strings when a request
    // arrives, so a test may set them before or after this call. The total is copied.
    server_.SetHandler([this, total](const RecordedRequest& req) {
      // The parameters need a named variable, because the action below is a reference into them.
      auto q = req.QueryParams();
      const std::string& action = q["action"];
      if (action == "DescribeResourcePools")
        return FakeResponse::Json(200, PoolsPage(total, q["pageNumber"]));
      if (action == "DescribeResourcePoolOverview") return FakeResponse::Json(200, kOverview);
      if (action == "DescribeQueues") return FakeResponse::Json(200, queues_);
      if (action == "DescribeResourcePool") return FakeResponse::Json(200, pool_);
      // An action the fake does not know fails the command, so a misspelt one cannot pass
      // unnoticed.
      return FakeResponse::Json(404, R"({"code": "NoSuchAction", "message": "unknown"})");
    });
  }
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests()) out.push_back(r.QueryParams()["action"]);
    return out;
  }
  static void ExpectSigned(const RecordedRequest& req) {
    testsupport::SignatureChecker::Options o;
    // The content-length header may be absent from the signed headers. The other headers get no
    // such allowance here.
    o.mayArriveUnsigned = {"content-length"};
    EXPECT_TRUE(
        testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey, o).Verify(req));
  }
  std::string queues_ = R"({"queues": []})";
  std::string pool_ = "{}";
  FakeServer server_;
  Sandbox sb_;
};

TEST_F(PoolCommands, ListPrintsStatisticsTableAndAsksWithDefaults) {
  ServePlatform();
  auto r = sb_.Run({"pool", "list", "-t", "", "-k", "", "--limit", "3", "--offset", "9"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string want =
      "Page 1 of 1 (Total items: 2)\n\n" + kTableHead +
      Row({"train-1", "common", "p-1", "Running", "2", "16/1", "2024-05-01 02:00:00"}) +
      Row({"lonely", "", "p-2", "Creating", "0", "0/0", "2024-01-31 23:59:59"}) +
      "\nNavigation:\n  q - Quit\n" + kPrompt;
  // A pool without statistics is still listed, with an empty type and zero counts.
  EXPECT_EQ(r.out, want);
  // One turn costs two requests, the page first and the statistics second.
  EXPECT_EQ(Actions(),
            (std::vector<std::string>{"DescribeResourcePools", "DescribeResourcePoolOverview"}));
  // Empty type and keyword type keep their defaults; --limit and --offset send nothing.
  const std::map<std::string, std::string> query = {{"action", "DescribeResourcePools"},
                                                    {"resourcePoolType", "common"},
                                                    {"keywordType", "resourcePoolName"},
                                                    {"orderBy", "createTime"},
                                                    {"order", "ASC"},
                                                    {"pageNumber", "1"},
                                                    {"pageSize", "50"}};
  // The whole map is compared, so a keyword sent empty would fail the test as well.
  EXPECT_EQ(server_.Requests()[0].QueryParams(), query);
  for (const auto& req : server_.Requests()) ExpectSigned(req);
}

TEST_F(PoolCommands, ListFlagsReachTheRequest) {
  ServePlatform();
  // In this command -p is the page number, whereas "pool get" takes the pool id by the same
  // letter.
  auto r = sb_.Run({"pool", "ls", "-t", "dedicatedV2", "-k", "resourcePoolId", "-w", "abc", "-o",
                    "name", "--order", "desc", "-p", "2", "-s", "7"},
                   "q\n");
  EXPECT_EQ(r.status, 0) << r.out;
  auto q = server_.Requests()[0].QueryParams();
  EXPECT_EQ(q["resourcePoolType"], "dedicatedV2");
  EXPECT_EQ(q["keywordType"], "resourcePoolId");
  EXPECT_EQ(q["keyword"], "abc");
  EXPECT_EQ(q["orderBy"], "name");
  EXPECT_EQ(q["order"], "desc");
  EXPECT_EQ(q["pageNumber"], "2");
  EXPECT_EQ(q["pageSize"], "7");
  // Two items at 7 a page make one page, yet the page asked for is kept. Page 2 lies past the end,
  // so the way back is offered and the way on is not.
  EXPECT_NE(r.out.find("Page 2 of 1 (Total items: 2)\n\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nNavigation:\n  p - Previous page\n  q - Quit\n"), std::string::npos);
}

TEST_F(PoolCommands, PagerMovesOnlyWhenItCanAndFetchesEveryTurn) {
  ServePlatform(120);  // three pages of 50
  // Traced by page: start 1, "n" 2, "N" 3, "n" stays 3, "x" stays 3, "P" 2, "p" 1, "p" stays 1,
  // then quit. Letters count in either case.
  auto r = sb_.Run({"pool", "list"}, "n\nN\nn\nx\nP\np\np\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) {
    if (req.QueryParams()["action"] == "DescribeResourcePools") {
      pages.push_back(req.QueryParams()["pageNumber"]);
    }
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "3", "3", "2", "1", "1"}));
  // Eight turns with two requests each; the statistics are fetched again on every turn too.
  EXPECT_EQ(server_.RequestCount(), 16u);
  auto count = [&](const std::string& needle) {
    size_t n = 0;
    for (size_t at = r.out.find(needle); at != std::string::npos; at = r.out.find(needle, at + 1)) {
      ++n;
    }
    return n;
  };
  // Moves: n, N, P, p; the "n" on the last page and the "p" on the first print nothing.
  EXPECT_EQ(count(kMoved), 4u);
  EXPECT_EQ(count("Invalid command\n"), 1u);
  // Page 3 is shown on arrival, after the "n" that cannot move and after the unknown answer.
  EXPECT_EQ(count("Page 3 of 3 (Total items: 120)\n\n"), 3u);
  EXPECT_NE(r.out.find("\nNavigation:\n  p - Previous page\n  n - Next page\n  q - Quit\n"),
            std::string::npos);
  // The "n" on page 3 shows page 3 again straight after the prompt.
  EXPECT_NE(r.out.find(std::string(kPrompt) + "Page 3 of 3"), std::string::npos);
}

TEST_F(PoolCommands, ListRefusesPageSizeBelowOneAndReturnsRequestErrors) {
  // Zero is the nearest refused value. The negative one also shows that "-5" is read as the flag's
  // value and not as another flag.
  for (const char* size : {"0", "-5"}) {
    auto r = sb_.Run({"pool", "list", "--pageSize", size});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string("pageSize must be greater than 0, current value: ") + size + "\n");
  }
  EXPECT_EQ(server_.RequestCount(), 0u);

  // From here each request fails, which a valid page size is needed to reach.
  server_.SetDefault(FakeResponse::Json(400, R"({"code": "Boom", "message": "down"})"));
  auto r = sb_.Run({"pool", "list"});
  EXPECT_EQ(r.status, 2);
  // The overview is not asked for once the page failed.
  for (const auto& a : Actions()) EXPECT_EQ(a, "DescribeResourcePools");
  // A failed first request must leave no half-printed page before the error.
  EXPECT_EQ(r.out.find("Page"), std::string::npos);
  EXPECT_NE(r.out.find("down"), std::string::npos) << r.out;
}

TEST_F(PoolCommands, GetPrintsThePoolAsYaml) {
  // Few fields are filled in, so that the checks below also see how absent ones are printed.
  pool_ = R"({"resourcePoolId": "vokt-pool1", "name": "train", "createdBy": "bob",
              "createdAt": "2024-05-01T10:00:00.5+08:00", "nodeNum": 3,
              "pluginNames": ["a"]})";
  ServePlatform();
  auto r = sb_.Run({"pool", "get"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The default pool is used as it is: no managed-pool rewriting.
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.LastRequest().QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeResourcePool"},
                                                {"resourcePoolId", "vokt-pool1"}}));
  ExpectSigned(server_.LastRequest());
  // Absent text fields appear as empty strings and an absent object as null; the keys are in lower
  // case.
  EXPECT_TRUE(
      r.out.starts_with("resourcepool:\n    accountid: \"\"\n    userid: \"\"\n"
                        "    createby: bob\n    resourcepoolid: vokt-pool1\n"))
      << r.out;
  // The time keeps its fraction and offset here, unlike in the table, which shows it in UTC.
  EXPECT_NE(r.out.find("    createdat: 2024-05-01T10:00:00.5+08:00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    nodenum: 3\n"), std::string::npos);
  EXPECT_NE(r.out.find("    configuration: null\n"), std::string::npos);
  EXPECT_FALSE(r.out.ends_with("\n\n"));

  // The flag takes precedence over the profile's default pool.
  auto other = sb_.Run({"pool", "get", "-p", "ded-7"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(server_.LastRequest().QueryParams()["resourcePoolId"], "ded-7");
}

TEST_F(PoolCommands, GetWithoutAnyPoolSendsNothing) {
  // Replaces the fixture's profile with one that has keys but no default pool.
  sb_.WriteDefaultProfile("cn-bjtest", kTestAccessKey, kTestSecretKey);
  auto r = sb_.Run({"pool", "get"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "no default pool set, please use 'vokt pool set' to set a default pool\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(PoolCommands, GroupWithoutSubcommand) {
  auto r = sb_.Run({"pool"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "please specify a subcommand\n");
  // An unknown word after the group gives its help and status 0, while the bare group is an error.
  r = sb_.Run({"pool", "nothing"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("资源池管理命令，用于Velto资源配置"), std::string::npos) << r.out;
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// ---- pool set ----

constexpr const char* kQueues = R"({"queues": [
  {"queueId": "qid-a", "queueName": "alpha", "resourcePoolId": "p-1"},
  {"queueId": "qid-b", "queueName": "beta", "resourcePoolId": "vokt-x",
   "children": [{"queueId": "c1", "queueName": "kid1"}, {"queueId": "c2", "queueName": "kid2"}]},
  {"queueId": "qid-c", "queueName": "gamma", "resourcePoolId": "vokt-x"}]})";

TEST_F(PoolCommands, SetOnCommonPoolStoresQueueName) {
  queues_ = kQueues;
  ServePlatform();
  // The first answer picks the pool and the second the queue, each on a line of its own.
  auto r = sb_.Run({"pool", "set"}, "1\n2\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // Pool numbers run on across the types, so ded-7 is 2 and not 1. The children of a queue are
  // shown under their parent's number: c1 and c2 both carry 2, and answering 2 selects the parent,
  // beta.
  EXPECT_EQ(r.out,
            "Available pools:\n"
            "Resource pool type is: common\n"
            "1. p-1 (train)\n"
            "Resource pool type is: dedicatedV2\n"
            "2. ded-7 (own)\n"
            "\nSelect pool (enter number): "
            "\nAvailable queues:\n"
            "1. qid-a (alpha)\n"
            "  2. c1 (kid1)\n"
            "  2. c2 (kid2)\n"
            "\nSelect queue (enter number): "
            "\nDefault pool set to: p-1 (train)\n"
            "Default queue set to: qid-b (beta)\n");
  // Listing the queues is the last request, so storing the choice involves the local file alone.
  auto q = server_.LastRequest().QueryParams();
  EXPECT_EQ(q, (std::map<std::string, std::string>{{"action", "DescribeQueues"},
                                                   {"resourcePoolId", "p-1"},
                                                   {"PageNumber", "1"},
                                                   {"PageSize", "10"}}));
  // Everything else of the profile is kept; the region's endpoint is now stored too.
  const std::string file = sb_.ReadFile(profilePath());
  EXPECT_NE(file.find("defaultpool: p-1\n"), std::string::npos) << file;
  // For a pool of type common the queue's name is stored, not its id qid-b.
  EXPECT_NE(file.find("defaultqueue: beta\n"), std::string::npos) << file;
  EXPECT_NE(file.find("accesskey: AKID\n"), std::string::npos) << file;
  EXPECT_NE(file.find("secretkey: SECRET\n"), std::string::npos) << file;
  EXPECT_NE(file.find("voktusername: alice"), std::string::npos) << file;
  EXPECT_NE(file.find("endpoint: "), std::string::npos) << file;
  struct stat st {};
  // The file holds the secret key, so after the rewrite only its owner may read or write it. A
  // failed stat has to stop the test, as the mode would otherwise be read from a zeroed struct.
  ASSERT_EQ(::stat(profilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PoolCommands, SetOnOtherPoolTypeStoresQueueId) {
  queues_ = kQueues;
  ServePlatform();
  // Blanks around the number are accepted, and the extra argument is ignored.
  auto r = sb_.Run({"pool", "set", "ignored"}, " 2 \n1\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(server_.LastRequest().QueryParams()["resourcePoolId"], "ded-7");
  EXPECT_NE(r.out.find("\nDefault pool set to: ded-7 (own)\nDefault queue set to: qid-a (alpha)\n"),
            std::string::npos)
      << r.out;
  const std::string file = sb_.ReadFile(profilePath());
  EXPECT_NE(file.find("defaultpool: ded-7\n"), std::string::npos) << file;
  // This pool's type is dedicatedV2, and for it the id is stored where a common pool would store
  // the name alpha.
  EXPECT_NE(file.find("defaultqueue: qid-a\n"), std::string::npos) << file;
}

TEST_F(PoolCommands, SetRefusesBadNumbersAndLeavesProfileAlone) {
  queues_ = kQueues;
  ServePlatform();
  struct Case {
    std::string input;
    std::string message;
    // Tells how far the command got: 0 when the pool answer was refused, 1 when the queues had
    // been fetched.
    size_t queueRequests;
  };
  // The numbers sit at the edges: two pools make 0 and 3 the nearest wrong answers, and three
  // queues make 4 one. The others are text, a number with a trailing letter, a negative number and
  // input that ends before an answer.
  const Case cases[] = {
      {"abc\n", "invalid pool selection\n", 0}, {"", "invalid pool selection\n", 0},
      {"0\n", "invalid pool selection\n", 0},   {"3\n", "invalid pool selection\n", 0},
      {"1x\n", "invalid pool selection\n", 0},  {"1\n4\n", "invalid queue selection\n", 1},
      {"1\n", "invalid queue selection\n", 1},  {"1\n-1\n", "invalid queue selection\n", 1},
  };
  for (const auto& c : cases) {
    // The record of requests has to start empty for each case, or the counts of earlier cases
    // would add up.
    server_.Clear();
    ServePlatform();
    auto r = sb_.Run({"pool", "set"}, c.input);
    EXPECT_EQ(r.status, 2) << c.input;
    EXPECT_TRUE(r.out.ends_with(c.message)) << c.input << ": " << r.out;
    size_t queueRequests = 0;
    for (const auto& a : Actions()) queueRequests += a == "DescribeQueues";
    EXPECT_EQ(queueRequests, c.queueRequests) << c.input;
    // The profile is not rewritten between the cases, so a change made by one would also show in
    // those after it.
    EXPECT_EQ(sb_.ReadFile(profilePath()), kProfile) << c.input;
  }
}

// The profile is read again only after both answers. One that can no longer be read then (damaged
// or removed while the questions were asked) is left exactly as it is: never replaced by a
// profile with empty keys, never created anew.
TEST_F(PoolCommands, SetLeavesAProfileItCannotReadUntouched) {
  const std::string path = profilePath().string();
  // The bracket opened after "credentials:" is never closed, which makes the text invalid YAML
  // although both keys are still in it.
  const std::string damaged =
      "region: cn-bjtest\ncredentials: [\n    accesskey: AKID\n    secretkey: SECRET\n";
  struct Case {
    const char* name;
    std::function<void()> meddle;  // runs while the queues are being listed
    // No value means that the file must not exist after the run.
    std::optional<std::string> fileAfter;
    // Left empty where the reason is not compared; the fixed text before it is checked in both
    // cases.
    std::string cause;
  };
  const Case cases[] = {
      {"damaged", [&] { sb_.WriteFile(path, damaged); }, damaged, ""},
      {"deleted", [&] { std::filesystem::remove(path); }, std::nullopt,
       "config file not exist.path:" + path},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has damaged or removed the profile, and the command needs a readable one to
    // start with.
    sb_.WriteFile(path, kProfile);
    server_.Clear();
    server_.SetHandler([&](const RecordedRequest& req) {
      const std::string action = req.QueryParams()["action"];
      if (action == "DescribeResourcePoolOverview") return FakeResponse::Json(200, kOverview);
      // Reached by the request for the queues. The file is changed before the answer goes out, so
      // the change is in place by the time the second question appears, with no race.
      c.meddle();
      return FakeResponse::Json(200, kQueues);
    });
    auto r = sb_.Run({"pool", "set"}, "1\n1\n");
    EXPECT_EQ(r.status, 2) << r.out;
    // Both questions were asked before the profile was read.
    const std::string asked = "\nSelect queue (enter number): ";
    // The position found is used to cut the output below, so the test must stop if the question is
    // not there.
    ASSERT_NE(r.out.find(asked), std::string::npos) << r.out;
    // What follows the last question has to be the error and nothing before it.
    const std::string tail = r.out.substr(r.out.find(asked) + asked.size());
    const std::string head =
        "failed to load existing config file " + path + ", it was left unchanged: ";
    EXPECT_TRUE(tail.starts_with(head)) << tail;
    if (!c.cause.empty()) {
      EXPECT_EQ(tail, head + c.cause + "\n");
    }
    EXPECT_EQ(r.out.find("Default pool set to"), std::string::npos);
    if (c.fileAfter) {
      EXPECT_EQ(sb_.ReadFile(path), *c.fileAfter);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Nothing was written beside it either (no temporary file left behind).
    std::vector<std::string> names;
    // The folder is listed by name, so a leftover file would be noticed whatever it is called. One
    // known file, config_manager.yaml, is left out of the comparison.
    for (const auto& e : std::filesystem::directory_iterator(profilePath().parent_path())) {
      const std::string name = e.path().filename().string();
      if (name != "config_manager.yaml") names.push_back(name);
    }
    EXPECT_EQ(names, c.fileAfter ? std::vector<std::string>{"config"} : std::vector<std::string>{});
  }
}

TEST_F(PoolCommands, SetReportsFailedRequests) {
  // With every request refused, the command stops at its first step and the prepared answers are
  // never used.
  server_.SetDefault(FakeResponse::Json(400, R"({"code": "Boom", "message": "down"})"));
  auto r = sb_.Run({"pool", "set"}, "1\n1\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to list pools: ")) << r.out;

  server_.SetHandler([](const RecordedRequest& req) {
    // The set command takes its pools from the overview action, so answering that one alone brings
    // it to the queue step.
    if (req.QueryParams()["action"] == "DescribeResourcePoolOverview") {
      return FakeResponse::Json(200, kOverview);
    }
    return FakeResponse::Json(400, R"({"code": "Boom", "message": "down"})");
  });
  r = sb_.Run({"pool", "set"}, "1\n1\n");
  EXPECT_EQ(r.status, 2);
  // The error follows the pool question directly, which shows that the queue question was not
  // asked.
  EXPECT_NE(r.out.find("(enter number): failed to list queues: "), std::string::npos) << r.out;
  // Checked once for both runs, since neither may touch the profile.
  EXPECT_EQ(sb_.ReadFile(profilePath()), kProfile);
}

}  // namespace
