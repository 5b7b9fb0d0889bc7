// The dev commands as a user meets them: the built binary against a recording platform fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform_sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Count;
using testsupport::FakeResponse;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::Pad;
using testsupport::RecordedRequest;
using testsupport::RunResult;

// A sandbox whose profile reaches the fake; every run is in UTC so local times are fixed.
class DevCommands : public testsupport::PlatformSandboxTest {
 protected:
  // Runs before each test, so a derived fixture that overrides it has to call it first, as
  // DevCreate does, or its commands would start without a profile that leads to the fake.
  void SetUp() override { PointAtFake(""); }
  void WriteProfile(const std::string& region, const std::string& user) {
    // An empty user leaves the voktusername line out altogether instead of writing it with no
    // value. The create tests rely on this to reach the case where no creator can be found.
    WriteProfileWith(region, user.empty() ? "" : "voktusername: " + user + "\n");
  }
  // With the default empty input a prompt meets the end of its input at once. The list command
  // takes that as a normal end with status 0, while the events pager reports it as a failure with
  // status 2.
  RunResult Run(std::vector<std::string> args, const std::string& in = "") const {
    testsupport::RunOptions o;
    o.args = std::move(args);
    o.stdin_text = in;
    // Pinning the zone lets tests compare printed times as literal text: a timestamp of 0 must
    // read 1970-01-01 00:00:00 and 1742000000 must read 2025-03-15 00:53:20, whatever the zone of
    // the machine.
    o.env = {{"TZ", "UTC0"}};
    return sb_.Run(o);
  }
  // Every dev request: action style, version 2, signed with the profile's keys.
  void ExpectAction(const RecordedRequest& req, const std::string& method,
                    const std::string& action) {
    // These are EXPECT checks, so one wrong field does not hide the others. The body and the
    // remaining parameters are left to the caller. Indexing the parameter map yields an empty
    // string for an absent name, so a missing action shows up as a plain mismatch.
    EXPECT_EQ(req.method, method);
    EXPECT_EQ(req.rawPath, "/");
    EXPECT_EQ(req.Header("version"), "v2");
    EXPECT_EQ(req.QueryParams()["action"], action);
    ExpectSigned(req);
  }
};

// --- Lifecycle ---------------------------------------------------------------------------------

TEST_F(DevCommands, StartStopDeleteSendOneActionAndPrintTheTypedId) {
  struct Case {
    const char* verb;
    const char* action;
    const char* line;
  };
  // The reply's id differs from the typed one: the typed id is what is printed.
  server_.SetDefault(FakeResponse::Json(200, R"({"devInstanceId":"other","requestId":"r"})"));
  for (const Case& c : std::vector<Case>{
           {"start", "StartDevInstance", "dev abc has been started successfully\n"},
           {"stop", "StopDevInstance", "dev abc has been stopped successfully\n"},
           {"delete", "DeleteDevInstance", "dev abc was deleted\n"},
       }) {
    // Forgets the requests of the previous verb so that the count below is for this run alone. The
    // default reply set before the loop has to survive this call, as it is not set again.
    server_.Clear();
    auto r = Run({"dev", c.verb, "abc"});
    EXPECT_EQ(r.status, 0) << c.verb << ": " << r.out;
    EXPECT_EQ(r.out, c.line);
    // Fatal, because reading the last request makes sense only if there was one. A repeated send
    // would show here as a count of 2.
    ASSERT_EQ(server_.RequestCount(), 1u) << c.verb;
    auto req = server_.LastRequest();
    ExpectAction(req, "POST", c.action);
    // The whole map is compared, so an extra parameter fails too; ExpectAction looks at the action
    // alone.
    EXPECT_EQ(req.QueryParams(),
              (std::map<std::string, std::string>{{"action", c.action}, {"devInstanceId", "abc"}}));
    EXPECT_EQ(req.body, "");
  }
}

// The table holds the ten verbs that insist on exactly one argument. The list and create commands
// are absent because they tolerate extra words, as their own tests show.
TEST_F(DevCommands, WrongArgumentCountsAreRefusedBeforeAnyRequest) {
  for (const char* verb : {"get", "update", "delete", "start", "stop", "timed-stop", "commit",
                           "img-list", "events", "export"}) {
    auto none = Run({"dev", verb});
    EXPECT_EQ(none.status, 2) << verb;
    EXPECT_EQ(none.out, "accepts 1 arg(s), received 0\n") << verb;
    auto two = Run({"dev", verb, "a", "b"});
    EXPECT_EQ(two.out, "accepts 1 arg(s), received 2\n") << verb;
  }
  // Nothing is cleared inside the loop, so this single count covers all twenty runs, two for each
  // verb.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A 200 whose body carries a code fails every command with the code, message and request id,
// and prints nothing else.
TEST_F(DevCommands, ABodyCodeOnSuccessIsAnApiError) {
  // One reply serves every command. It also carries an id and a total, so a command that
  // overlooked the code would find what it needs to report success and would be caught by the
  // status and output checks.
  server_.SetDefault(FakeResponse::Json(
      200, R"({"code":"X","message":"m","requestId":"r","devInstanceId":"abc","totalCount":3})"));
  // The update command reads its document before it sends anything, so the file has to exist and
  // parse for the run to get as far as the reply.
  sb_.WriteFile("doc.yaml", "name: n\n");
  // Each entry has just the flags its command demands locally: commit its three names, img-list a
  // job id, timed-stop a delay. Without them the command would stop before the request, and the
  // count after the loop would fall short of eleven.
  const std::vector<std::vector<std::string>> commands = {
      {"dev", "start", "abc"},
      {"dev", "stop", "abc"},
      {"dev", "delete", "abc"},
      {"dev", "get", "abc"},
      {"dev", "list"},
      {"dev", "events", "abc"},
      {"dev", "commit", "abc", "--image-name", "i", "--namespace", "n", "--registry", "r"},
      {"dev", "img-list", "abc", "--image-pack-job-id", "j"},
      {"dev", "timed-stop", "abc", "--delay-sec", "5"},
      {"dev", "export", "abc"},
      {"dev", "update", "abc", "-f", "doc.yaml"},
  };
  for (const auto& args : commands) {
    auto r = Run(args);
    // The second word of each entry is the verb, which tells the failing command apart in the test
    // log.
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.out, "API error: code=X message=m requestId=r\n") << args[1];
  }
  EXPECT_EQ(server_.RequestCount(), commands.size());
  EXPECT_FALSE(fs::exists(sb_.work() / "workspace" / "vokt" / "-copy.json"));
}

TEST_F(DevCommands, ServiceErrorsAndMissingEndpointsAsTheUserSeesThem) {
  // An HTTP error status takes another path than a code inside a 200 reply. The text here starts
  // with a phrase for the failed operation and puts the details in brackets, where the other form
  // is one "API error:" line.
  server_.SetDefault(
      FakeResponse::Json(404, R"({"code":"NotFound","message":"no dev","requestId":"rq"})"));
  struct Case {
    std::vector<std::string> args;
    std::string prefix;
  };
  // The export entry expects the same phrase as get, because exporting begins by fetching the
  // details and fails at that step.
  for (const Case& c : std::vector<Case>{
           {{"dev", "stop", "abc"}, "failed to stop dev: "},
           {{"dev", "start", "abc"}, "failed to start dev: "},
           {{"dev", "delete", "abc"}, "failed to delete dev: "},
           {{"dev", "get", "abc"}, "failed to get dev details: "},
           {{"dev", "export", "abc"}, "failed to get dev details: "},
           {{"dev", "list"}, "failed to list devs: "},
           {{"dev", "events", "abc"}, "failed to query events: "},
           {{"dev", "img-list", "abc", "--image-pack-job-id", "j"},
            "failed to query image pack job: "},
           {{"dev", "timed-stop", "abc", "--enable=false"}, "failed to set timed stop: "},
       }) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.prefix + "[Code: NotFound; Message: no dev; RequestId: rq]\n");
  }

  // A region the table lacks gives no endpoint: nothing is sent.
  server_.Clear();
  // From here on no run should reach the server, which is why the requests of the loop above were
  // cleared first.
  WriteProfile("mars-1", "");
  // The three commands print the same line without a phrase of their own, since the failure arises
  // while the client is being built, before the command's own operation starts.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dev", "stop", "abc"}, {"dev", "list"}, {"dev", "get", "abc"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "failed to initialize dev SDK client: endpoint can not be empty\n");
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// --- List --------------------------------------------------------------------------------------

