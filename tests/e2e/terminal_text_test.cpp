// Text from the platform, the identity service and the release store reaches the console only in
// its visible form: a table, a message, a prompt or an error never hands a control character of
// the peer's to the terminal, piped or not. YAML and JSON keep their own escapes, and a job's own
// output (its logs) stays as the job wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::Pad;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

// An escape sequence that clears the screen, one that sets the window title and ends in BEL, NUL,
// the one-character C1 CSI, tab, line feed and DEL: as the content of a JSON string, and as the
// console must show it.
constexpr const char* kHostileJson = R"(x\u001b[2J\u001b]0;owned\u0007\u0000\u009b\t\n\u007fy)";
constexpr const char* kHostileShown = R"(x\x1b[2J\x1b]0;owned\a\x00\u009b\t\n\x7fy)";
// Two short ones for table cells, which fit the narrowest column they are put in. (The C1
// character and the line feed are shown as JSON writes them.)
constexpr const char* kCellJson = R"(a\u001bb\tc)";
// Nine characters once shown: the escape takes exactly two digits, so the second b after \x1 is
// the cell's own letter and not a third digit. The reply decodes to only five bytes, and that
// difference is what makes padding by the wrong length visible in the tables.
constexpr const char* kCellShown = R"(a\x1bb\tc)";
constexpr const char* kC1Json = R"(d\u009be\n)";
// Ten characters, which leaves two blanks in the narrowest fixed column it is put in, the 12-wide
// one of the pod list.
constexpr const char* kC1Shown = R"(d\u009be\n)";

// Every control character in `text` that a terminal would obey, the line feed aside: C0, DEL and
// C1 (as UTF-8, or as a lone byte), with their offsets. Empty when there is none.
std::string RawControls(std::string_view text) {
  // Collects a label and offset for each hit, so a failed comparison with the empty string prints
  // where the controls are: ESC at 0 and BEL at 5 give "C0/DEL@0 C0/DEL@5 ".
  std::string found;
  // Plain char may be signed, and then a byte such as 0x9b would be negative and pass for ASCII in
  // the comparisons below. The cast keeps all of them in the range 0 to 255.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    // Stays null for a character that is let through; the step at the end of the loop is taken
    // either way.
    const char* what = nullptr;
    size_t len = 1;
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7f) what = "C0/DEL";
    } else if (c < 0xc0) {
      // Continuation bytes of a sequence are stepped over together with their lead byte, so one
      // met here stands alone. Only 0x80 to 0x9f count as controls; 0xa0 to 0xbf pass.
      if (c <= 0x9f) what = "lone C1 byte";  // no lead byte stands before it
    } else {
      // The lead byte alone gives the length of the sequence: 0xe1 starts three bytes, 0xf3 four.
      // Skipping the rest as a unit keeps a continuation byte such as the 0x9a in E1 9A 80 from
      // being reported as a lone C1 byte.
      len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      // U+0080 to U+009F are exactly the two-byte sequences C2 80 to C2 9F, so C2 9B right after
      // one letter is reported as "C1@1 ". The length test comes first because the text may end on
      // the lead byte.
      if (c == 0xc2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) {
        what = "C1";
      }
    }
    if (what != nullptr) found += std::string(what) + "@" + std::to_string(i) + " ";
    // May step beyond the end when the last sequence is cut short; the loop condition is a
    // comparison with the size, so that simply ends the walk.
    i += len;
  }
  return found;
}

// Cells padded with blanks to their widths and joined by `sep`, as the fixed tables lay them out.
std::string Fixed(const std::vector<std::string>& cells, const std::vector<size_t>& widths,
                  const std::string& sep = " ") {
  // `widths` is indexed by the position of the cell and needs at least as many entries as `cells`.
  // The separator goes between cells only, while the padding is applied to the last cell too, so
  // trailing blanks before the line feed are part of the expected line.
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += sep;
    out += Pad(cells[i], widths[i]);
  }
  return out + "\n";
}

