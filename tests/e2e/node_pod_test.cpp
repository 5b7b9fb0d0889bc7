// The node and pod commands as a user meets them: the built binary against a recording platform
// fake.
#include <gtest/gtest.h>

#include <map>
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
using testsupport::PadCodePoints;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

// Compares what the node and pod listings print, how they exit and which requests they send with
// exact expectations. The fixture points a sandbox at a fake server and writes a profile. A test
// then sets the server's answers, runs the command with the pager's input as standard input, and
// reads the recorded requests afterwards. Expected rows come from the padding helpers here, so a
// change of a column width has to be made in those lists too. The tests of refused arguments
// rewrite the profile and expect that nothing was sent.
constexpr const char* kPrompt = "\nEnter command (p/n/q): ";
// The default pool has the vokt- prefix on purpose: node commands send it unchanged, while pod
// commands ask for vokt-serverless instead, and tests below pin both behaviours.
constexpr const char* kProfile =
    "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
    "defaultpool: vokt-pool1\ndefaultqueue: q1\n";

// Cells padded to code points, as the tables do (a longer text stays as it is).
std::string Line(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string out;
  // The index into widths is not checked, so a row must not have more cells than its width list
  // has entries.
  for (size_t i = 0; i < cells.size(); ++i) {
    // The space is added even after a text that overflows its column, so a long name pushes the
    // rest of the row right and still stays apart from the next cell.
    if (i > 0) out += ' ';
    out += PadCodePoints(cells[i], widths[i]);
  }
  // The last cell is padded as well: zone "a" in a column of 8 ends the row with 7 blanks, and the
  // exact comparisons depend on them.
  return out + "\n";
}

// These lists must stay above the header constants, which read them while static objects are
// initialised in the order they are written.
const std::vector<size_t> kNodeWidths = {14, 30, 28, 28, 15, 13, 9, 8};
const std::vector<size_t> kPodWidths = {15, 30, 12, 10, 10, 10, 10, 25};

std::string NodeLine(const std::vector<std::string>& cells) { return Line(cells, kNodeWidths); }
std::string PodLine(const std::vector<std::string>& cells) { return Line(cells, kPodWidths); }

const std::string kNodeHeader = NodeLine({"nodeName", "statusPhase", "instanceName", "instanceId",
                                          "gpuTotal", "gpuAllocated", "region", "zone"});
const std::string kPodHeader = PodLine({"replicaType", "name", "namespace", "podPhase", "status",
                                        "podIP", "nodeName", "creationTimestamp"});

// Each test gets a fresh server and sandbox, so recorded requests and profile edits do not carry
// over from one test to the next.
class NodePodCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  }
  static void ExpectSigned(const RecordedRequest& req) {
    EXPECT_TRUE(testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey).Verify(req));
  }
  // Lists the page numbers in the order the requests arrived. A request without pageNo would show
  // up as an empty string.
  std::vector<std::string> PagesAsked() const {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests()) out.push_back(r.QueryParams()["pageNo"]);
    return out;
  }
  FakeServer server_;
  Sandbox sb_;
};

// ---- node list ----

// Page `page` of three nodes in pages of two; the first node's instance name is Chinese.
std::string NodesPage(const std::string& page) {
  // Any value other than "2", also a missing one, gets the first page. Both pages report a total
  // of 3, which at a page size of 2 makes two pages.
  if (page == "2") {
    return R"({"requestId":"r","result":{"total":3,"nodes":[
      {"nodeName":"node-3","statusPhase":"NotReady","instanceName":"spare","instanceId":"i-3",
       "gpuTotal":0,"gpuAllocated":0,"region":"cn-bj","zone":"b"}]}})";
  }
  return R"({"requestId":"r","result":{"total":3,"nodes":[
    {"nodeName":"node-1","statusPhase":"Ready","instanceName":"训练机","instanceId":"i-1",
     "gpuTotal":8,"gpuAllocated":2,"region":"cn-bj","zone":"a","cpuTotal":96},
    {"nodeName":"a-node-name-longer-than-its-column","statusPhase":"Ready","instanceName":"n2",
     "instanceId":"i-2","gpuTotal":16,"gpuAllocated":16,"region":"cn-bj","zone":"a"}]}})";
}