std::string ListPage(int total, int count, int first, const std::string& extra = "") {
  // The reported total is independent of the number of rows built, so a test can claim 120 items
  // and deliver 50. The rows are numbered from the given start: a start of 50 yields d50 with
  // id50, then d51 with id51. Extra text is taken as ready JSON and goes last.
  std::string items;
  for (int i = 0; i < count; ++i) {
    // The comma goes in front of each row except the first, which keeps the array valid for any
    // count, zero included.
    if (i > 0) items += ",";
    items += R"({"name":"d)" + std::to_string(first + i) + R"(","id":"id)" +
             std::to_string(first + i) +
             R"(","status":3,"resourcePoolName":"pool","queueName":"q","createdAt":0})";
  }
  // A separating comma is needed only when generated rows precede the extra one. With a count of 0
  // the extra item stands alone in the array.
  if (!extra.empty()) items += (items.empty() ? "" : ",") + extra;
  return R"({"requestId":"r","totalCount":)" + std::to_string(total) + R"(,"devInstances":[)" +
         items + "]}";
}

// The header and the data rows go through the same widths, 25, 50, 20, 25, 35 and 25, with one
// space between columns. The last column is padded as well, so a change of any width in the
// program must be repeated here.
std::string ListRow(const std::string& name, const std::string& id, const std::string& status,
                    const std::string& res, const std::string& pq, const std::string& created) {
  return Pad(name, 25) + " " + Pad(id, 50) + " " + Pad(status, 20) + " " + Pad(res, 25) + " " +
         Pad(pq, 35) + " " + Pad(created, 25) + "\n";
}

// With no items there are 0 pages, yet the page number stays 1. Neither move is offered, but the
// prompt text still names p, n and q because it does not depend on the menu above it.
TEST_F(DevCommands, ListOfNothingShowsTheEmptyPageAndEndsAtEndOfInput) {
  server_.SetDefault(FakeResponse::Json(200, ListPage(0, 0, 0)));
  auto r = Run({"dev", "list"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Page 1 of 0 (Total items: 0)\n\n(no data)\n\nNavigation:\nq - Quit\n\nEnter command "
            "(p/n/q): ");
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  ExpectAction(req, "GET", "DescribeDevInstances");
  // The request carries the defaults, page 1 and size 50, and nothing for filters that were not
  // typed. Comparing the full map is what proves that no empty filter is sent.
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{
                {"action", "DescribeDevInstances"}, {"pageNumber", "1"}, {"pageSize", "50"}}));
}

TEST_F(DevCommands, ListPagesMovesAndFetchesAgain) {
  // The reply is computed from the page asked for: page 1 starts at d0, page 2 at d50, and page 3
  // at d100 with the remaining 20 rows. The pager therefore sees a consistent list of 120 however
  // it moves.
  server_.SetHandler([](const RecordedRequest& req) {
    const int page = std::stoi(req.QueryParams()["pageNumber"]);
    return FakeResponse::Json(200, ListPage(120, page == 3 ? 20 : 50, (page - 1) * 50));
  });
  // Every answer but the final q leads to another fetch. The first page loads unasked, n gives 2,
  // n gives 3, the third n stays on 3, x and N each reload 3, p goes back to 2 and q stops, which
  // makes seven requests.
  auto r = Run({"dev", "list"}, "n\nn\nn\nx\nN\np\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) pages.push_back(req.QueryParams()["pageNumber"]);
  // The row of 35 dashes is expected four times, for the three n answers and the p. Answers that
  // are not commands get their own message and no dashes.
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "3", "3", "3", "2"}));
  // "n" on the last page prints the dashes and shows it again; "x" and "N" are invalid.
  EXPECT_EQ(Count(r.out, std::string(35, '-') + "\n"), 4u);
  EXPECT_EQ(Count(r.out, "Invalid command\n"), 2u);
  // Page 3 is shown on arrival, after the n that has nowhere to go, and once after each of the two
  // invalid answers.
  EXPECT_EQ(Count(r.out, "Page 3 of 3 (Total items: 120)\n\n"), 4u);
  // Status 3 is printed by its name, and an item without resources leaves that column blank
  // instead of failing.
  EXPECT_TRUE(r.out.starts_with(
      "Page 1 of 3 (Total items: 120)\n\n" +
      ListRow("NAME", "DEV_ID", "STATUS", "RESOURCE", "POOL/QUEUE", "CREATED_AT") +
      ListRow("d0", "id0", "running", "", "pool/q", "1970-01-01 00:00:00")))
      << r.out;
  // The menu depends on the position: the first page offers only the next one, the middle page
  // both directions, and the last page only the previous one.
  EXPECT_NE(r.out.find("\nNavigation:\nn - Next page\nq - Quit\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nNavigation:\np - Previous page\nn - Next page\nq - Quit\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Page 3 of 3 (Total items: 120)\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nNavigation:\np - Previous page\nq - Quit\n"), std::string::npos);
}

TEST_F(DevCommands, ListFiltersRowsAndAnswersThatEndIt) {
  // Status 15 has no name in the program, so the number itself is printed. The resources are
  // condensed into one cell: 8 cpus, 32 of memory and two A100 become "8C/32G A100*2".
  const std::string gpu =
      R"({"name":"g","id":"gid","status":15,"createdAt":1742000000,"resourcePoolName":"p",)"
      R"("queueName":"q","resources":{"cpus":8,"memory":32,"acceleratorType":"A100",)"
      R"("acceleratorCount":2}})";
  server_.SetDefault(FakeResponse::Json(200, ListPage(1, 0, 0, gpu)));
  // Uses the ls alias and sets each filter at once. The trailing word shows that surplus arguments
  // are ignored here, unlike in the verbs that take exactly one.
  auto r = Run({"dev",
                "ls",
                "--name",
                "gpu",
                "--query-key",
                "creator",
                "--query-val",
                "bob",
                "-p",
                "pool1",
                "-q",
                "q1",
                "--only-my-devs",
                "--status",
                "3",
                "--order-by",
                "name",
                "--order",
                "asc",
                "-s",
                "7",
                "--pageNo",
                "0",
                "extra"},
               "n m\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(ListRow("g", "gid", "15", "8C/32G A100*2", "p/q", "2025-03-15 00:53:20")),
            std::string::npos)
      << r.out;
  // Were only the first word read, "n" would fetch the page again and the count would be 2.
  EXPECT_EQ(server_.RequestCount(), 1u);  // two words end the list
  // The name wins over the query flags; a page number of 0 is left out.
  EXPECT_EQ(server_.LastRequest().QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeDevInstances"},
                                                {"pageSize", "7"},
                                                {"queryKey", "devInstanceName"},
                                                {"queryVal", "gpu"},
                                                {"resourcePoolId", "pool1"},
                                                {"queueName", "q1"},
                                                {"onlyMyDevs", "true"},
                                                {"status", "3"},
                                                {"orderBy", "name"},
                                                {"order", "asc"}}));
  // An empty line ends it too, as does "q".
  for (const char* answer : {"\n", "q\n"}) {
    // Starts each answer from zero requests, so a count of 1 means the first page was loaded and
    // nothing followed the answer.
    server_.Clear();
    auto again = Run({"dev", "list"}, answer);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(server_.RequestCount(), 1u);
  }
}

TEST_F(DevCommands, ListStepsPastTheLargestThirtyTwoBitPage) {
  // The next-page test takes the product's low 32 bits, so it can offer a page beyond 2^31 - 1;
  // the page number itself is never wrapped.
  server_.SetDefault(FakeResponse::Json(200, ListPage(5, 0, 0)));
  // The numbers are picked to wrap: 2147483647 times 2 is 4294967294, whose low 32 bits read as a
  // signed number are -2, below the total of 5, so a next page is offered. For page 2147483648 the
  // product is 2^32 and the low bits are 0, so it is offered again.
  auto r = Run({"dev", "list", "--pageNo", "2147483647", "-s", "2"}, "n\nq\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The total of 5 at 2 per page gives 3 pages. Both turns print the same text after the page
  // number, so only that number differs between them.
  const std::string turn =
      " of 3 (Total items: 5)\n\n(no data)\n\nNavigation:\n"
      "p - Previous page\nn - Next page\nq - Quit\n\nEnter command (p/n/q): ";
  // A page counter kept in a signed 32-bit integer could not hold the second number; it has to
  // appear as a positive 2147483648 both here and in the query.
  EXPECT_EQ(r.out, "Page 2147483647" + turn + std::string(35, '-') + "\nPage 2147483648" + turn);
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) pages.push_back(req.QueryParams()["pageNumber"]);
  EXPECT_EQ(pages, (std::vector<std::string>{"2147483647", "2147483648"}));
}

TEST_F(DevCommands, ListPageSizeBelowOneIsRefusedBeforeAnyRequest) {
  // Zero is the boundary value. The negative size also shows that a word starting with a dash is
  // taken as the value of -s and not as another flag.
  for (const char* size : {"0", "-5"}) {
    auto r = Run({"dev", "list", "-s", size});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string("pageSize must be greater than 0, current value: ") + size + "\n");
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// --- Get ---------------------------------------------------------------------------------------

constexpr const char* kDetail = R"({"requestId":"r","devInstance":{
  "name":"box","id":"abc","status":19,"statusReason":"oom","region":"bj","creator":"bob",
  "creatorId":"u1","createdAt":1742000000,"updatedAt":0,
  "conf":{"resourcePool":{"resourcePoolName":"pool","queueName":"q"},
          "resources":{"cpus":4,"memory":16,"acceleratorType":"A100","acceleratorCount":1},
          "image":{"imageType":1,"imageUrl":"reg/img:1","username":"u","password":"hunter2"}},
  "serviceInstanceInfo":{"nodeIP":"10.0.0.1","podName":"pod-1"},
  "loginInfo":{"jupyter":{"url":"https://j"},"vscode":{"url":""}}}})";

