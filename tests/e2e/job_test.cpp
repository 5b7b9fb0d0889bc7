// The job commands as a user meets them: the built binary against a recording platform fake.
#include <gtest/gtest.h>

#include <string>

#include "support/platform_sandbox.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::RecordedRequest;
using testsupport::RunResult;

// This exact form is compared only against pages without jobs, so no row can influence the column
// widths.
constexpr const char* kHeader = "NAME  JOB_ID  FRAMEWORK  STATUS  IDLE_TASK  CREATED_AT\n";
// The prompt ends without a newline, so when standard input runs out it is the last thing in the
// output.
constexpr const char* kPrompt = "\nEnter command (p/n/q): ";
constexpr const char* kDashes = "-----------------------------------\n";

// A sandbox whose profile points at the fake server, with a default pool and queue.
class JobCommands : public testsupport::PlatformSandboxTest {
 protected:
  // Tests that need a profile without this pool and queue write their own over it before running
  // the binary.
  void SetUp() override { PointAtFake(testsupport::kPoolAndQueue); }
  // One page of `total` jobs, `count` of them on this page, named after the page number.
  static std::string Page(int64_t total, int count, const std::string& tag) {
    // Page(250, 2, "1") yields the names job-1-0 and job-1-1 with the ids id0 and id1. The count
    // may disagree with the total on purpose: a page can claim 250 jobs and carry two, or none.
    std::string jobs;
    for (int i = 0; i < count; ++i) {
      // The comma goes before every job but the first, which keeps the array valid JSON for a
      // count of 0 or 1 too.
      if (i > 0) jobs += ",";
      jobs += R"({"name":"job-)" + tag + "-" + std::to_string(i) + R"(","jobId":"id)" +
              std::to_string(i) +
              R"(","jobFramework":"PyTorchJob","status":"Running","idleTask":false,)"
              R"("createdAt":"2026-12-01T10:00:00Z"})";
    }
    return R"({"requestId":"r1","result":{"total":)" + std::to_string(total) + R"(,"jobs":[)" +
           jobs + "]}}";
  }
};

TEST_F(JobCommands, ListOfNoJobsEndsAtEndOfInput) {
  server_.SetDefault(FakeResponse::Json(200, Page(0, 0, "")));
  // No input is given, so the pager meets end of input at its first prompt and must leave with
  // status 0, as it does after "q".
  auto r = sb_.Run({"job", "list"});
  EXPECT_EQ(r.status, 0) << r.out;
  // A total of 0 makes 0 pages, yet the page shown is still 1. With nothing before or after it,
  // the navigation offers only "q".
  EXPECT_EQ(r.out, std::string("Page 1 of 0 (Total items: 0)\n\n") + kHeader +
                       "\nNavigation:\nq - Quit\n" + kPrompt);
  // This has to be an ASSERT: the checks below read the last request, which must exist.
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs");
  // The whole map is compared, so an additional parameter fails the test as surely as a missing
  // one. The queue from the profile is sent under two names, queue and queueID.
  const std::map<std::string, std::string> want = {{"resourcePoolId", "vokt-serverless"},
                                                   {"queue", "q1"},
                                                   {"queueID", "q1"},
                                                   {"pageNo", "1"},
                                                   {"pageSize", "100"},
                                                   {"order", "desc"},
                                                   {"orderBy", "createdAt"}};
  EXPECT_EQ(req.QueryParams(), want);
  ExpectSigned(req);
}

