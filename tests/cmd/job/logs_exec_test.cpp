// job logs (once and followed) and the checks of job exec, run in-process against a recording
// platform fake.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.hpp"
#include "cmd/job/job.hpp"
#include "cmd/job/logs.hpp"
#include "common/settings.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace vokt::cmd::job {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

// Builds a log answer by pasting the lines between quotes without escaping, so they must hold no
// quotes or backslashes. The answer carries a next marker, which the follow loop is expected not
// to send back.
std::string LogsBody(const std::vector<std::string>& lines) {
  std::string logs;
  for (const auto& l : lines) logs += (logs.empty() ? "\"" : ",\"") + l + "\"";
  return R"({"requestId":"r1","result":{"jobId":"j1","podName":"worker-0","logs":[)" + logs +
         R"(],"nextMarker":"m2"}})";
}

// Runs the commands against a local HTTP server. Run goes through the command line, while Follow
// calls runLogs directly, because it has to shorten the waits.
class JobLogs : public ::testing::Test {
 protected:
  struct Outcome {
    util::Status status;
    std::string out, err;
  };
  // Runs one line of the job group; pool and queue are always given, so no profile is read.
  Outcome Run(std::vector<std::string> args, util::Context ctx = util::Context()) {
    // The flags go right behind the subcommand, so {"logs", "j1"} becomes logs -p pool1 -q q1 j1.
    // At the end they would fall behind the "--" of an exec line and no longer be read as flags.
    // The arguments must hold at least the subcommand.
    args.insert(args.begin() + 1, {"-p", "pool1", "-q", "q1"});
    return WithContext(
        [&](Context& context, cli::Io& io) { return jobCmd(context)->Execute(args, io, ctx); });
  }
  // Follows the logs of pod worker-0 of job j1 with the options the lines above would give, and
  // waits of a millisecond.
  Outcome Follow(LogsOptions o, const util::Context& ctx) {
    o.args.insert(o.args.begin(), "j1");
    o.podname = "worker-0";
    o.follow = true;
    o.pool = "pool1";
    o.queue = "q1";
    o.timing = {1ms, 1ms};
    return WithContext([&](Context& context, cli::Io& io) { return runLogs(context, o, io, ctx); });
  }
  // Builds fresh streams and a context that points at the fake server, passes them to the
  // callable, and copies the output before the streams go out of scope. The input is empty.
  template <class F>
  Outcome WithContext(F run) {
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io(in, out, err);
    Context context(io, common::DefaultSettings(),
                    {.AccessKeyID = testsupport::kTestAccessKey,
                     .SecretAccessKey = testsupport::kTestSecretKey,
                     .Endpoint = server_.HostPort()});
    auto st = run(context, io);
    return {st, out.str(), err.str()};
  }

  FakeServer server_;
};

TEST_F(JobLogs, OneShotQueryAndOutput) {
  server_.SetDefault(FakeResponse::Json(200, LogsBody({"line one", "line two"})));
  // Nearly every option gets a value of its own, so a value sent under the wrong parameter would
  // show. The surplus argument "extra" is ignored.
  auto r = Run({"logs",        "j1", "extra", "--podname",  "worker-0", "-n",
                "kube-system", "-m", "10",    "-k",         "2",        "--marker",
                "mk",          "-c", "main",  "--filepath", "/f",       "--log-source",
                "node",        "-e", "99"});
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.out, "jobId: j1\npodName: worker-0\nlogs:\n- line one\n- line two\n");
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/j1/pods/worker-0/logs");
  // No --start-time: no start is sent.
  const std::map<std::string, std::string> want = {{"resourcePoolId", "pool1"},
                                                   {"endTime", "99"},
                                                   {"maxLines", "10"},
                                                   {"namespace", "kube-system"},
                                                   {"chunck", "2"},
                                                   {"container", "main"},
                                                   {"marker", "mk"},
                                                   {"filePath", "/f"},
                                                   {"logSource", "node"},
                                                   {"queueID", "q1"}};
  // The whole map is compared, so a parameter that should not be sent fails the test as well.
  EXPECT_EQ(req.QueryParams(), want);
}