TEST_F(NodePodCommands, NodeListPrintsPagesAndMovesWithoutMarks) {
  // The answer follows the page asked for, so a pager that printed the right page number but
  // requested the wrong page would show the wrong rows.
  server_.SetHandler([](const RecordedRequest& req) {
    return FakeResponse::Json(200, NodesPage(req.QueryParams()["pageNo"]));
  });
  // Next, next again on the last page, back, an unknown answer, quit.
  auto r = sb_.Run({"node", "list", "-p", "pool9", "--size", "2"}, "n\nn\np\nhello\nq\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // Every answer but "q" leads to a new request: start 1, "n" to 2, "n" stays on 2, "p" back to 1,
  // and the unknown word fetches 1 again.
  EXPECT_EQ(PagesAsked(), (std::vector<std::string>{"1", "2", "2", "1", "1"}));

  // The navigation names just the moves that are possible, so the first page offers no "p" and the
  // last one no "n".
  const std::string page1 = "Page 1 of 2 (Total items: 3)\n\n" + kNodeHeader +
                            NodeLine({"node-1", "Ready", "训练机", "i-1", "8", "2", "cn-bj", "a"}) +
                            NodeLine({"a-node-name-longer-than-its-column", "Ready", "n2", "i-2",
                                      "16", "16", "cn-bj", "a"}) +
                            "\nNavigation:\nn - Next page\nq - Quit\n" + kPrompt;
  const std::string page2 =
      "Page 2 of 2 (Total items: 3)\n\n" + kNodeHeader +
      NodeLine({"node-3", "NotReady", "spare", "i-3", "0", "0", "cn-bj", "b"}) +
      "\nNavigation:\np - Previous page\nq - Quit\n" + kPrompt;
  // The pages follow each other with no separator line between them. The refused word adds its
  // message and then the whole page once more.
  EXPECT_EQ(r.out, page1 + page2 + page2 + page1 + "Invalid command\n" + page1);

  const auto reqs = server_.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].rawPath, "/api/v1/resourcepools/pool9/nodes");
  // Comparing the whole map also proves that no further parameter is sent. The sort order here is
  // the command's default, as no flag sets it.
  EXPECT_EQ(reqs[0].QueryParams(),
            (std::map<std::string, std::string>{
                {"orderBy", "createTime"}, {"order", "desc"}, {"pageNo", "1"}, {"pageSize", "2"}}));
  ExpectSigned(reqs[0]);
}

TEST_F(NodePodCommands, NodeListUsesTheProfilePoolAsGivenAndTheOrderFlags) {
  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r"})"));
  // No pager input is given: the run still ends with status 0 after one prompt and one request.
  auto r = sb_.Run({"node", "ls", "-o", "name", "--order", "asc", "-s", "5", "--page", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  // An answer without a result is an empty page: no rows, no pages, the start page kept.
  EXPECT_EQ(r.out, "Page 3 of 0 (Total items: 0)\n\n" + kNodeHeader +
                       "\nNavigation:\np - Previous page\nq - Quit\n" + kPrompt);
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  // The managed pool is not mapped to the shared id here.
  EXPECT_EQ(req.rawPath, "/api/v1/resourcepools/vokt-pool1/nodes");
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{
                {"orderBy", "name"}, {"order", "asc"}, {"pageNo", "3"}, {"pageSize", "5"}}));
}