TEST_F(JobCommands, PagerMovesFetchesAgainAndMarksLowerCaseAnswers) {
  // 250 jobs in pages of 100; every turn fetches the page named by pageNo.
  server_.SetHandler([&](const RecordedRequest& req) {
    const std::string page = req.QueryParams()["pageNo"];
    // Only the total steers the pager: 250 jobs at the default size of 100 make 3 pages, although
    // pages 1 and 2 carry just two jobs here.
    return FakeResponse::Json(200, Page(250, page == "3" ? 50 : 2, page));
  });
  // Traced from page 1: "n" goes to 2, "N" to 3, "n" stays on 3, "x" is invalid but fetches 3
  // again, "P" goes back to 2 and "q" ends without a fetch. That gives the pages 1, 2, 3, 3, 3, 2.
  auto r = sb_.Run({"job", "list", "-p", "pool9", "-q", "qq"}, "n\nN\nn\nx\nP\nq\n");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> pages;
  for (const auto& req : server_.Requests()) pages.push_back(req.QueryParams()["pageNo"]);
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3", "3", "3", "2"}));
  // The flags -p and -q win over the pool and queue of the profile.
  EXPECT_EQ(server_.Requests()[0].QueryParams()["resourcePoolId"], "pool9");
  EXPECT_EQ(server_.Requests()[0].QueryParams()["queueID"], "qq");

  // "n" prints the dashes, "N" moves without them, "n" on the last page shows it again.
  auto count = [&](const std::string& needle) {
    size_t n = 0;
    // The search resumes one character after each hit. A line of dashes still counts once, because
    // the needle includes the newline that ends it.
    for (size_t at = r.out.find(needle); at != std::string::npos; at = r.out.find(needle, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(kDashes), 2u);
  EXPECT_EQ(count("Invalid command\n"), 1u);
  // Page 3 is printed on arrival by "N", again after the "n" that cannot move on, and again after
  // "x".
  EXPECT_EQ(count("Page 3 of 3 (Total items: 250)\n\n"), 3u);
  // Page 2 offers both directions; the check after this one is for page 3, where the line for the
  // next page is absent.
  EXPECT_NE(r.out.find("\nNavigation:\np - Previous page\nn - Next page\nq - Quit\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nNavigation:\np - Previous page\nq - Quit\n"), std::string::npos);
}

TEST_F(JobCommands, PageSizeBelowOneIsRefusedBeforeAnyRequest) {
  // The value "-5" must be read as the argument of --size and not as another flag, or the message
  // would differ.
  for (const char* size : {"0", "-5"}) {
    auto r = sb_.Run({"job", "list", "--size", size});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, std::string("pageSize must be greater than 0, current value: ") + size + "\n");
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(JobCommands, PagerCountsExactlyAtTheLimitsOfItsNumbers) {
  // The page count and the next-page test mean what they say on whole numbers: no wrap-around
  // near the largest and smallest 64-bit values.
  struct Case {
    std::vector<std::string> flags;
    int64_t total;
    std::string pageLine;
    std::string navigation;
    std::vector<std::string> pagesAsked;  // after the answers "n" and "q"
  };
  const std::string max = "9223372036854775807";
  const std::string min = "-9223372036854775808";
  // First case: 9223372036854775807 / 100 leaves a remainder of 7, so the count rounds up to
  // 92233720368547759; adding 99 before dividing would overflow. Second: "n" on the largest page
  // must stay there, since adding 1 would wrap. Third: total and size are equal, giving exactly
  // one page. Fourth: the smallest page is below 0 pages, so "n" is offered and adds 1, though
  // page times size would not fit in 64 bits.
  const Case cases[] = {
      {{},
       INT64_MAX,
       "Page 1 of 92233720368547759 (Total items: " + max + ")",
       "n - Next page\nq - Quit\n",
       {"1", "2"}},
      {{"--page", max},
       5,
       "Page " + max + " of 1 (Total items: 5)",
       "p - Previous page\nq - Quit\n",
       {max, max}},
      {{"--size", max},
       INT64_MAX,
       "Page 1 of 1 (Total items: " + max + ")",
       "q - Quit\n",
       {"1", "1"}},
      {{"--page", min, "--size", max},
       0,
       "Page " + min + " of 0 (Total items: 0)",
       "n - Next page\nq - Quit\n",
       {min, "-9223372036854775807"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageLine);
    // The page carries no jobs whatever its total, so the header can be compared with its fixed
    // widths.
    server_.SetDefault(FakeResponse::Json(200, Page(c.total, 0, "")));
    // Clearing drops the requests of the previous case but keeps the default answer just set,
    // which the run below depends on.
    server_.Clear();
    std::vector<std::string> args = {"job", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = sb_.Run(args, "n\nq\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Only the first screen is compared here; where "n" led is shown by the pages requested.
    EXPECT_TRUE(r.out.starts_with(c.pageLine + "\n\n" + kHeader + "\nNavigation:\n" + c.navigation +
                                  kPrompt))
        << r.out;
    std::vector<std::string> pages;
    for (const auto& req : server_.Requests()) pages.push_back(req.QueryParams()["pageNo"]);
    EXPECT_EQ(pages, c.pagesAsked);
  }
}

TEST_F(JobCommands, MissingPoolAndQueueMessages) {
  // This replaces the profile from SetUp with one that has credentials but neither pool nor queue.
  sb_.WriteDefaultProfile("cn-bjtest", kTestAccessKey, kTestSecretKey);
  // Both values are missing, and the message is the one for the pool: it is checked before the
  // queue. The next run supplies a pool and so gets as far as the queue message.
  auto r = sb_.Run({"job", "list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "缺少资源池ID参数，托管资源池使用 \"vokt job list -p 资源池ID -q 队列ID\" "
            ",自运维资源池使用 \"vokt job list -p 资源池ID -q 队列名\"\n");
  r = sb_.Run({"job", "stop", "j1", "-p", "p1"});
  EXPECT_EQ(r.out,
            "缺少队列ID参数，托管资源池须使用 \"vokt job list -p vokt-serverless -q 队列ID\"\n");
  // The pool and queue are missing here as well, so this message shows that the job ID is checked
  // first.
  r = sb_.Run({"job", "get"});
  EXPECT_EQ(r.out, "job ID is required\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// The values cover the shapes that print differently: a name of multi-byte characters, an empty
// time, a nested password and two null lists.
constexpr const char* kDetail = R"({"requestId":"r2","result":{
  "jobId":"job-7","name":"训练任务","resourcePoolId":"vokt-serverless","queue":"q1",
  "status":"Running","priority":"high","replicas":3,"idleTask":true,
  "createdAt":"2026-12-01T10:00:00Z","runningAt":"2026-12-01T10:01:00Z","scheduledAt":"",
  "advancedSettings":{"redisPassword":"hunter2"},
  "podList":null,"portConfigs":null}})";

TEST_F(JobCommands, GetPrintsYamlWithMaskedPasswordAndConsoleLink) {
  server_.SetDefault(FakeResponse::Json(200, kDetail));
  // The second positional argument must leave no trace: the path checked below ends in job-7.
  auto r = sb_.Run({"job", "get", "job-7", "ignored", "--pods"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The password is searched for in the entire output, so it may not slip out in any other place
  // than its own field either.
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.starts_with("openapigetjobresponseresult:\n    jobid: job-7\n")) << r.out;
  // The key stays and only its value is masked. The step from eight blanks back to four shows that
  // the password is nested one level deeper than idletask.
  EXPECT_NE(r.out.find("        redispassword: \"******\"\n    idletask: true\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\npodlist: null\nportconfigs: null\n"), std::string::npos) << r.out;
  // The link is built on the host and port of the fake, and nothing may follow it.
  const std::string link = "\n\nJob Details URL: http://" + server_.HostPort() +
                           "/vokt/#/job/detail/job-7?poolId=vokt-serverless\n";
  EXPECT_TRUE(r.out.ends_with(link)) << r.out;
  auto req = server_.LastRequest();
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/job-7");
  // Unlike the list, this request names the queue only as queueID.
  EXPECT_EQ(req.QueryParams(), (std::map<std::string, std::string>{
                                   {"resourcePoolId", "vokt-serverless"}, {"queueID", "q1"}}));
  ExpectSigned(req);
}

TEST_F(JobCommands, GetStatusTableCountsBytesAndPadsCharacters) {
  server_.SetDefault(FakeResponse::Json(200, kDetail));
  // The empty scheduledAt still takes its column: 2 blanks, the 11 of its heading and 2 more make
  // the 15 between the two times in the row.
  auto r = sb_.Run({"job", "get", "job-7", "-s"});
  ASSERT_EQ(r.status, 0) << r.out;
  // "训练任务" is 12 bytes but 4 characters: it is padded with 8 blanks to the 12-byte width.
  EXPECT_EQ(r.out,
            "name          priority  idleTask  pool/queue          replicas  status   runningAt"
            "             scheduledAt  createdAt\n"
            "训练任务          high      true      vokt-serverless/q1  3         Running  "
            "2026-12-01T10:01:00Z               2026-12-01T10:00:00Z\n");
}

TEST_F(JobCommands, StopAndDeleteReportTheResolvedPool) {
  server_.SetDefault(FakeResponse::Json(200, R"({"requestId":"r3","result":{}})"));
  auto r = sb_.Run({"job", "stop", "job-7"});
  EXPECT_EQ(r.out, "job job-7 has been stopped successfully\n");
  // The request is kept now because the delete below becomes the last one.
  auto stop = server_.LastRequest();
  // The pool given is vokt-abc, but the message must name vokt-serverless, the pool it resolves
  // to.
  r = sb_.Run({"job", "delete", "job-7", "-p", "vokt-abc"});
  EXPECT_EQ(r.out, "Job job-7 in vokt-serverless was deleted\n");
  auto del = server_.LastRequest();
  EXPECT_EQ(del.method, "DELETE");
  EXPECT_EQ(del.rawPath, "/api/v1/aijobs/job-7");
  // The path of a stop is only required to contain the job's path, while that of a delete must
  // equal it.
  EXPECT_NE(stop.rawPath.find("/api/v1/aijobs/job-7"), std::string::npos);
  ExpectSigned(stop);
  ExpectSigned(del);
}

TEST_F(JobCommands, ServiceErrorsAndRetriesAsTheUserSeesThem) {
  server_.SetDefault(FakeResponse::Json(
      404, R"({"requestId":"rq-9","code":"JobNotFound","message":"no such job"})"));
  auto r = sb_.Run({"job", "get", "nope"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "failed to get job details: [Code: JobNotFound; Message: no such job; RequestId: "
            "rq-9]\n");
  // A 404 is final: one request and no retry, unlike the 503 below.
  EXPECT_EQ(server_.RequestCount(), 1u);

  // A 503 is retried three times with the same request id before the error is shown.
  server_.Clear();
  server_.SetDefault(FakeResponse::Json(503, R"({"code":"Busy","message":"later"})"));
  r = sb_.Run({"job", "stop", "job-7"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("failed to stop job: [Code: Busy; Message: later;")) << r.out;
  auto reqs = server_.Requests();
  // The first try plus three retries make 4. The ASSERT also guards the use of reqs[0] in the
  // loop.
  ASSERT_EQ(reqs.size(), 4u);
  for (const auto& q : reqs)
    EXPECT_EQ(q.Header("x-qiz-request-id"), reqs[0].Header("x-qiz-request-id"));

  // A path that would escape the job's resource is refused before sending.
  server_.Clear();
  // Joined to the jobs path, this ID would give /api/v1/aijobs/../pools, which resolves to
  // /api/v1/pools.
  r = sb_.Run({"job", "delete", "../pools"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(r.out.starts_with("failed to delete job: ")) << r.out;
}

// An interrupt ends a command waiting for the platform at once, with no retry.
TEST_F(JobCommands, InterruptEndsAWaitingRequest) {
  FakeResponse slow = FakeResponse::Json(200, R"({"requestId":"r1","result":{}})");
  // The delay is long enough that the interrupt, and not the answer, is what ends the run.
  slow.delay = std::chrono::seconds(120);
  server_.SetDefault(slow);
  RunResult r = testsupport::RunAndInterrupt(sb_, {"job", "get", "job-1"}, server_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("context canceled"), std::string::npos) << r.out;
  // Exactly one request shows both that the command had reached the platform and that the
  // cancelled call was not tried again.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(JobCommands, NoEndpointFailsToBuildTheClient) {
  // The new profile sets no endpoint, and its region yields none. It also lacks a pool and queue,
  // so the run passes them as flags to get beyond those checks to the building of the client.
  sb_.WriteFile(sb_.home() / ".vokt" / "config",
                "region: mars\ncredentials:\n    accesskey: A\n    secretkey: S\n");
  auto r = sb_.Run({"job", "list", "-p", "p", "-q", "q"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "failed to create client: endpoint can not be empty\n");
}

}  // namespace