// Rows laid out as the job tables do: each column as wide as its widest cell, two blanks
// between columns, the last column unpadded (ASCII cells only, so bytes are characters).
std::vector<std::string> Aligned(const std::vector<std::vector<std::string>>& rows) {
  // The first row sets the number of columns, so there must be at least one row and none may be
  // longer than the first.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    // All rows are measured before any is laid out, since a later row can widen the header: in the
    // job list the heading FRAMEWORK has 9 characters and kC1Shown has 10, so the heading gets one
    // blank of padding besides the two between columns.
    for (size_t j = 0; j < row.size(); ++j) widths[j] = std::max(widths[j], row[j].size());
  }
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (size_t j = 0; j < row.size(); ++j) {
      if (j > 0) line += "  ";
      line += j + 1 == row.size() ? row[j] : Pad(row[j], widths[j]);
    }
    // One finished line per row, in the order given, so index 0 is the header and index 1 the
    // first data row for the tests that pick them out.
    lines.push_back(line + "\n");
  }
  return lines;
}

// A reply text with the placeholders CELL, C1 and HOSTILE replaced by the texts above.
std::string Reply(std::string text) {
  // The replacement texts contain none of the placeholder names, so a later pass does not change
  // what an earlier one put in. Names are matched as plain substrings anywhere in the reply, keys
  // included, so a reply must not contain CELL, C1 or HOSTILE in any other sense.
  const std::pair<std::string, std::string> placeholders[] = {
      {"HOSTILE", kHostileJson}, {"CELL", kCellJson}, {"C1", kC1Json}};
  for (const auto& [key, value] : placeholders) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      // Continues behind the inserted text instead of inside it, so the search moves forward on
      // each replacement and ends even if a value were to contain its own key.
      at += value.size();
    }
  }
  return text;
}

// A platform and identity service on one fake, answering by action or, for the REST operations,
// by path; anything else is a 404.
class TerminalText : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\nvoktusername: alice\n");
  }
  // Each call installs a handler that knows only the replies given here, so a case cannot be
  // answered by the routes of the one before it. The map is moved into the handler, which runs
  // long after this function has returned.
  void Route(std::map<std::string, FakeResponse> replies) {
    server_.Clear();
    server_.SetHandler([replies = std::move(replies)](const RecordedRequest& req) {
      // The action wins when the request has one; otherwise the path is the key. One map can
      // therefore mix both kinds, as in the test of YAML and JSON with "/api/v1/aijobs/job-7"
      // beside "DescribeDevInstance".
      auto action = req.QueryParams()["action"];
      auto it = replies.find(action.empty() ? req.rawPath : action);
      // A request that no case foresaw turns into an error of the command with the code NoRoute,
      // which then shows up in the printed output of the failed check.
      if (it == replies.end()) return FakeResponse::Json(404, R"({"code":"NoRoute"})");
      return it->second;
    });
  }
  // For replies with status 200 only. Error replies are built with FakeResponse::Json and have to
  // call Reply themselves, or the placeholders would be sent as they stand.
  static FakeResponse Ok(const std::string& text) { return FakeResponse::Json(200, Reply(text)); }
  RunResult Run(std::vector<std::string> args, const std::string& in = "") const {
    RunOptions o;
    o.args = std::move(args);
    o.stdin_text = in;
    // Tables print times without a zone, so the zone is fixed; otherwise a timestamp of 0 would be
    // printed differently from kTime0 on a machine in another zone.
    o.env = {{"TZ", "UTC0"}};
    return sb_.Run(o);
  }
  // GoogleTest builds a new fixture object for each test, so the server and the sandbox are shared
  // by the cases of one table but not between tests. Files written by one case are still there for
  // the next.
  FakeServer server_;
  Sandbox sb_;
};

// A timestamp of 0 seconds in UTC, as most replies below send it. The event with lastTimestamp 60
// is expected one minute later, at 00:01:00.
const std::string kTime0 = "1970-01-01 00:00:00";