TEST_F(JobLogs, FailuresBeforeAndOfTheQuery) {
  // The server would refuse any request, but the first three runs must fail before sending one.
  // The request count of zero below proves it.
  server_.SetDefault(FakeResponse::Json(403, R"({"code":"Forbidden","message":"no"})"));
  auto r = Run({"logs", "--podname", "p"});
  EXPECT_EQ(r.status.error().message(), "job ID is required");
  r = Run({"logs", "j1"});
  EXPECT_EQ(r.status.error().message(), "--podname is required");
  // The job ID becomes part of the URL path, and one with a slash is refused before a request is
  // made.
  r = Run({"logs", "j/1", "--podname", "p"});
  EXPECT_FALSE(r.status);
  EXPECT_EQ(server_.RequestCount(), 0u);

  r = Run({"logs", "j1", "--podname", "p"});
  ASSERT_FALSE(r.status);
  // rfind with position 0 tests only the start of the text, so this checks the prefix.
  EXPECT_EQ(r.status.error().message().rfind("failed to get pod logs: ", 0), 0u)
      << r.status.error().message();
  // The empty namespace is sent as "default".
  EXPECT_EQ(server_.LastRequest().QueryParams()["namespace"], "default");
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> got;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) got.push_back(line);
  return got;
}

// Whole seconds, the unit of the window starts. Tests read it before and after a run to bracket
// the moment the command read its own clock.
int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The verbose form of the request the follow loop sends, with its window start.
std::string Asked(const std::string& start) {
  // The fixed values are those Follow sets, plus the end time 777 of the test. Options that were
  // not given print as nothing after their colon.
  return "请求参数: &{JobID:j1 ResourcePoolID:pool1 PodName:worker-0 Namespace:default StartTime:" +
         start +
         " EndTime:777 MaxLines: Container: Chunk: Marker: FilePath: LogSource: QueueID:q1}\n";
}

std::string Answered(const std::string& logs) {
  // The lines appear inside the brackets separated by a blank, so the caller passes "a b" for two
  // lines.
  return "返回结果: &{RequestID:r1 Result:{JobID:j1 PodName:worker-0 Logs:[" + logs +
         "] NextMarker:m2}}\n";
}