// The sample detail holds a real registry password, and each output form is searched for it. YAML
// and JSON keep the field with a mask in its place, while the key and value view has no row for
// it.
TEST_F(DevCommands, GetPrintsYamlJsonOrTheKeyValueViewWithoutThePassword) {
  server_.SetDefault(FakeResponse::Json(200, kDetail));
  auto yaml = Run({"dev", "get", "abc"});
  ASSERT_EQ(yaml.status, 0) << yaml.out;
  EXPECT_EQ(yaml.out.find("hunter2"), std::string::npos) << yaml.out;
  EXPECT_NE(yaml.out.find("        password: \"******\"\n"), std::string::npos) << yaml.out;
  // The YAML form writes this large number with an exponent, so 1742000000 comes out as 1.742e+09.
  // Scripts that read the YAML see that spelling.
  EXPECT_NE(yaml.out.find("createdAt: 1.742e+09\n"), std::string::npos) << yaml.out;
  // YAML keys come out in alphabetical order, and fields the reply did not carry are still
  // written, empty or null. The JSON form below keeps the order of the record instead, starting
  // with name and id.
  EXPECT_TRUE(yaml.out.starts_with("accountId: \"\"\nconf:\n    access: null\n")) << yaml.out;
  auto req = server_.LastRequest();
  ExpectAction(req, "GET", "DescribeDevInstance");
  EXPECT_EQ(req.QueryParams()["devInstanceId"], "abc");

  // The format name is typed in capitals on purpose: its case does not matter.
  auto json = Run({"dev", "get", "abc", "-o", "JSON"});
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_EQ(json.out.find("hunter2"), std::string::npos) << json.out;
  EXPECT_TRUE(json.out.starts_with("{\n  \"name\": \"box\",\n  \"id\": \"abc\",\n")) << json.out;
  EXPECT_NE(json.out.find("\"password\": \"******\""), std::string::npos);
  EXPECT_TRUE(json.out.ends_with("\n}\n"));

  auto wide = Run({"dev", "get", "abc", "-o", "wide"});
  ASSERT_EQ(wide.status, 0) << wide.out;
  auto line = [](const std::string& k, const std::string& v) {
    return Pad(k, 20) + " " + v + "\n";
  };
  // The full text is compared, so a row that should be absent fails the test as well. Here the
  // empty vscode address must produce no row. Status 19 has a name and is printed by it, the
  // creator's id follows in parentheses, and an update time of 0 prints as the epoch.
  EXPECT_EQ(wide.out, line("ID", "abc") + line("Name", "box") + line("Status", "abnormal") +
                          line("Status Reason", "oom") + line("Region", "bj") +
                          line("Creator", "bob (u1)") + line("Created At", "2025-03-15 00:53:20") +
                          line("Updated At", "1970-01-01 00:00:00") +
                          line("Pool/Queue", "pool / q") + line("Resources", "4C/16G A100*1") +
                          line("Image", "reg/img:1") + line("NodeIP/PodName", "10.0.0.1 / pod-1") +
                          line("Jupyter URL", "https://j"));

  // A reply with little more than an id makes the optional rows disappear: 8 lines remain of the
  // 13 above. The status row stays and falls back to the number for an unnamed status.
  server_.SetDefault(FakeResponse::Json(200, R"({"devInstance":{"id":"abc","status":15}})"));
  auto bare = Run({"dev", "get", "abc", "-o", "table"});
  EXPECT_EQ(Count(bare.out, "\n"), 8u) << bare.out;
  EXPECT_NE(bare.out.find(line("Status", "15")), std::string::npos);
}

// --- Events, commit, img-list, timed-stop ------------------------------------------------------

std::string EventsPage(int total, int count) {
  // As with the list pages, the total is separate from the number of events delivered, which lets
  // the pager test claim 25 events while sending one per page. The times 0 and 60 are a minute
  // apart, so first and last cannot be swapped unnoticed.
  std::string items;
  for (int i = 0; i < count; ++i) {
    if (i > 0) items += ",";
    items += R"({"type":"Normal","reason":"Started","count":2,"firstTimestamp":0,)"
             R"("lastTimestamp":60,"message":"ok"})";
  }
  return R"({"requestId":"r","totalCount":)" + std::to_string(total) + R"(,"events":[)" + items +
         "]}";
}

TEST_F(DevCommands, EventsOfTheLastWeekPrintTheTable) {
  server_.SetDefault(FakeResponse::Json(200, EventsPage(1, 1)));
  auto r = Run({"dev", "events", "abc"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The column widths are 15, 25, 8, 25, 25 and 50, with one space between them. The header and
  // the event line share them.
  auto row = [](const std::string& a, const std::string& b, const std::string& c,
                const std::string& d, const std::string& e, const std::string& f) {
    return Pad(a, 15) + " " + Pad(b, 25) + " " + Pad(c, 8) + " " + Pad(d, 25) + " " + Pad(e, 25) +
           " " + Pad(f, 50) + "\n";
  };
  EXPECT_EQ(r.out,
            "\nTotal events: 1, Page 1 (size: 10)\n\n" +
                row("TYPE", "REASON", "COUNT", "FIRST_TIME", "LAST_TIME", "MESSAGE") +
                row("Normal", "Started", "2", "1970-01-01 00:00:00", "1970-01-01 00:01:00", "ok"));
  auto req = server_.LastRequest();
  ExpectAction(req, "GET", "DescribeDevInstanceEvents");
  // A copy is taken because indexing a map may insert, which a constant request would not allow.
  auto q = req.QueryParams();
  EXPECT_EQ(q["devInstanceId"], "abc");
  EXPECT_EQ(q["pageNumber"], "1");
  EXPECT_EQ(q["pageSize"], "10");
  // Seven days apart, RFC 3339 in the local zone (UTC here).
  ASSERT_EQ(q["startTime"].size(), 20u) << q["startTime"];
  // The form YYYY-MM-DDTHH:MM:SSZ is exactly 20 characters, so an offset such as +08:00 or
  // fractions of a second would fail here before the parsing below.
  ASSERT_EQ(q["endTime"].size(), 20u) << q["endTime"];
  EXPECT_TRUE(q["endTime"].ends_with("Z"));
  // Both structures start zeroed because strptime writes only the fields named in its pattern, and
  // timegm reads others too.
  struct tm s {
  }, e{};
  ASSERT_NE(strptime(q["startTime"].c_str(), "%Y-%m-%dT%H:%M:%SZ", &s), nullptr);
  ASSERT_NE(strptime(q["endTime"].c_str(), "%Y-%m-%dT%H:%M:%SZ", &e), nullptr);
  // The exact span of 604800 seconds holds only when both ends are derived from one instant; two
  // separate clock readings could differ by a second. timegm reads the fields as UTC, so the zone
  // of the test process has no influence.
  EXPECT_EQ(timegm(&e) - timegm(&s), 7 * 24 * 3600);

  server_.SetDefault(FakeResponse::Json(200, EventsPage(0, 0)));
  // Times that are typed go to the service as they stand, which is why "a" and "b" are accepted
  // here. A page size of 0 is still shown in the heading but is left out of the query.
  auto empty = Run({"dev", "events", "abc", "--start-time", "a", "--end-time", "b", "-t", "Warning",
                    "--message", "m", "-s", "0"});
  EXPECT_EQ(empty.out, "\nTotal events: 0, Page 1 (size: 0)\n\n(no events)\n");
  EXPECT_EQ(server_.LastRequest().QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeDevInstanceEvents"},
                                                {"devInstanceId", "abc"},
                                                {"pageNumber", "1"},
                                                {"startTime", "a"},
                                                {"endTime", "b"},
                                                {"eventType", "Warning"},
                                                {"message", "m"}}));
}