// Runs each listing command against a reply with hostile cells and checks two things: no raw
// control comes out, and the expected rows stand in the output at their exact widths. The second
// is what shows that padding counts the visible form.
TEST_F(TerminalText, TablesShowPeerTextVisibleAndStayAligned) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Standard input of the run. Only the last case uses it, answering 1 for the pool and 1 for
    // the queue.
    std::string in;
    std::map<std::string, FakeResponse> replies;
    std::vector<std::string> lines;  // each printed whole, as a line of its own
  };
  // Built ahead of the table because a column's width depends on the header and the row together,
  // unlike the fixed layouts, which can be written in place.
  const auto job =
      Aligned({{"NAME", "JOB_ID", "FRAMEWORK", "STATUS", "IDLE_TASK", "CREATED_AT"},
               {kCellShown, "id-1", kC1Shown, "Running", "false", "2026-12-01T10:00:00Z"}});
  // The empty scheduledAt still takes up its column: 11 blanks, the width of its heading. Pool and
  // queue of the reply are joined into one cell, vokt-serverless/q1.
  const auto status =
      Aligned({{"name", "priority", "idleTask", "pool/queue", "replicas", "status", "runningAt",
                "scheduledAt", "createdAt"},
               {kCellShown, "high", "false", "vokt-serverless/q1", "1", kC1Shown, "r", "", "c"}});
  // In the node list the name column is 14 wide and kCellShown 9 characters long, so 5 blanks
  // follow; padding the 5 decoded bytes first and escaping afterwards would give 9 blanks and push
  // the other columns right. Numeric states appear as words (3 is running for a dev instance, 2 is
  // succeeded for an image pack job). The pool list needs two replies, joined by the pool id p-1,
  // and has no separator, so its widths alone keep the columns apart.
  const std::vector<Case> cases = {
      {"job list",
       {"job", "list"},
       "",
       {{"/api/v1/aijobs",
         Ok(R"({"result":{"total":1,"jobs":[{"name":"CELL","jobId":"id-1","jobFramework":"C1",
             "status":"Running","idleTask":false,"createdAt":"2026-12-01T10:00:00Z"}]}})")}},
       {job[0], job[1]}},
      {"job status",
       {"job", "get", "job-7", "-s"},
       "",
       {{"/api/v1/aijobs/job-7",
         Ok(R"({"result":{"jobId":"job-7","name":"CELL","resourcePoolId":"vokt-serverless",
             "queue":"q1","status":"C1","priority":"high","replicas":1,"idleTask":false,
             "createdAt":"c","runningAt":"r","scheduledAt":""}})")}},
       {status[0], status[1]}},
      {"node list",
       {"node", "list", "-p", "pool9"},
       "",
       {{"/api/v1/resourcepools/pool9/nodes",
         Ok(R"({"result":{"total":1,"nodes":[{"nodeName":"CELL","statusPhase":"C1",
             "instanceName":"n","instanceId":"i","gpuTotal":1,"gpuAllocated":0,"region":"r",
             "zone":"z"}]}})")}},
       {Fixed({kCellShown, kC1Shown, "n", "i", "1", "0", "r", "z"},
              {14, 30, 28, 28, 15, 13, 9, 8})}},
      {"pod list",
       {"pod", "list", "job-7"},
       "",
       {{"/api/v1/aijobs/job-7",
         Ok(R"({"result":{"jobId":"job-7","podList":{"pods":[{"PodIP":"ip","nodeName":"nd",
             "replicaType":"Master","objectMeta":{"name":"CELL","namespace":"C1",
             "creationTimestamp":"t"},"podStatus":{"podPhase":"Running","status":"Up"}}]}}})")}},
       {Fixed({"Master", kCellShown, kC1Shown, "Running", "Up", "ip", "nd", "t"},
              {15, 30, 12, 10, 10, 10, 10, 25})}},
      {"queue list",
       {"queue", "list", "-p", "p-1"},
       "",
       {{"DescribeQueues",
         Ok(R"({"queues":[{"queueId":"C1","queueName":"CELL","queueType":"Fixed","opened":true,
             "reclaimable":false,"disableOversell":false,
             "createdAt":"2024-06-01T00:00:00Z"}]})")}},
       {Fixed({kCellShown, kC1Shown, "true", "Fixed", "False", "False", "2024-06-01T00:00:00Z"},
              {35, 25, 15, 12, 14, 18, 25})}},
      {"pool list",
       {"pool", "list"},
       "",
       {{"DescribeResourcePools",
         Ok(R"({"totalCount":1,"resourcePools":[{"name":"CELL","resourcePoolId":"p-1",
             "phase":"C1","createdAt":"2024-01-31T23:59:59Z"}]})")},
        {"DescribeResourcePoolOverview",
         Ok(R"({"resourcePoolsStatisticWithType":[{"type":"common","resourcePoolStatistics":[
             {"resourcePoolId":"p-1","type":"t\u001b","name":"x"}]}]})")}},
       {Fixed({kCellShown, R"(t\x1b)", "p-1", kC1Shown, "0", "0/0", "2024-01-31 23:59:59"},
              {45, 15, 25, 20, 15, 15, 15}, "")}},
      {"dev list",
       {"dev", "list"},
       "",
       {{"DescribeDevInstances",
         Ok(R"({"totalCount":1,"devInstances":[{"name":"CELL","id":"C1","status":3,
             "resourcePoolName":"p","queueName":"CELL","createdAt":0}]})")}},
       {Fixed({kCellShown, kC1Shown, "running", "", std::string("p/") + kCellShown, kTime0},
              {25, 50, 20, 25, 35, 25})}},
      {"dev events",
       {"dev", "events", "abc"},
       "",
       {{"DescribeDevInstanceEvents",
         Ok(R"({"totalCount":1,"events":[{"type":"C1","reason":"CELL","count":2,
             "firstTimestamp":0,"lastTimestamp":60,"message":"HOSTILE"}]})")}},
       {Fixed({kC1Shown, kCellShown, "2", kTime0, "1970-01-01 00:01:00", kHostileShown},
              {15, 25, 8, 25, 25, 50})}},
      {"dev img-list",
       {"dev", "img-list", "abc", "--image-pack-job-id", "j1"},
       "",
       {{"DescribeDevInstanceImagePackJob",
         Ok(R"({"devInstanceImagePackJob":{"id":"CELL","devInstanceId":"abc","imageName":"C1",
             "imageTag":"v1","registry":"reg","namespace":"ns","status":2,"createdAt":0,
             "updatedAt":0}})")}},
       {Fixed({kCellShown, "abc", kC1Shown, "v1", "reg", "ns", "succeeded", kTime0, kTime0},
              {20, 20, 30, 15, 30, 20, 15, 25, 25})}},
      {"dev get table",
       {"dev", "get", "abc", "-o", "table"},
       "",
       {{"DescribeDevInstance",
         Ok(R"({"devInstance":{"id":"abc","name":"HOSTILE","status":3,"statusReason":"CELL",
             "creator":"C1","creatorId":"u1"}})")}},
       {Pad("Name", 20) + " " + kHostileShown + "\n",
        Pad("Status Reason", 20) + " " + kCellShown + "\n",
        Pad("Creator", 20) + " " + kC1Shown + " (u1)\n"}},
      {"service list",
       {"service", "list"},
       "",
       {{"DescribeServices",
         Ok(R"({"totalCount":1,"services":[{"id":"C1","name":"CELL","resourcePoolName":"P",
             "queueName":"Q","publicAccess":false,"createdAt":0}]})")}},
       {Fixed({kCellShown, kC1Shown, "", "P/Q", "No", kTime0}, {35, 50, 25, 30, 10, 25})}},
      {"service get table",
       {"service", "get", "svc-1", "-o", "table"},
       "",
       {{"DescribeService", Ok(R"({"service":{"name":"HOSTILE"},"creator":"C1",
             "status":{"briefStat":{"status":3,"reason":"CELL"}}})")}},
       {Pad("Name", 20) + " " + kHostileShown + "\n", Pad("Creator", 20) + " " + kC1Shown + "\n",
        Pad("Status Reason", 20) + " " + kCellShown + "\n"}},
      {"service pods",
       {"service", "pods", "svc-1"},
       "",
       {{"DescribeServicePods",
         Ok(R"({"pods":[{"instanceId":"CELL","status":{"status":"C1","podIP":"ip",
             "nodeIP":"nip","availableContainers":1,"totalContainers":2}}]})")}},
       {Fixed({kCellShown, kC1Shown, "ip", "nip", "1/2"}, {25, 15, 20, 20, 15})}},
      {"service pod groups",
       {"service", "pod-groups", "svc-1"},
       "",
       {{"DescribeServicePodGroups",
         Ok(R"({"servicePodGroups":[{"id":"CELL","availablePods":1,"totalPods":2,
             "status":"C1"}]})")}},
       {Fixed({kCellShown, "0", "0", "1/2", kC1Shown}, {25, 10, 10, 15, 15})}},
      {"service changelog",
       {"service", "changelog", "svc-1"},
       "",
       {{"DescribeServiceChangelogs",
         Ok(R"({"totalCount":1,"changeLogs":[{"changeId":"CELL","changeType":1,"creator":"C1",
             "description":"HOSTILE","createdAt":0}]})")}},
       {Fixed({kCellShown, kTime0, "ModifyService", kC1Shown, kHostileShown},
              {25, 25, 25, 25, 50})}},
      {"service change detail",
       {"service", "changelog", "svc-1", "c9"},
       "",
       {{"DescribeServiceChangelog",
         Ok(R"({"changeId":"CELL","changeType":1,"creator":"C1","description":"HOSTILE",
             "createdAt":0,"prev":"{\"a\":1,\n\"b\":\"\u001b[2J\"}"})")}},
       // The previous document runs over several lines by nature: its line breaks stay.
       {std::string("ChangeID: ") + kCellShown + "\n", std::string("Operator: ") + kC1Shown + "\n",
        std::string("Description: ") + kHostileShown + "\n",
        "Previous Config:\n{\"a\":1,\n\"b\":\"\\x1b[2J\"}\n"}},
      {"pool set prompts",
       {"pool", "set"},
       "1\n1\n",
       {{"DescribeResourcePoolOverview",
         Ok(R"({"resourcePoolsStatisticWithType":[{"type":"CELL","resourcePoolStatistics":[
             {"resourcePoolId":"p-1","type":"CELL","name":"C1"}]}]})")},
        {"DescribeQueues",
         Ok(R"({"queues":[{"queueId":"CELL","queueName":"C1","resourcePoolId":"p-1"}]})")}},
       {std::string("Resource pool type is: ") + kCellShown + "\n",
        std::string("1. p-1 (") + kC1Shown + ")\n",
        std::string("1. ") + kCellShown + " (" + kC1Shown + ")\n",
        std::string("Default pool set to: p-1 (") + kC1Shown + ")\n",
        std::string("Default queue set to: ") + kCellShown + " (" + kC1Shown + ")\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route(c.replies);
    auto r = Run(c.args, c.in);
    EXPECT_EQ(r.status, 0) << r.out;
    // RawControls lets line feeds pass because the tables need them. A line feed of the peer's
    // that got through would break its row in two and be caught by the search for whole lines
    // below.
    EXPECT_EQ(RawControls(r.out), "") << r.out;
    for (const auto& line : c.lines) {
      // A line counts only at the start of the output or right after a line feed. Together with
      // the line feed at its own end this rules out a match inside a longer line, so extra text
      // before or after a row fails the check.
      const bool atStart = r.out.starts_with(line);
      EXPECT_TRUE(atStart || r.out.find("\n" + line) != std::string::npos) << "missing line:\n"
                                                                           << line << "in:\n"
                                                                           << r.out;
    }
  }
}