TEST_F(JobLogs, FollowMovesTheWindowKeepsItAfterAFailureAndEndsOnInterrupt) {
  auto ctx = util::Context().WithCancel();
  // The loop sends one poll after the other, so this counter numbers them: success, failure,
  // success, and a last success during which the context is cancelled.
  int n = 0;
  server_.SetHandler([&](const RecordedRequest&) {
    switch (++n) {
      case 1: return FakeResponse::Json(200, LogsBody({"a", "b"}));
      case 2: return FakeResponse::Json(403, R"({"code":"Forbidden","message":"later"})");
      case 3: return FakeResponse::Json(200, LogsBody({"c"}));
      default:
        // The interrupt arrives while this poll is in flight: its lines still print, then the
        // loop ends at its next check.
        ctx.Cancel();
        return FakeResponse::Json(200, LogsBody({"d"}));
    }
  });
  const int64_t before = UnixSeconds();
  LogsOptions o;
  o.endTime = "777";
  auto r = Follow(o, ctx);
  const int64_t after = UnixSeconds();
  ASSERT_TRUE(r.status) << r.status.error().message();
  const auto reqs = server_.Requests();
  // Has to stop the test on a mismatch, as the code below indexes four starts.
  ASSERT_EQ(reqs.size(), 4u);

  std::vector<std::string> starts;
  for (const auto& q : reqs) {
    auto params = q.QueryParams();
    EXPECT_EQ(params["endTime"], "777");
    EXPECT_EQ(params["namespace"], "default");
    starts.push_back(params["startTime"]);
  }
  // The first window starts at the default start, 300 seconds before the run; a success moves
  // it to a later moment; a failure repeats it.
  EXPECT_GE(std::stoll(starts[0]), before - 300);
  // The run read its clock between the two readings. With 1000 before and 1001 after, the first
  // start must lie from 700 to 701.
  EXPECT_LE(std::stoll(starts[0]), after - 300);
  // After a success the window moves up to the current time, which is at least the 300 seconds of
  // the default start later.
  EXPECT_GE(std::stoll(starts[1]), std::stoll(starts[0]) + 300);
  EXPECT_EQ(starts[2], starts[1]);
  // Equality is allowed: with waits of a millisecond both polls can fall into the same second.
  EXPECT_GE(std::stoll(starts[3]), std::stoll(starts[2]));

  // The whole output: the default start and each success's window line have two blanks before
  // the number; nothing follows the last window line.
  EXPECT_EQ(r.out, "dangqianshijian shi  " + starts[0] + "\n" +         //
                       Asked(starts[0]) + Answered("a b") + "a\nb\n" +  //
                       "xiayixie shijian:  " + starts[0] + "\n" +       //
                       Asked(starts[1]) + "返回结果: <nil>\n" +         //
                       Asked(starts[2]) + Answered("c") + "c\n" +       //
                       "xiayixie shijian:  " + starts[2] + "\n" +       //
                       Asked(starts[3]) + Answered("d") + "d\n" +       //
                       "xiayixie shijian:  " + starts[3] + "\n");
  // The text of the retry message is fixed and says 2 seconds, although the test waits only a
  // millisecond.
  EXPECT_EQ(r.err.rfind("日志获取失败，2秒后重试... (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("later"), std::string::npos) << r.err;
}

TEST_F(JobLogs, FollowStartsAtTheGivenStart) {
  auto ctx = util::Context().WithCancel();
  server_.SetHandler([&](const RecordedRequest&) {
    // Cancelling during the first poll ends the loop after exactly one request.
    ctx.Cancel();
    return FakeResponse::Json(200, LogsBody({}));
  });
  const int64_t before = UnixSeconds();
  LogsOptions o;
  o.startTime = "1648771200";
  auto r = Follow(o, ctx);
  const int64_t after = UnixSeconds();
  ASSERT_TRUE(r.status);
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.LastRequest().QueryParams()["startTime"], "1648771200");
  // The first line still shows the default start; the window line the start that was used.
  const auto lines = Lines(r.out);
  // The four lines are the default start, the request, the answer and the window line; an empty
  // log adds none.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const std::string head = "dangqianshijian shi  ";
  ASSERT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
  const std::string shown = lines[0].substr(head.size());
  ASSERT_FALSE(shown.empty());
  // std::stoll accepts a sign, leading blanks and trailing text, so the digits are checked before
  // the number is read.
  EXPECT_EQ(shown.find_first_not_of("0123456789"), std::string::npos) << lines[0];
  EXPECT_GE(std::stoll(shown), before - 300);
  EXPECT_LE(std::stoll(shown), after - 300);
  EXPECT_EQ(lines[3], "xiayixie shijian:  1648771200");
}

TEST_F(JobLogs, ExecChecksBeforeTheTerminal) {
  // The answer to the terminal request is an error, so the run ends before a terminal is opened.
  server_.SetDefault(FakeResponse::Json(404, R"({"code":"NotFound","message":"no pod"})"));
  auto r = Run({"exec", "j1"});
  EXPECT_EQ(r.status.error().message(), "需要指定任务ID和Pod名称");
  EXPECT_EQ(server_.RequestCount(), 0u);

  // What follows "--" belongs to the remote command, so -l is not read as a flag of exec. The
  // query compared below carries neither word.
  r = Run({"exec", "j1", "pod-0", "-n", "ns1", "--", "bash", "-l"});
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().message().rfind("获取WebSocket URL失败: ", 0), 0u)
      << r.status.error().message();
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/j1/pods/pod-0/webterminal");
  const std::map<std::string, std::string> want = {
      {"resourcePoolId", "pool1"}, {"podName", "pod-0"}, {"nameSpace", "ns1"}, {"queueID", "q1"}};
  EXPECT_EQ(req.QueryParams(), want);

  // Without --namespace none is sent.
  r = Run({"exec", "j1", "pod-0", "-c", "other", "-i=false", "-t=false"});
  // Only the request matters here; the container, input and terminal flags just have to be
  // accepted for it to be sent.
  EXPECT_EQ(server_.LastRequest().QueryParams().count("nameSpace"), 0u);
}

}  // namespace
}  // namespace vokt::cmd::job