TEST_F(NodePodCommands, NodeListRefusalsAndFailures) {
  struct Case {
    const char* name;
    std::string profile;
    std::vector<std::string> args;
    // An empty text means that the message is not compared; the status and the absence of a page
    // still are.
    std::string want;
  };
  const std::string noPool =
      "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n";
  const std::vector<Case> cases = {
      {"no pool anywhere", noPool, {"node", "list"}, "resourcePoolID is empty\n"},
      {"page size 0", kProfile, {"node", "list", "-s", "0"}, "invlaid pageNo or pageSize\n"},
      {"page 0", kProfile, {"node", "list", "--page", "0"}, "invlaid pageNo or pageSize\n"},
      {"path-like pool", kProfile, {"node", "list", "-p", "../jobs"}, ""},
      {"no endpoint",
       "region: mars\ncredentials:\n    accesskey: A\n    secretkey: S\ndefaultpool: p\n",
       {"node", "list"},
       "endpoint can not be empty\n"},
  };
  // The profile is written anew for each case, because the cases differ in which of its keys are
  // present. The input "q" would end a pager that started by mistake.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sb_.WriteFile(sb_.home() / ".vokt" / "config", c.profile);
    auto r = sb_.Run(c.args, "q\n");
    EXPECT_EQ(r.status, 2) << r.out;
    if (!c.want.empty()) {
      EXPECT_EQ(r.out, c.want);
    }
    EXPECT_EQ(r.out.find("Page"), std::string::npos) << r.out;
  }
  // The server is not cleared between the cases, so this one count covers all of them.
  EXPECT_EQ(server_.RequestCount(), 0u);

  // A service error ends the pager unchanged, also on a later turn.
  sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  // The queued page serves the first request and the refusal serves the one after it, which puts
  // the failure on the second turn. Size 2 is needed here: with 3 items it gives a second page for
  // "n" to move to.
  server_.Enqueue(FakeResponse::Json(200, NodesPage("1")));
  server_.SetDefault(FakeResponse::Json(
      403, R"({"requestId":"rq-4","code":"AccessDenied","message":"not yours"})"));
  auto r = sb_.Run({"node", "list", "-s", "2"}, "n\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("Page 1 of 2 (Total items: 3)\n\n")) << r.out;
  // The error comes straight after the prompt, with no line break of its own, and the page printed
  // before it stays in the output.
  EXPECT_TRUE(r.out.ends_with(std::string(kPrompt) +
                              "[Code: AccessDenied; Message: not yours; RequestId: rq-4]\n"))
      << r.out;
}

TEST_F(NodePodCommands, NodeGroupAloneShowsItsHelp) {
  // The bare node group exits with 0 and prints help, unlike the bare pod group, which is refused
  // with status 2.
  auto r = sb_.Run({"node"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("节点管理命令，用于管理资源池中的节点"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("List nodes with pagination"), std::string::npos) << r.out;
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// ---- pod list ----

constexpr const char* kJobWithPods = R"({"requestId":"r2","result":{
  "jobId":"job-7","name":"train","resourcePoolId":"vokt-serverless","queue":"q1",
  "podList":{"listMeta":{"totalItems":2},"pods":[
    {"PodIP":"10.0.0.12","nodeName":"node-1","replicaType":"Master",
     "objectMeta":{"name":"train-master-0","namespace":"team-a",
                   "creationTimestamp":"2026-12-01T10:00:00Z"},
     "podStatus":{"podPhase":"Running","status":"Running"}},
    {"PodIP":"","nodeName":"a-very-long-node-name","replicaType":"Worker",
     "objectMeta":{"name":"训练-worker-0","namespace":"team-a",
                   "creationTimestamp":"2026-12-01T10:00:05+08:00"},
     "podStatus":{"podPhase":"Pending","status":"ContainerCreating"}}]},
  "portConfigs":null}})";