// Compares the complete output of commands that put peer text inside a sentence, in successes as
// well as errors. Unlike the tables, nothing here may be printed besides the expected text.
TEST_F(TerminalText, MessagesShowPeerTextVisible) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, FakeResponse> replies;
    int status;
    std::string out;
  };
  // Written once for the three uses in two cases below; the runs name it by its relative path.
  sb_.WriteFile("job.yaml", "name: g\njobSpec:\n  image: i\n  command: c\n");
  // Still holds the placeholder HOSTILE, so each use goes through Reply. The escape in the code is
  // written out here because it stands inside a word.
  const std::string denied = R"({"code":"De\u001bnied","message":"HOSTILE","requestId":"rq"})";
  // The form in which a service error is printed, shared by the cases below. They differ only in
  // the program's own words around it, so a change of this form shows up in all of them at once.
  const std::string deniedShown =
      std::string(R"([Code: De\x1bnied; Message: )") + kHostileShown + "; RequestId: rq]";
  // Exit status 2 goes with each failure, also when the HTTP status was 200 but the body carries
  // an error code. In the batch both files are tried although the first fails, so the error
  // appears twice before the summary. The last case has a line break of the program's own after
  // the peer's text, and that one has to stay a real line break.
  const std::vector<Case> cases = {
      {"job created from flags",
       {"job", "create", "--name", "j1", "--command", "c", "--image", "i"},
       {{"/api/v1/aijobs", Ok(R"({"result":{"jobId":"CELL"}})")}},
       0,
       std::string("job.PyTorchJob ") + kCellShown + " created\n"},
      {"job created from a file",
       {"job", "create", "-f", "job.yaml"},
       {{"/api/v1/aijobs", Ok(R"({"result":{"jobId":"CELL"}})")}},
       0,
       std::string("Successfully created job ") + kCellShown + "\n"},
      {"jobs of a batch",
       {"job", "create", "-f", "job.yaml", "-f", "job.yaml"},
       {{"/api/v1/aijobs", FakeResponse::Json(400, Reply(denied))}},
       2,
       "Failed to create job from job.yaml: " + deniedShown + "\n" +
           "Failed to create job from job.yaml: " + deniedShown + "\n" +
           "some jobs failed to create\n"},
      {"dev created",
       {"dev", "create", "-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8",
        "--creator-id", "u9"},
       {{"CreateDevInstance", Ok(R"({"devInstanceId":"CELL"})")}},
       0,
       std::string("dev ") + kCellShown + " created\n"},
      {"image pack job submitted",
       {"dev", "commit", "abc", "--image-name", "i", "--namespace", "n", "--registry", "r"},
       {{"CreateDevInstanceImagePackJob", Ok(R"({"imagePackJobId":"CELL"})")}},
       0,
       std::string("image pack job submitted successfully for dev abc, imagePackJobId: ") +
           kCellShown + "\n"},
      {"service created",
       {"service", "create", "-n", "svc", "--image-url", "img", "--cpus", "1", "--memory", "2"},
       {{"CreateService", Ok(R"({"serviceId":"CELL"})")}},
       0,
       std::string("service ") + kCellShown + " created\n"},
      {"service restarted",
       {"service", "restart", "svc-1"},
       {{"DescribeServicePods", Ok(R"({"pods":[{"instanceId":"CELL"}]})")},
        {"DeleteServicePod", FakeResponse::Json(403, Reply(denied))}},
       2,
       std::string("failed to restart Pod ") + kCellShown + ": " + deniedShown + "\n" +
           "service restart failed: all 1 pods failed\n"},
      {"service error",
       {"job", "get", "job-7"},
       {{"/api/v1/aijobs/job-7", FakeResponse::Json(404, Reply(denied))}},
       2,
       "failed to get job details: " + deniedShown + "\n"},
      {"error code in a reply",
       {"dev", "get", "abc"},
       {{"DescribeDevInstance", Ok(R"({"code":"CELL","message":"HOSTILE","requestId":"C1"})")}},
       2,
       std::string("API error: code=") + kCellShown + " message=" + kHostileShown +
           " requestId=" + kC1Shown + "\n"},
      {"identity service error inside a message of several lines",
       {"dev", "create", "-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8",
        "--creator", "eve"},
       {{"/v1/user/eve", FakeResponse::Json(404, Reply(denied))}},
       2,
       "failed to resolve creatorId (IAM GetUser \"eve\"): " + deniedShown +
           "\nplease set creatorId explicitly in yaml\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route(c.replies);
    auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Independent of the expected texts above: if one of them held a real control character by
    // mistake, the comparison would pass and this check would still fail.
    EXPECT_EQ(RawControls(r.out), "");
  }
}