TEST_F(DevCommands, EventsPagerPromptsForTheMovesThatExist) {
  // At the default size of 10, 25 events make three pages. The answers then walk 1, 2, 3 and back
  // to 2, where q ends the run without another request.
  server_.SetDefault(FakeResponse::Json(200, EventsPage(25, 1)));
  auto r = Run({"dev", "events", "abc", "-i"}, "n\nn\np\nq\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) pages.push_back(req.QueryParams()["pageNumber"]);
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "2"}));
  // The opening bracket is part of each searched text, so the three prompts cannot match inside
  // one another. Page 2 is visited twice, hence its prompt is counted twice.
  EXPECT_EQ(Count(r.out, "[n: next, q: quit]: "), 1u);
  EXPECT_EQ(Count(r.out, "[n: next, p: prev, q: quit]: "), 2u);
  EXPECT_EQ(Count(r.out, "[p: prev, q: quit]: "), 1u);

  // Closing the input at the prompt is a failure; a short list has no prompt at all.
  auto closed = Run({"dev", "events", "abc", "-i"});
  // The list command ends quietly with status 0 at the same point, so the two pagers must not be
  // assumed to treat a closed input alike.
  EXPECT_EQ(closed.status, 2);
  EXPECT_TRUE(closed.out.ends_with("[n: next, q: quit]: EOF\n")) << closed.out;
  // Ten events at ten per page is the boundary: they fill one page exactly, so there is nowhere to
  // move and the interactive flag has no effect.
  server_.SetDefault(FakeResponse::Json(200, EventsPage(10, 1)));
  auto shortList = Run({"dev", "events", "abc", "-i"});
  EXPECT_EQ(shortList.status, 0);
  EXPECT_EQ(shortList.out.find("[n:"), std::string::npos);
}

TEST_F(DevCommands, CommitChecksItsFlagsAndNeverShowsThePassword) {
  server_.SetDefault(FakeResponse::Json(200, R"({"imagePackJobId":"job-1","requestId":"r"})"));
  // Each case leaves out one of the three required flags and supplies the other two, so the
  // message can only come from the missing one.
  for (const auto& [args, msg] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--namespace", "ns", "--registry", "reg"}, "--image-name is required\n"},
           {{"--image-name", "img", "--registry", "reg"}, "--namespace is required\n"},
           {{"--image-name", "img", "--namespace", "ns"}, "--registry is required\n"},
       }) {
    std::vector<std::string> full = {"dev", "commit", "abc"};
    full.insert(full.end(), args.begin(), args.end());
    auto r = Run(full);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, msg);
  }
  // Counts over all three refused runs: the flags are checked before the network is used.
  EXPECT_EQ(server_.RequestCount(), 0u);

  // Only the required flags are given. The tag then defaults to "latest", and the user name and
  // password are sent as empty strings, not left out of the body.
  auto r = Run(
      {"dev", "commit", "abc", "--image-name", "img", "--namespace", "ns", "--registry", "reg"});
  EXPECT_EQ(r.out, "image pack job submitted successfully for dev abc, imagePackJobId: job-1\n");
  auto req = server_.LastRequest();
  ExpectAction(req, "POST", "CreateDevInstanceImagePackJob");
  EXPECT_EQ(req.body, R"({"imageName":"img","imageTag":"latest","registry":"reg","namespace":"ns",)"
                      R"("username":"","password":"","devInstanceId":"abc"})");

  server_.SetDefault(FakeResponse::Json(400, R"({"code":"Bad","message":"m","requestId":"q"})"));
  auto failed =
      Run({"dev", "commit", "abc", "--image-name", "img", "--namespace", "ns", "--registry", "reg",
           "--image-tag", "v2", "--username", "me", "--password", "s3cret"});
  // The output is compared as a whole, so a password inside the failure text would break the
  // match. The body check that follows shows that the password did travel in the request, which
  // makes its absence from the output meaningful.
  EXPECT_EQ(failed.out, "failed to submit image pack job: [Code: Bad; Message: m; RequestId: q]\n");
  EXPECT_NE(server_.LastRequest().body.find(R"("username":"me","password":"s3cret")"),
            std::string::npos);
}

TEST_F(DevCommands, ImageListShowsOneJobWithItsStatusName) {
  // The job id is a flag of its own and is checked locally, so the device id alone sends nothing.
  auto r = Run({"dev", "img-list", "abc"});
  EXPECT_EQ(r.out, "--image-pack-job-id is required\n");
  EXPECT_EQ(server_.RequestCount(), 0u);

  auto row = [](std::vector<std::string> v) {
    // One width per column, nine in all. A row may be shorter, but passing more than nine cells
    // would read past the end of this array.
    const size_t w[] = {20, 20, 30, 15, 30, 20, 15, 25, 25};
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += " ";
      out += Pad(v[i], w[i]);
    }
    return out + "\n";
  };
  // Covers both ways a status is shown: 2 has a name, while 7 has none and appears as the number.
  for (const auto& [status, name] :
       std::vector<std::pair<int, std::string>>{{2, "succeeded"}, {7, "7"}}) {
    server_.SetDefault(FakeResponse::Json(
        200, R"({"devInstanceImagePackJob":{"id":"j1","devInstanceId":"abc","imageName":"img",)"
             R"("imageTag":"v1","registry":"reg","namespace":"ns","status":)" +
                 std::to_string(status) + R"(,"createdAt":60,"updatedAt":120}})"));
    auto ok = Run({"dev", "img-list", "abc", "--image-pack-job-id", "j1"});
    EXPECT_EQ(ok.out, row({"ID", "DEV_ID", "IMAGE_NAME", "TAG", "REGISTRY", "NAMESPACE", "STATUS",
                           "CREATED_AT", "UPDATED_AT"}) +
                          row({"j1", "abc", "img", "v1", "reg", "ns", name, "1970-01-01 00:01:00",
                               "1970-01-01 00:02:00"}));
  }
  // This is the request of the second pass; both passes send the same query, so checking one is
  // enough.
  auto req = server_.LastRequest();
  ExpectAction(req, "GET", "DescribeDevInstanceImagePackJob");
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeDevInstanceImagePackJob"},
                                                {"imagePackJobId", "j1"},
                                                {"devInstanceId", "abc"}}));
}

TEST_F(DevCommands, TimedStopOnNeedsADelayOffDoesNot) {
  // The enable flag is on by default. A bare call therefore asks for a timed stop without saying
  // when, and is refused locally.
  auto r = Run({"dev", "timed-stop", "abc"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "--delay-sec must be > 0 when --enable is true\n");
  EXPECT_EQ(server_.RequestCount(), 0u);

  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r"})"));
  struct Case {
    std::vector<std::string> flags;
    std::string body;
  };
  // Switching off needs no delay, but the field is still sent as 0. The service receives all three
  // members in both cases.
  for (const Case& c : std::vector<Case>{
           {{"--delay-sec", "3600"}, R"({"devInstanceId":"abc","delaySec":3600,"enable":true})"},
           {{"--enable=false"}, R"({"devInstanceId":"abc","delaySec":0,"enable":false})"},
       }) {
    std::vector<std::string> args = {"dev", "timed-stop", "abc"};
    // The flags go after the device id, so the first three words stay the same for each case.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto ok = Run(args);
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.out, "timed stop set successfully for dev abc\n");
    auto req = server_.LastRequest();
    ExpectAction(req, "POST", "TimedStopDevInstance");
    EXPECT_EQ(req.body, c.body);
  }
}

// --- Template, export, update ------------------------------------------------------------------