TEST_F(NodePodCommands, PodListPrintsThePodsOfTheJob) {
  server_.SetDefault(FakeResponse::Json(200, kJobWithPods));
  // The extra argument after the job id changes nothing. The flags win over the profile's pool and
  // queue.
  auto r = sb_.Run({"pod", "list", "job-7", "ignored", "-p", "vokt-abc", "-q", "q9"});
  ASSERT_EQ(r.status, 0) << r.out;
  // "ContainerCreating" has 17 characters in a column of 10 and is printed whole. The empty
  // address still fills its column, and both timestamps are printed as received, offset included.
  EXPECT_EQ(r.out, kPodHeader +
                       PodLine({"Master", "train-master-0", "team-a", "Running", "Running",
                                "10.0.0.12", "node-1", "2026-12-01T10:00:00Z"}) +
                       PodLine({"Worker", "训练-worker-0", "team-a", "Pending", "ContainerCreating",
                                "", "a-very-long-node-name", "2026-12-01T10:00:05+08:00"}));
  auto req = server_.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/job-7");
  // Any managed pool is asked for as the shared one.
  EXPECT_EQ(req.QueryParams(), (std::map<std::string, std::string>{
                                   {"resourcePoolId", "vokt-serverless"}, {"queueID", "q9"}}));
  ExpectSigned(req);
}

TEST_F(NodePodCommands, PodListOfAJobWithoutPodsPrintsTheHeaderAlone) {
  // A null pod list and an empty one must give the same result: success and a header with no rows.
  for (const char* podList : {"null", R"({"pods":[]})"}) {
    SCOPED_TRACE(podList);
    server_.SetDefault(FakeResponse::Json(
        200, std::string(R"({"requestId":"r","result":{"jobId":"j","podList":)") + podList + "}}"));
    auto r = sb_.Run({"pod", "ls", "j", "-p", "own-pool"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, kPodHeader);
    // A pool without the vokt- prefix is sent unchanged, and the queue comes from the profile
    // since no flag names one.
    EXPECT_EQ(
        server_.LastRequest().QueryParams(),
        (std::map<std::string, std::string>{{"resourcePoolId", "own-pool"}, {"queueID", "q1"}}));
  }
}

TEST_F(NodePodCommands, PodListRefusalsBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::string profile;
    std::vector<std::string> args;
    std::string want;
  };
  const std::string keysOnly =
      "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n";
  // Each case leaves out one thing and supplies what would be refused before it. The case without
  // a pool, for example, still has a queue, so its message can come from the pool alone.
  const std::vector<Case> cases = {
      {"no job id", kProfile, {"pod", "list", "-p", "p1"}, "job ID is required\n"},
      {"no default pool",
       keysOnly + "defaultqueue: q1\n",
       {"pod", "list", "j1"},
       "no default pool set, please use 'vokt pool set' to set a default pool\n"},
      {"no default queue",
       keysOnly,
       {"pod", "list", "j1", "-p", "p1"},
       "缺少队列ID参数，托管资源池须使用 \"vokt job list -p vokt-serverless -q 队列ID\"\n"},
      {"no endpoint",
       "region: mars\ncredentials:\n    accesskey: A\n    secretkey: S\n",
       {"pod", "list", "j1", "-p", "p1", "-q", "q1"},
       "endpoint can not be empty\n"},
      {"group alone", kProfile, {"pod"}, "please specify a subcommand\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sb_.WriteFile(sb_.home() / ".vokt" / "config", c.profile);
    auto r = sb_.Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.want);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);

  sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  // An unknown subcommand prints the group's help and exits with 0, while the group alone is an
  // error.
  auto r = sb_.Run({"pod", "whatever"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Pod管理命令，用于管理Velto的Pod实例"), std::string::npos) << r.out;
}

TEST_F(NodePodCommands, PodListReportsAFailedJobLookup) {
  server_.SetDefault(FakeResponse::Json(
      404, R"({"requestId":"rq-9","code":"JobNotFound","message":"no such job"})"));
  auto r = sb_.Run({"pod", "list", "nope"});
  EXPECT_EQ(r.status, 2);
  // The service's own error text is kept whole behind a prefix that tells which step failed.
  EXPECT_EQ(r.out,
            "failed to get job details: [Code: JobNotFound; Message: no such job; RequestId: "
            "rq-9]\n");
  // The mapping to the shared pool applies to the profile's default pool too, not just to one
  // given by flag.
  EXPECT_EQ(server_.LastRequest().QueryParams()["resourcePoolId"], "vokt-serverless");
}

}  // namespace