// Covers three places where peer text comes in without JSON around it: the reason phrase, a header
// and the body. In the first two a line break would be escaped as well; in the text body line
// breaks stay and only the other controls are made visible.
TEST_F(TerminalText, CurlShowsTheStatusLineAndHeaderVisibleAndATextBodyLineByLine) {
  // These are real control bytes, not JSON escapes. A \x escape in an ordinary literal takes in as
  // many hex digits as follow, so each one here is followed by a character that is not a hex
  // digit.
  auto reply = FakeResponse::Status(200, "<p>\x1b[2J\nnext\x07</p>");
  reply.reason = "O\x1b]0;owned\x07K";
  reply.headers.push_back({"x-qiz-request-id", "r\x1b[2Jid"});
  reply.headers.push_back({"Content-Type", "text/html"});
  Route({{"/x", reply}});
  auto r = Run({"curl", "/x"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The body sent has no line feed at its end, yet the output has one, so the console is left at
  // the start of a line.
  EXPECT_EQ(r.out,
            "HTTP Status: 200 O\\x1b]0;owned\\aK\nRequestId: r\\x1b[2Jid\n---\n"
            "<p>\\x1b[2J\nnext\\a</p>\n");
}

// What a job wrote is its own: the lines of `job logs` and `service logs` reach the console as
// they are (colours and all), while the platform's words around them are shown visible.
TEST_F(TerminalText, LogsStayAsTheJobWroteThem) {
  // One reply mixes both kinds of text: jobId and podName are the platform's words and must be
  // escaped, while the log entries carry colour codes, a tab and a BEL that must come through as
  // bytes.
  Route({{"/api/v1/aijobs/j1/pods/p0/logs", Ok(R"({"result":{"jobId":"CELL","podName":"C1",
              "logs":["\u001b[31mred\u001b[0m\tline","bell\u0007"]}})")}});
  auto r = Run({"job", "logs", "j1", "--podname", "p0"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The expected literal holds real control bytes behind "- " and visible ones in the two heading
  // lines, which is why RawControls is not applied in this test.
  EXPECT_EQ(r.out, std::string("jobId: ") + kCellShown + "\npodName: " + kC1Shown +
                       "\nlogs:\n- \x1b[31mred\x1b[0m\tline\n- bell\x07\n");

  // The same split for services: the log line stays raw, while the marker for the next page is the
  // platform's and is shown visible.
  Route({{"DescribeServiceLogs", Ok(R"({"logs":["\u001b[1mbold\u0007"],"nextMarker":"CELL"})")}});
  r = Run({"service", "logs", "svc-1", "-i", "inst-1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, std::string("serviceId: svc-1\ninstanceId: inst-1\nlogs:\n- \x1b[1mbold\x07\n") +
                       "\n--- more logs available ---\nnext marker: " + kCellShown + "\n");
}

// The documents keep the escapes of their own notation, byte for byte.
TEST_F(TerminalText, YamlAndJsonKeepTheirOwnEscapes) {
  // Both routes are set at once, one by path and one by action, because the three runs below share
  // them.
  Route({{"/api/v1/aijobs/job-7", Ok(R"({"result":{"jobId":"job-7","name":"HOSTILE"}})")},
         {"DescribeDevInstance", Ok(R"({"devInstance":{"id":"abc","name":"HOSTILE"}})")}});
  auto r = Run({"job", "get", "job-7"});
  EXPECT_EQ(r.status, 0) << r.out;
  // YAML's double-quoted style has its own short escapes: \e for ESC, \0 for NUL, and \x with
  // capital digits for the C1 character and DEL. The line feed and blanks at the front of the
  // pattern tie the key to its level, four blanks deep.
  EXPECT_NE(r.out.find("\n    name: \"x\\e[2J\\e]0;owned\\a\\0\\x9B\\t\\n\\x7Fy\"\n"),
            std::string::npos)
      << r.out;
  r = Run({"dev", "get", "abc", "-o", "json"});
  EXPECT_EQ(r.status, 0) << r.out;
  // JSON requires escapes only below 0x20, so the C1 character is expected as its raw UTF-8 bytes
  // C2 9B and DEL as the raw byte 7F. RawControls would report both, so it has no place here.
  EXPECT_NE(r.out.find(
                "\n  \"name\": \"x\\u001b[2J\\u001b]0;owned\\u0007\\u0000\xc2\x9b\\t\\n\x7fy\",\n"),
            std::string::npos)
      << r.out;
  // Without -o the same instance is printed as YAML, so the name carries the YAML escapes again,
  // this time at the top level.
  r = Run({"dev", "get", "abc"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nname: \"x\\e[2J\\e]0;owned\\a\\0\\x9B\\t\\n\\x7Fy\"\n"),
            std::string::npos)
      << r.out;
}

// `upgrade` prints what the release store says of the release it found: the date on one line,
// the notes on as many as they have.
TEST_F(TerminalText, UpgradeShowsTheReleaseDateAndNotesVisible) {
  // A server of its own for the release store, apart from the platform fake of the fixture, so its
  // handler is not affected by Route.
  FakeServer store;
  store.SetHandler([](const RecordedRequest& req) {
    // Only the version document exists. The download that follows gets a 404, which ends the run
    // after the release has been announced and before there is anything to install.
    if (req.rawPath != "/cli/release/latest/version.json") return FakeResponse::Status(404);
    return FakeResponse::Json(200,
                              Reply(R"({"version":"v1.7.0","releaseDate":"CELL",)"
                                    R"("changelog":"first\n\u001b[2Jsecond\r\nthird\u0007"})"));
  });
  sb_.SetReleaseStore(store.Url() + "/cli/release");
  // A copy of the program, so that nothing could ever replace the build's own.
  const fs::path exe = sb_.root() / "bin" / "vokt";
  // copy_file does not create missing directories, so the folder must exist before the copy.
  fs::create_directories(exe.parent_path());
  fs::copy_file(VOKT_BINARY, exe);
  RunOptions o;
  o.args = {"upgrade"};
  o.program = exe;
  auto r = sb_.Run(o);
  EXPECT_EQ(r.status, 2) << r.out;
  // Line feeds in the notes stay, but the carriage return before the second one is shown as \r,
  // since a raw one would send the cursor back over the line. The date, in contrast, is kept to a
  // single line. Only the start is compared, as the output goes on with the download.
  EXPECT_TRUE(r.out.starts_with(std::string("正在检查最新版本...\n发现新版本: v1.7.0 (当前版本: "
                                            "v1.6.5)\n发布日期: ") +
                                kCellShown + "\n更新说明: first\n\\x1b[2Jsecond\\r\nthird\\a\n"))
      << r.out;
  EXPECT_EQ(RawControls(r.out), "") << r.out;
  // Exactly one report of the failed download, however the attempt went.
  EXPECT_EQ(Count(r.out, "下载失败: HTTP 404"), 1u) << r.out;
}

}  // namespace

// The program's own words keep their line breaks; what the user typed is quoted inside them, and
// what a peer sent stays on its line.
TEST_F(TerminalText, FrameworkMessagesKeepTheirLineBreaksAndQuoteTheArgument) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"job", "lsit"}, "unknown command \"lsit\" for \"vokt job\"\n\nSimilar commands: list\n"},
      {{"jbo"}, "unknown command \"jbo\" for \"vokt\"\n\nSimilar commands: job\n"},
      {{"job", "lis\x1b\n"},
       "unknown command \"lis\\x1b\\n\" for \"vokt job\"\n\nSimilar commands: list\n"},
      {{"nosuch"}, "unknown command \"nosuch\" for \"vokt\"\n"},
      {{"completion", "\u0600"}, "invalid argument \"\\u0600\" for \"vokt completion\"\n"},
      {{"completion", "\xf3\xa0\x80\x81"},
       "invalid argument \"\\U000e0001\" for \"vokt completion\"\n"},
      {{"completion", "\xcd\xb8"}, "invalid argument \"\\u0378\" for \"vokt completion\"\n"},
      {{"completion", "\xe1\x9a\x80"}, "invalid argument \"\\u1680\" for \"vokt completion\"\n"},
  };
  for (const auto& [args, out] : cases) {
    // The last argument is the mistyped or invalid one in each case, so it is enough to tell the
    // cases apart.
    SCOPED_TRACE(args.back());
    auto r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, out);
  }
  // A platform message with a line break in it is still one line of the program's.
  Route(
      {{"/api/v1/aijobs/job-7",
        FakeResponse::Json(404, R"({"code":"Gone","message":"first\nsecond","requestId":"rq"})")}});
  // The \n in the reply is a JSON escape and reaches the program as a real line feed. It is
  // printed as a backslash and an n, so the bracketed error stays on one line, unlike the
  // program's own breaks in the cases above.
  auto r = Run({"job", "get", "job-7"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "failed to get job details: [Code: Gone; Message: first\\nsecond; RequestId: rq]\n");
}