TEST_F(DevCommands, TemplateWritesTheStartingDocument) {
  auto r = Run({"dev", "template"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The program prints the resolved absolute path, so the sandbox directory is resolved the same
  // way; through a symbolic link the two texts would differ even for the same file.
  const fs::path json = fs::canonical(sb_.work()) / "dev_conf.json";
  EXPECT_EQ(r.out, "dev create template generated: " + json.string() + "\n");
  const std::string text = sb_.ReadFile(json);
  // The order of the members is part of what is checked: name, id, then conf with the resource
  // pool first. Users edit this file by hand, and a reordering would show up here.
  EXPECT_TRUE(
      text.starts_with("{\n  \"name\": \"\",\n  \"id\": \"\",\n  \"conf\": {\n    "
                       "\"resourcePool\": {\n      \"resourcePoolType\": \"\",\n"))
      << text;
  // The template is not just an empty record: it carries usable starting values such as the
  // default queue, 4 cpus with 16 of memory, and normal priority. Lists without a starting value
  // are written as null.
  EXPECT_NE(text.find("\"queueName\": \"default\""), std::string::npos);
  EXPECT_NE(text.find("\"cpus\": 4,\n      \"memory\": 16,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"portInfo\": null"), std::string::npos);
  EXPECT_NE(text.find("\"scheduleConf\": {\n      \"cpuNodeAffinity\": false,\n      "
                      "\"priority\": \"normal\"\n    },"),
            std::string::npos);
  EXPECT_NE(text.find("\"envs\": null"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"creatorId\": \"\"\n}")) << text;  // no final line break

  // The target directory has to exist beforehand. The command does not create it, as the "missing"
  // case below shows.
  fs::create_directories(sb_.work() / "tpl");
  auto y = Run({"dev", "template", "-f", "YAML", "-p", "tpl"});
  ASSERT_EQ(y.status, 0) << y.out;
  // A path given by the user is echoed as typed, relative here, whereas the default location above
  // is printed as an absolute path.
  EXPECT_EQ(y.out, "dev create template generated: tpl/dev_conf.yaml\n");
  const std::string yaml = sb_.ReadFile("tpl/dev_conf.yaml");
  // Fixes the length of the YAML template. Adding or dropping a line, even a remark, means
  // changing this number as well.
  EXPECT_EQ(Count(yaml, "\n"), 67u);
  EXPECT_TRUE(yaml.starts_with("# ")) << yaml;
  EXPECT_NE(yaml.find("name: my-dev-instance\n"), std::string::npos);

  struct Bad {
    std::vector<std::string> args;
    std::string out;
  };
  // An ordinary file, needed to tell "exists but is not a directory" from "does not exist".
  sb_.WriteFile("afile", "x");
  // The second case is wrong in two ways, format and path, and expects the path message, which
  // fixes the order of the checks. An empty format is refused and does not fall back to the
  // default.
  for (const Bad& c : std::vector<Bad>{
           {{"-f", ""}, "unsupported format:  (json / yaml)\n"},
           {{"-f", "xml", "-p", "afile"}, "path is not a directory: afile\n"},
           {{"-p", "missing"},
            "path does not exist or is not accessible: stat missing: no such file or directory\n"},
       }) {
    std::vector<std::string> args = {"dev", "template"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto bad = Run(args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, c.out);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// The round trip of a document: exported, edited, sent back, and accepted by create as well.
TEST_F(DevCommands, ExportWritesTheDocumentAndUpdateSendsItBack) {
  // The same detail reply as in the get test, so the two can be compared: get masks the password,
  // while the exported document has to keep it.
  server_.SetDefault(FakeResponse::Json(200, kDetail));
  auto r = Run({"dev", "export", "abc"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "workspace/vokt/box-copy.json\n");
  const fs::path jsonPath = sb_.work() / "workspace" / "vokt" / "box-copy.json";
  const std::string json = sb_.ReadFile(jsonPath);
  // The start and the end of the file are both checked, including the missing final line break,
  // since the document has fixed first and last members.
  EXPECT_TRUE(json.starts_with("{\n  \"name\": \"box\",\n  \"id\": \"abc\",\n  \"conf\": {\n"));
  EXPECT_TRUE(json.ends_with("\"creator\": \"bob\",\n  \"creatorId\": \"u1\"\n}")) << json;
  EXPECT_EQ(json.find("status"), std::string::npos);  // detail-only members are left out
  // It carries the registry password for the update, so only its owner may read it.
  EXPECT_NE(json.find("hunter2"), std::string::npos);
  // The file is examined on disk because its mode cannot be seen in the command's output. Masking
  // with 0777 removes the file type bits that stat reports in the same field.
  struct stat st {};
  ASSERT_EQ(::stat(jsonPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The command prints only where the file went, so the password does not end up in a terminal
  // log.
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);

  auto y = Run({"dev", "export", "abc", "-f", "Yaml"});
  ASSERT_EQ(y.status, 0) << y.out;
  EXPECT_EQ(y.out, "workspace/vokt/box-copy.yaml\n");
  const std::string yaml = sb_.ReadFile("workspace/vokt/box-copy.yaml");
  // As in the get output, the YAML keys are sorted and absent members are written as null. The
  // update below must accept that form back.
  EXPECT_TRUE(yaml.starts_with("conf:\n    access: null\n    envs: null\n    image:\n")) << yaml;

  // A given output path is used exactly as typed. The ending does not choose the format: mine.txt
  // receives the same JSON as the default file.
  auto o = Run({"dev", "export", "abc", "-o", "mine.txt"});
  EXPECT_EQ(o.out, "mine.txt\n");
  EXPECT_EQ(sb_.ReadFile("mine.txt"), json);
  // The default location is created on demand, but the parent of a typed path is not. The run
  // fails and leaves no directory behind.
  auto noDir = Run({"dev", "export", "abc", "-o", "nodir/x.json"});
  EXPECT_EQ(noDir.status, 2);
  EXPECT_FALSE(fs::exists(sb_.work() / "nodir"));
  auto xml = Run({"dev", "export", "abc", "-f", "xml"});
  EXPECT_EQ(xml.out, "unsupported format: xml (json / yaml)\n");

  // Back through update: the typed id replaces the file's, the YAML numbers fit the fields.
  server_.Clear();
  server_.SetDefault(FakeResponse::Json(200, R"({"devInstanceId":"abc","requestId":"r"})"));
  // The file still contains the id abc from the export, so typing another id shows which of the
  // two wins.
  auto u = Run({"dev", "update", "other", "-f", "workspace/vokt/box-copy.yaml"});
  ASSERT_EQ(u.status, 0) << u.out;
  EXPECT_EQ(u.out, "dev other has been updated successfully\n");
  auto req = server_.LastRequest();
  ExpectAction(req, "POST", "ModifyDevInstance");
  EXPECT_TRUE(req.body.starts_with(R"({"name":"box","id":"other","conf":{"resourcePool":)"))
      << req.body;
  // The password has to survive export, YAML and update unchanged. If the mask were written to the
  // file, this update would replace the stored password with asterisks.
  EXPECT_NE(req.body.find(R"("password":"hunter2")"), std::string::npos);
}

TEST_F(DevCommands, ExportNamesComeFromTheInstanceName) {
  // The instance name is turned into a plain file name. For "a/b..c" the part before the slash is
  // dropped and the two dots become an underscore, giving b_c, so a name cannot lead out of the
  // workspace directory. An empty name becomes a single dot, giving ".-copy.json".
  for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
           {"a/b..c", "workspace/vokt/b_c-copy.json"}, {"", "workspace/vokt/.-copy.json"}}) {
    server_.SetDefault(
        FakeResponse::Json(200, R"({"devInstance":{"id":"abc","name":")" + name + R"("}})"));
    auto r = Run({"dev", "export", "abc"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, file + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((sb_.work() / file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // no password, the usual mode
  }
}

TEST_F(DevCommands, UpdateNeedsAReadableDocument) {
  // Without a file there is nothing to send, and the message points to the command that produces
  // one.
  auto none = Run({"dev", "update", "abc"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out,
            "--file/-f is required, use 'vokt dev export <devID>' to export current config\n");
  // An unclosed list, so the parser fails. Only the beginning of the message is compared, because
  // the rest is the parser's own wording.
  sb_.WriteFile("bad.yaml", "name: [1\n");
  auto bad = Run({"dev", "update", "abc", "-f", "bad.yaml"});
  EXPECT_TRUE(bad.out.starts_with("failed to parse config file: yaml parse failed: ")) << bad.out;
  auto missing = Run({"dev", "update", "abc", "-f", "nope.yaml"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(server_.RequestCount(), 0u);

  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r"})"));
  // Keys in the document match the fields whatever their case, so NAME sets the name. The id in
  // the file gives way to the typed one.
  sb_.WriteFile("doc.json", R"({"id":"zzz","NAME":"n"})");
  auto ok = Run({"dev", "update", "abc", "-f", "doc.json"});
  ASSERT_EQ(ok.status, 0) << ok.out;
  // Members the document lacks are sent explicitly as null, false or empty text. In particular
  // conf stays null here, whereas create fills it with empty records.
  EXPECT_EQ(server_.LastRequest().body,
            R"({"name":"n","id":"abc","conf":null,"visibleScope":null,"notify":null,)"
            R"("isPublicMgmt":false,"creator":"","creatorId":""})");
}

TEST_F(DevCommands, UpdateDocumentsMergeAnchoredMappingsAndRefuseRepeatedKeys) {
  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r"})"));
  // Memory is set three times: 16 in the first anchor, 99 in the second and 32 in the mapping
  // itself. The mapping's own value beats the merged ones, while cpus, shmSize and the accelerator
  // come in through the merge. The two x- entries exist only to hold the anchors.
  sb_.WriteFile("u.yaml",
                "x-sizes: &sizes\n  cpus: 3\n  memory: 16\n  shmSize: 2\n"
                "x-gpu: &gpu {acceleratorType: A100, acceleratorCount: 1, memory: 99}\n"
                "name: box\n"
                "conf:\n"
                "  resources:\n"
                "    <<: [*sizes, *gpu]\n"
                "    memory: 32\n");
  auto ok = Run({"dev", "update", "abc", "-f", "u.yaml"});
  ASSERT_EQ(ok.status, 0) << ok.out;
  const std::string body = server_.LastRequest().body;
  EXPECT_NE(body.find(R"("resources":{"acceleratorType":"A100","acceleratorCount":1,)"
                      R"("cpus":3,"memory":32,"shmSize":2})"),
            std::string::npos)
      << body;

  // Drops the request of the accepted document, so the zero at the end speaks for the refused ones
  // alone.
  server_.Clear();
  struct Case {
    std::string doc;
    std::string out;
  };
  const Case cases[] = {
      {"name: a\nconf: {}\nname: b\n",
       "failed to parse config file: yaml parse failed: yaml: line 3: mapping key \"name\" "
       "already defined at line 1\n"},
      {"name: a\nconf:\n  resources:\n    cpus: 3\n    cpus: 4\n",
       "failed to parse config file: yaml parse failed: yaml: line 5: mapping key \"cpus\" "
       "already defined at line 4\n"},
      {"conf:\n  <<: 3\n",
       "failed to parse config file: yaml parse failed: yaml: line 2: map merge requires map or "
       "sequence of maps as the value\n"},
  };
  for (const auto& c : cases) {
    sb_.WriteFile("bad.yaml", c.doc);
    auto bad = Run({"dev", "update", "abc", "-f", "bad.yaml"});
    EXPECT_EQ(bad.status, 2) << c.doc;
    EXPECT_EQ(bad.out, c.out);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(DevCommands, CompletionOffersEverySubcommandWhateverWasTyped) {
  // After a first argument only the group's own list is offered: all 13, not narrowed to "st".
  auto r = Run({"__complete", "dev", "x", "st"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole output is compared, with a tab between each name and its description. A new
  // subcommand, a reworded description or another order therefore needs this text changed too.
  EXPECT_EQ(
      r.out,
      "create\t创建开发机\ntemplate\t生成开发机创建模板\nlist\t列出开发机\nget\t查询开发机详情\n"
      "update\t更新开发机配置\ndelete\t删除开发机\nstart\t启动开发机\nstop\t停止开发机\n"
      "timed-stop\t设置开发机定时关机\ncommit\t提交镜像制作任务\nimg-list\t查询镜像制作任务\n"
      "events\t查询开发机事件\nexport\t导出开发机配置\n:1\n");
}

// --- Create ------------------------------------------------------------------------------------

// The platform answers creates; the identity service, on the same fake, knows "bob".
class DevCreate : public DevCommands {
 protected:
  void SetUp() override {
    // The profile must be in place first; the handler below only decides what the fake answers.
    DevCommands::SetUp();
    // One handler plays both services and tells them apart by path. The test for bob has to
    // precede the general user prefix, or he would get the 404 as well. Any other path is answered
    // as a successful create.
    server_.SetHandler([](const RecordedRequest& req) {
      if (req.rawPath == "/v1/user/bob") {
        return FakeResponse::Json(200, R"({"id":"u-bob","name":"bob"})");
      }
      if (req.rawPath.starts_with("/v1/user/")) {
        return FakeResponse::Json(404,
                                  R"({"code":"NoSuchUser","message":"gone","requestId":"i1"})");
      }
      return FakeResponse::Json(200, R"({"devInstanceId":"dev-new","requestId":"r"})");
    });
  }
  // The body of the create request (the last request to "/").
  std::string CreateBody() const {
    // Walks from the oldest request and returns the first create it meets. A test that creates
    // more than once must clear the server in between, or it would read the earlier body again.
    for (const auto& req : server_.Requests()) {
      if (req.rawPath == "/" && req.QueryParams()["action"] == "CreateDevInstance") return req.body;
    }
    // A marker that no real body equals, so "no create was sent" can be told from "a create was
    // sent with an empty body".
    return "<none>";
  }
  RunResult Create(std::vector<std::string> flags) const {
    std::vector<std::string> args = {"dev", "create"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args);
  }
};

// The exact body for the smallest valid set of flags. Unset texts are empty, unset numbers are 0,
// and optional sections are null, except portInfo, which is an empty list. The creator stays empty
// because only the id is typed.
constexpr const char* kMinimalFlags =
    R"({"name":"my","id":"","conf":{"resourcePool":{"resourcePoolType":"","resourcePoolId":"",)"
    R"("resourcePoolName":"","queueName":"q"},"resources":{"acceleratorType":"",)"
    R"("acceleratorCount":0,"cpus":4,"memory":8,"shmSize":0},"image":{"imageType":0,)"
    R"("imageUrl":"img","username":"","password":""},"access":{"wuqId":"","sshEnable":false,)"
    R"("sshRSAPubKey":"","portInfo":[]},"scheduleConf":null,"workspaceDir":"","envs":null,)"
    R"("startCmd":"","volumnConfs":null,"updatedAt":0},"visibleScope":null,"notify":null,)"
    R"("isPublicMgmt":false,"creator":"","creatorId":"u9"})";

TEST_F(DevCreate, FlagModeSendsTheDocumentWithoutAnIdentityCallWhenTheIdIsKnown) {
  // A typed creator id makes the look-up unnecessary, so the request count of 1 below has to be
  // the create itself. The extra word at the end is ignored.
  auto r = Create({"-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8",
                   "--creator-id", "u9", "ignored-arg"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "dev dev-new created\n");
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  ExpectAction(req, "POST", "CreateDevInstance");
  EXPECT_EQ(req.body, kMinimalFlags);
}

TEST_F(DevCreate, FlagModeListsAndTheirFaults) {
  // The lists are given in several spellings at once: repeated flags, capitals in a type, spaces
  // around the equals sign, and both kinds of volume flag.
  auto r = Create({"-n",
                   "my",
                   "-q",
                   "q",
                   "--image-url",
                   "img",
                   "--cpu",
                   "4",
                   "--memory",
                   "8",
                   "--creator-id",
                   "u9",
                   "--jmr-size",
                   "50",
                   "--volumn-confs",
                   "type=kvq,source=b/p,mount=/m",
                   "--volumn-confs",
                   "type=NWD,instance-id=i,source=/s,mount=/n,read-only=TRUE",
                   "--envs",
                   "A=1,B=2",
                   "--envs",
                   "C = 3",
                   "--port-info",
                   "name=jupyter,port=8888,accessPort=30001",
                   "--priority",
                   "high"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string body = CreateBody();
  // Each --envs is one pair, split at its first equals sign: "A=1,B=2" sets A to "1,B=2" and no B.
  // Spaces around the name and the value are trimmed, so "C = 3" gives "3".
  EXPECT_NE(body.find(R"("envs":{"A":"1,B=2","C":"3"})"), std::string::npos) << body;
  // Unlike --envs, this flag is split at commas into its own keys. The external port may be
  // spelled accessPort, as here, or access-port, as in the faults below.
  EXPECT_NE(body.find(R"("portInfo":[{"name":"jupyter","port":8888,"accessPort":30001}])"),
            std::string::npos)
      << body;
  // A priority alone is enough to create the schedule section, which is null otherwise.
  EXPECT_NE(body.find(R"("scheduleConf":{"cpuNodeAffinity":false,"priority":"high"})"),
            std::string::npos);
  // The volume from --jmr-size comes first, at the default mount /home/work, followed by the typed
  // ones in their order. Types are lowered, so NWD becomes nwd, whose mount is written twice, as
  // mountPoint and as mountPath. The sections of the other types stay null.
  EXPECT_NE(
      body.find(
          R"("volumnConfs":[{"volumnType":"jmr","tzq":null,"dataset":null,"nwd":null,)"
          R"("jmr":{"capacity":50},"kvq":null,"mountPath":"/home/work","readOnly":false},)"
          R"({"volumnType":"kvq","tzq":null,"dataset":null,"nwd":null,"jmr":null,)"
          R"("kvq":{"sourcePath":"b/p"},"mountPath":"/m","readOnly":false},)"
          R"({"volumnType":"nwd","tzq":null,"dataset":null,)"
          R"("nwd":{"instanceId":"i","sourcePath":"/s","mountPoint":"/n"},"jmr":null,"kvq":null,)"
          R"("mountPath":"/n","readOnly":false}])"),
      std::string::npos)
      << body;

  server_.Clear();
  // A complete set of required flags that is put in front of the list faults. It names no creator,
  // so the zero count at the end also shows that lists are checked before any identity look-up.
  const std::vector<std::string> base = {"-n",  "my",    "-q", "q",        "--image-url",
                                         "img", "--cpu", "4",  "--memory", "8"};
  struct Case {
    std::vector<std::string> flags;
    std::string out;
  };
  // A negative cpu and a missing memory give the same message, as an unset number counts as 0. A
  // capacity of 0 is likewise refused as not positive, and "=x" is reported as lacking an equals
  // sign because its key is empty.
  for (const Case& c : std::vector<Case>{
           {{"-n", "my", "--image-url", "i", "--cpu", "1", "--memory", "1"},
            "--queue-name is required"},
           {{"-n", "my", "-q", "q", "--cpu", "1", "--memory", "1"}, "--image-url is required"},
           {{"-n", "my", "-q", "q", "--image-url", "i", "--cpu", "-2", "--memory", "8"},
            "--cpu and --memory must be greater than 0"},
           {{"-n", "my", "-q", "q", "--image-url", "i", "--cpu", "4"},
            "--cpu and --memory must be greater than 0"},
           {{"--envs", "novalue"}, "--envs format error: segment \"novalue\" is missing '='"},
           {{"--port-info", "name=jupyter,port=8888"},
            "--port-info must include name / port / access-port"},
           {{"--port-info", "name=j,port=8888,access-port=30001,proto=tcp"},
            "--port-info unknown key: proto"},
           {{"--port-info", "name=j,port=x,access-port=1"}, "--port-info port must be integer: x"},
           {{"--port-info", "name=j,port=1,access-port=1.5"},
            "--port-info access-port must be integer: 1.5"},
           {{"--port-info", "name"}, "--port-info format error: segment \"name\" is missing '='"},
           {{"--volumn-confs", "type=JMR,capacity=0,mount=/d"},
            "--volumn-confs type=jmr must include capacity (GB, positive integer)"},
           {{"--volumn-confs", "type=dataset,mount=/m"},
            "--volumn-confs unsupported type: dataset (jmr/tzq/nwd/kvq)"},
           {{"--volumn-confs", "mount=/m"}, "--volumn-confs must specify type"},
           {{"--volumn-confs", "type=kvq"}, "--volumn-confs must specify mount"},
           {{"--volumn-confs", "type=kvq,mount=/m"}, "--volumn-confs type=kvq must include source"},
           {{"--volumn-confs", "type=tzq,source=/s,mount=/m"},
            "--volumn-confs type=tzq must include instance-id and source"},
           {{"--volumn-confs", "type=nwd,instance-id=i,mount=/m"},
            "--volumn-confs type=nwd must include instance-id and source"},
           {{"--volumn-confs", "=x"}, "--volumn-confs format error: segment \"=x\" is missing '='"},
       }) {
    std::vector<std::string> flags = c.flags;
    // A case that starts with -n is a full command of its own that lacks a required flag; the
    // others test one list and get the base set first. A new case for a missing required flag must
    // therefore begin with -n.
    if (!flags.empty() && flags[0] != "-n") flags.insert(flags.begin(), base.begin(), base.end());
    auto bad = Create(flags);
    EXPECT_EQ(bad.status, 2) << c.out;
    EXPECT_EQ(bad.out, c.out + "\n");
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A leading "+" reads alike in the integer flags, the key=value lists and a YAML document; a
// second sign is no number.
TEST_F(DevCreate, SignedNumbersReadAlikeOnEveryRoad) {
  // Covers two of the three roads in one run: the plain integer flags, and the numbers inside the
  // key=value lists.
  auto r = Create({"-n", "my", "-q", "q", "--image-url", "img", "--cpu", "+4", "--memory", "+8",
                   "--creator-id", "u9", "--port-info", "name=j,port=+8888,accessPort=+30001",
                   "--volumn-confs", "type=jmr,capacity=+100,mount=/d"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string body = CreateBody();
  EXPECT_NE(body.find(R"("cpus":4,"memory":8)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("portInfo":[{"name":"j","port":8888,"accessPort":30001}])"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"("jmr":{"capacity":100})"), std::string::npos) << body;

  server_.Clear();
  // The third road: the signed number stands in a YAML mapping and must arrive as the number 8888,
  // not as the text "+8888".
  sb_.WriteFile("signed.yaml",
                "name: s\ncreatorId: u1\nconf:\n  access:\n    portInfo:\n"
                "      - {name: j, port: +8888, accessPort: 30001}\n");
  r = Create({"-f", "signed.yaml"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(CreateBody().find(R"("port":8888)"), std::string::npos) << CreateBody();

  server_.Clear();
  // The document is a good one, so the failure can only come from the flag. The message quotes the
  // value as typed, with both signs.
  r = Create({"-f", "signed.yaml", "--port-info", "name=j,port=+-8888,accessPort=1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "--port-info port must be integer: +-8888\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A number beyond every float's range is refused in YAML and JSON documents alike; in JSON
// only where a field takes it.
TEST_F(DevCreate, NumbersBeyondTheFloatsRange) {
  // The text stops right after the cpus key, so whatever number is appended lands in a field that
  // takes numbers.
  const std::string head = "name: n\ncreatorId: u1\nconf:\n  resources:\n    cpus: ";
  struct Case {
    std::string file, doc, out;
  };
  // The exponent is the largest signed 64-bit number. With the 20 digits in front of it, the true
  // magnitude no longer fits a 64-bit exponent, so a parser that adds the two carelessly could
  // wrap to a tiny value instead of reporting an overflow. The two formats fail with different
  // wording.
  const Case refused[] = {
      {"big.yaml", head + "12345678901234567890e9223372036854775807\n",
       "failed to parse template file: json: unsupported value: +Inf\n"},
      {"big.json",
       R"({"name":"n","creatorId":"u1","conf":{"resources":{"cpus":-1e9223372036854775807}}})",
       "failed to parse template file: invalid JSON: number overflow parsing "
       "'-1e9223372036854775807'\n"},
  };
  for (const auto& c : refused) {
    sb_.WriteFile(c.file, c.doc);
    server_.Clear();
    auto r = Create({"-f", c.file});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
    EXPECT_EQ(server_.RequestCount(), 0u) << c.file;
  }
  // Both 1e400 and 1e999 exceed the largest double, about 1.8e308, but they sit under keys that no
  // field takes. The document has to be accepted, with its cpus value of 2 intact.
  sb_.WriteFile(
      "unknown.json",
      R"({"name":"n","creatorId":"u1","x":1e400,"conf":{"resources":{"cpus":2,"y":1e999}}})");
  server_.Clear();
  auto r = Create({"-f", "unknown.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(CreateBody().find(R"("cpus":2,)"), std::string::npos) << CreateBody();
}

TEST_F(DevCreate, DocumentFilesAndTheFlagsTypedOverThem) {
  sb_.WriteFile("mine.yaml",
                "name: from-file\ncreatorId: u1\nconf:\n  resources:\n    cpus: 8\n    memory: 64\n"
                "  envs:\n    K1: a\n    K2: b\n  volumnConfs:\n    - volumnType: kvq\n"
                "      kvq:\n        sourcePath: s\n      mountPath: /k\n");
  // A flag counts because it was typed, not because its value is nonzero: --cpu 0 replaces the 8
  // of the file, while memory, which was not typed, keeps 64. The rule that both must be greater
  // than 0 belongs to flag mode and does not apply here.
  auto r = Create({"-f", "mine.yaml", "--name", "over", "--cpu", "0", "--envs", "X=1", "--jmr-size",
                   "10", "--jmr-mount", "/j"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::string body = CreateBody();
  EXPECT_TRUE(body.starts_with(R"({"name":"over",)")) << body;
  EXPECT_NE(body.find(R"("cpus":0,"memory":64)"), std::string::npos) << body;
  // The typed variables replace the file's whole set, so K1 and K2 are gone. Volumes behave the
  // other way and are added to those in the file.
  EXPECT_NE(body.find(R"("envs":{"X":"1"})"), std::string::npos) << body;
  // The file's volume first, then the one of --jmr-size.
  EXPECT_LT(body.find(R"("volumnType":"kvq")"), body.find(R"("volumnType":"jmr")")) << body;
  // With --jmr-mount the volume goes to /j instead of the default /home/work.
  EXPECT_NE(body.find(R"("jmr":{"capacity":10},"kvq":null,"mountPath":"/j")"), std::string::npos);

  // A file without conf is sent with the empty records filled in.
  server_.Clear();
  sb_.WriteFile("bare.json", R"({"name":"bare","creatorId":"u1"})");
  r = Create({"-f", "bare.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Create builds the empty conf with its four inner records, whereas an update with a similar
  // document sends conf as null. The schedule, the variables and the volumes remain null even
  // here.
  EXPECT_EQ(CreateBody(),
            R"({"name":"bare","id":"","conf":{"resourcePool":{"resourcePoolType":"",)"
            R"("resourcePoolId":"","resourcePoolName":"","queueName":""},"resources":)"
            R"({"acceleratorType":"","acceleratorCount":0,"cpus":0,"memory":0,"shmSize":0},)"
            R"("image":{"imageType":0,"imageUrl":"","username":"","password":""},"access":)"
            R"({"wuqId":"","sshEnable":false,"sshRSAPubKey":"","portInfo":[]},"scheduleConf":null,)"
            R"("workspaceDir":"","envs":null,"startCmd":"","volumnConfs":null,"updatedAt":0},)"
            R"("visibleScope":null,"notify":null,"isPublicMgmt":false,"creator":"",)"
            R"("creatorId":"u1"})");

  struct Bad {
    std::vector<std::string> flags;
    std::string out;
  };
  sb_.WriteFile("broken.yaml", "name: [x\n");
  // The bad flags are combined with a readable document and the bad documents with no flags, so
  // each message has one possible source. Some messages continue with details, hence only their
  // beginning is compared.
  for (const Bad& c : std::vector<Bad>{
           {{"-f", "nope.yaml"}, "template file not found: nope.yaml"},
           {{"-f", "bare.json", "--port-info", "x=1"}, "--port-info unknown key: x"},
           {{"-f", "bare.json", "--envs", "=1"}, "--envs format error: "},
           {{"-f", "broken.yaml"}, "failed to parse template file: yaml parse failed: "},
       }) {
    server_.Clear();
    auto bad = Create(c.flags);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.starts_with(c.out)) << bad.out;
    EXPECT_EQ(server_.RequestCount(), 0u);
  }
}

TEST_F(DevCreate, TheWorkingDirectoryDocumentJsonFirst) {
  // No flags and an empty directory: neither flag mode nor document mode can start, and the
  // message names both ways out.
  auto none = Create({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out,
            "no -f template file specified and no dev_conf.json/dev_conf.yaml found in current "
            "directory; use --name etc. for flag mode\n");
  sb_.WriteFile("dev_conf.yaml", "name: from-yaml\ncreatorId: u1\n");
  auto y = Create({});
  ASSERT_EQ(y.status, 0) << y.out;
  EXPECT_TRUE(CreateBody().starts_with(R"({"name":"from-yaml",)"));
  server_.Clear();
  // The YAML document from the previous step is still present, so this run has a choice between
  // the two and must take the JSON one.
  sb_.WriteFile("dev_conf.json", R"({"name":"from-json","creatorId":"u1"})");
  auto j = Create({});
  ASSERT_EQ(j.status, 0) << j.out;
  EXPECT_TRUE(CreateBody().starts_with(R"({"name":"from-json",)"));

  // The template itself is a document create accepts.
  server_.Clear();
  ASSERT_EQ(Run({"dev", "template", "-f", "yaml", "-p", "tpl"}).status, 2);  // no such directory
  fs::create_directories(sb_.work() / "tpl");
  ASSERT_EQ(Run({"dev", "template", "-f", "yaml", "-p", "tpl"}).status, 0);
  // The typed id supplies what the template leaves for the user to fill in, so this run is about
  // the document being accepted and not about finding a creator.
  auto t = Create({"-f", "tpl/dev_conf.yaml", "--creator-id", "u1"});
  ASSERT_EQ(t.status, 0) << t.out;
  EXPECT_NE(CreateBody().find(R"("portInfo":[{"name":"jupyter","port":8888,"accessPort":30001}])"),
            std::string::npos)
      << CreateBody();
}

TEST_F(DevCreate, TheCreatorComesFromTheProfileAndItsIdFromTheIdentityService) {
  WriteProfile("cn-bjtest", "bob");
  // The document names no creator, which leaves the user name in the profile as the only source.
  sb_.WriteFile("doc.json", R"({"name":"n"})");
  auto r = Create({"-f", "doc.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto reqs = server_.Requests();
  // Fatal because the entries are indexed below. The order matters too: the look-up comes first,
  // since the create carries the id it returns.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].rawPath, "/v1/user/bob");
  testsupport::SignatureChecker::Options o;
  // The look-up is a plain path request without an action, so ExpectAction does not fit. It must
  // still be signed with the profile's keys.
  EXPECT_TRUE(
      testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey, o).Verify(reqs[0]));
  // Both values are sent: the name as it was found in the profile and the id that the identity
  // service gave for it.
  EXPECT_TRUE(CreateBody().ends_with(R"("creator":"bob","creatorId":"u-bob"})")) << CreateBody();

  // A creator the service does not know: its name is quoted in the failure, nothing is created.
  server_.Clear();
  // The profile still names bob, whom the service knows, so this failure also shows that a typed
  // creator takes precedence over the profile.
  auto unknown = Create({"-f", "doc.json", "--creator", "eve"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out,
            "failed to resolve creatorId (IAM GetUser \"eve\"): [Code: NoSuchUser; Message: gone; "
            "RequestId: i1]\nplease set creatorId explicitly in yaml\n");
  EXPECT_EQ(CreateBody(), "<none>");

  // Neither a creator nor a user name in the profile.
  server_.Clear();
  WriteProfile("cn-bjtest", "");
  auto nobody = Create({"-f", "doc.json"});
  // The count of 0 below shows that without a name no look-up is tried.
  EXPECT_EQ(nobody.out,
            "creator not specified and voktusername not found in config, please set creator and "
            "creatorId in yaml\n");
  EXPECT_EQ(server_.RequestCount(), 0u);

  // The client comes first: a profile without an endpoint fails before the document is read.
  WriteProfile("mars-1", "bob");
  // This file does not exist, so the order of the steps is visible in the message: reading the
  // document first would have reported the missing file.
  auto noEndpoint = Create({"-f", "nope.yaml"});
  EXPECT_EQ(noEndpoint.out, "failed to initialize dev SDK client: endpoint can not be empty\n");
}

// A 200 look-up whose user record has no id is a failed look-up on every road that needs the
// id: nothing is created with an empty creatorId.
TEST_F(DevCreate, ALookUpAnswerWithoutAnIdCreatesNothing) {
  struct Answer {
    const char* what;
    const char* body;
  };
  // The four shapes an answer can take when it holds no usable id: key absent, empty text, null,
  // and nothing at all. The same message is expected for each of them.
  const Answer answers[] = {
      {"no id key", R"({"name":"bob","enabled":true})"},
      {"empty id", R"({"id":"","name":"bob"})"},
      {"null id", R"({"id":null,"name":"bob"})"},
      {"empty object", "{}"},
  };
  // One way for create to arrive at the creator's name. Empty flags stand for the run that picks
  // up the document in the working directory.
  struct Road {
    const char* what;
    std::string profileUser;
    std::vector<std::string> flags;
  };
  sb_.WriteFile("doc.json", R"({"name":"n","creator":"bob"})");
  sb_.WriteFile("anon.yaml", "name: n\n");
  // The name comes from a flag, the document or the profile. Each road must lead to the same
  // look-up for bob, and with four answers this makes twenty runs.
  const Road roads[] = {
      {"flag mode",
       "",
       {"-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8", "--creator",
        "bob"}},
      {"document's creator", "", {"-f", "doc.json"}},
      {"flag over a document", "", {"-f", "anon.yaml", "--creator", "bob"}},
      {"profile's user name", "bob", {"-f", "anon.yaml"}},
      {"working-directory document", "bob", {}},
  };
  for (const Answer& a : answers) {
    for (const Road& road : roads) {
      // Names the answer and the road in every failure message, since the checks in the loop read
      // the same for all twenty runs.
      SCOPED_TRACE(std::string(a.what) + ", " + road.what);
      WriteProfile("cn-bjtest", road.profileUser);
      // The working-directory document is present only for the road that needs it and is removed
      // for the others, so it cannot stand in for the document they name. Removing a file that is
      // not there is no error.
      if (road.flags.empty()) {
        sb_.WriteFile("dev_conf.yaml", "name: found\n");
      } else {
        fs::remove(sb_.work() / "dev_conf.yaml");
      }
      server_.Clear();
      // The answer is captured by reference, which holds because the table outlives the loop and
      // the handler is replaced on each pass. Creates are still answered with success, so one sent
      // by mistake would show as status 0 and a second request.
      server_.SetHandler([&a](const RecordedRequest& req) {
        if (req.rawPath.starts_with("/v1/user/")) return FakeResponse::Json(200, a.body);
        return FakeResponse::Json(200, R"({"devInstanceId":"dev-new","requestId":"r"})");
      });
      auto r = Create(road.flags);
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_EQ(r.out,
                "failed to resolve creatorId (IAM GetUser \"bob\"): the identity service's answer "
                "for the user has no id\nplease set creatorId explicitly in yaml\n");
      auto reqs = server_.Requests();
      ASSERT_EQ(reqs.size(), 1u);  // the look-up, and no create
      EXPECT_EQ(reqs[0].method, "GET");
      EXPECT_EQ(reqs[0].rawPath, "/v1/user/bob");
    }
  }
  fs::remove(sb_.work() / "dev_conf.yaml");
}

TEST_F(DevCreate, AReplyCodeFailsTheCreate) {
  // Takes away the handler installed by the fixture, so that the default reply set next is the one
  // that answers.
  server_.SetHandler({});
  server_.SetDefault(
      FakeResponse::Json(200, R"({"code":"Quota","message":"full","requestId":"r9"})"));
  // The typed creator id avoids the look-up, which would otherwise meet the same error reply first
  // and fail for another reason.
  auto r = Create({"-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8",
                   "--creator-id", "u9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "API error: code=Quota message=full requestId=r9\n");
  // The same command meets an HTTP error this time, and the text changes to the form with a
  // leading phrase and brackets, as for the other dev commands.
  server_.SetDefault(FakeResponse::Json(500, R"({"code":"Boom","message":"x","requestId":"r0"})"));
  r = Create({"-n", "my", "-q", "q", "--image-url", "img", "--cpu", "4", "--memory", "8",
              "--creator-id", "u9"});
  EXPECT_EQ(r.out, "failed to create dev: [Code: Boom; Message: x; RequestId: r0]\n");
}

}  // namespace
