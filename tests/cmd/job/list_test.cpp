// job list, run in-process against a platform fake: the table shows what each job holds, and an
// answer the job records would refuse is refused alike, whichever field is at fault, shown in the
// table or not.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/context.hpp"
#include "cmd/fake_platform.hpp"
#include "cmd/job/job.hpp"
#include "codec/json.hpp"
#include "common/settings.hpp"
#include "services/vokt/api/v1/job.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace vokt::cmd::job {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

namespace v1 = services::vokt::api::v1;

// A page whose jobs carry every kind of field the platform sends, most of them not shown.
std::string Page(const std::string& secondJob) {
  return R"({"requestId":"r1","result":{"total":3,"orderBy":"createdAt","order":"desc","jobs":[)"
         R"({"jobId":"job-1","name":"训练-one","jobFramework":"PyTorchJob","status":"Running",)"
         R"("idleTask":true,"createdAt":"2026-12-01T10:00:00Z","replicas":2,"privileged":null,)"
         R"("labels":[{"key":"team","value":"vision"}],"envs":[],"queueingSequence":7,)"
         R"("datasources":[{"type":"pfs","name":"d","mountPath":"/mnt"}],"unknown":{"a":[1]},)"
         R"("advancedSettings":{"enableSchedulerTopology":true},"customFaultTolerancePattern":[]},)" +
         secondJob +
         R"(,{"JOBID":"job-3","Name":"three\u0021","STATUS":"Failed","idleTask":false}]}})";
}

class JobList : public ::testing::Test {
 protected:
  struct Outcome {
    util::Status status;
    std::string out;
  };
  Outcome Run(const std::string& answers = "q\n") {
    std::istringstream in(answers);
    std::ostringstream out, err;
    cli::Io io(in, out, err);
    Context ctx(io, common::DefaultSettings(),
                {.AccessKeyID = testsupport::kTestAccessKey,
                 .SecretAccessKey = testsupport::kTestSecretKey,
                 .Endpoint = server_.HostPort()});
    auto st = jobCmd(ctx)->Execute({"list", "-p", "pool1", "-q", "q1", "--size", "3"}, io,
                                   util::Context());
    return {st, out.str()};
  }

  FakeServer server_;
};

TEST_F(JobList, ShowsWhatEachJobHolds) {
  server_.SetDefault(FakeResponse::Json(
      200, Page(R"({"jobId":"job-2","name":"two","jobFramework":"MPIJob","status":"Pending",)"
                R"("createdAt":"2026-12-02T11:00:00Z","resources":null})")));
  auto r = Run();
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.out,
            "Page 1 of 1 (Total items: 3)\n\n"
            // Widths in bytes (the first name's 10), padding in characters (its 6).
            "NAME        JOB_ID  FRAMEWORK   STATUS   IDLE_TASK  CREATED_AT\n"
            "训练-one      job-1   PyTorchJob  Running  true       2026-12-01T10:00:00Z\n"
            "two         job-2   MPIJob      Pending  false      2026-12-02T11:00:00Z\n"
            "three!      job-3               Failed   false      \n"
            "\nNavigation:\nq - Quit\n\nEnter command (p/n/q): ");
}

TEST_F(JobList, RefusesWhatTheJobRecordsRefuse) {
  const std::string faults[] = {
      R"({"jobId":"job-2","replicas":"two"})",      R"({"jobId":"job-2","replicas":4294967296})",
      R"({"jobId":"job-2","labels":[{"key":1}]})",  R"({"jobId":"job-2","datasources":{"a":1}})",
      R"({"jobId":"job-2","advancedSettings":[]})", R"({"jobId":"job-2","queueingSequence":1.5})",
      R"({"jobId":"job-2","privileged":"yes"})",    R"({"jobId":"job-2","name":7})",
      R"({"jobId":"job-2","idleTask":"no"})",
  };
  for (const std::string& fault : faults) {
    const std::string body = Page(fault);
    v1::OpenAPIJobListResponse full;
    auto want = codec::json::Decode(body, full);
    ASSERT_FALSE(want) << fault;
    server_.SetDefault(FakeResponse::Json(200, body));
    auto r = Run();
    ASSERT_FALSE(r.status) << fault;
    EXPECT_EQ(r.status.error().message(), "failed to list jobs: " + want.error().message())
        << fault;
  }
}

// Each turn shows its own answer: what an answer leaves out (the total, the jobs) is not taken
// from the turn before.
TEST_F(JobList, EachTurnShowsOnlyItsOwnAnswer) {
  server_.Enqueue(FakeResponse::Json(200, Page(R"({"jobId":"job-2","name":"two"})")));
  server_.Enqueue(FakeResponse::Json(200, R"({"requestId":"r2","result":{"order":"desc"}})"));
  auto r = Run("N\nq\n");  // the one page again
  ASSERT_TRUE(r.status) << r.status.error().message();
  ASSERT_EQ(server_.RequestCount(), 2u);
  const std::string second =
      "Enter command (p/n/q): Page 1 of 0 (Total items: 0)\n\n"
      "NAME  JOB_ID  FRAMEWORK  STATUS  IDLE_TASK  CREATED_AT\n"
      "\nNavigation:\nq - Quit\n\nEnter command (p/n/q): ";
  EXPECT_TRUE(r.out.ends_with(second)) << r.out;
  EXPECT_NE(r.out.find("two "), std::string::npos) << r.out;
}

// A facade that hands the page over as records (a fake of the platform, say) gives the list the
// fields it shows as they are, whatever else the jobs hold: nothing of a page is written out to
// be read again.
TEST(JobListOfRecords, ShowsTheFieldsOfEachJob) {
  auto fake = std::make_shared<testsupport::RecordingPlatform>();
  fake->On<v1::OpenAPIJobListResponse, v1::OpenAPIJobListRequest>(
      "ListJobs", [](const v1::OpenAPIJobListRequest&) {
        v1::OpenAPIJobListResponse r;
        r.Result.Total = 7;
        v1::OpenAPIGetJobResponseResult a;
        a.JobID = "job-1";
        a.Name = "one";
        a.JobFramework = "PyTorchJob";
        a.Status = "Running";
        a.CreatedAt = "2026-12-01T10:00:00Z";
        a.IdleTask = true;
        // A quantity no JSON text can hold, in a field the list does not show.
        a.Resources = std::vector<v1::OpenAPIResource>{{.Name = "gpu", .Quantity = NAN}};
        v1::OpenAPIGetJobResponseResult b;
        b.JobID = "job-2";
        b.Name = "two";
        r.Result.Jobs = {a, b};
        return util::Result<v1::OpenAPIJobListResponse>(r);
      });
  std::istringstream in("q\n");
  std::ostringstream out, err;
  cli::Io io(in, out, err);
  Context ctx(io, common::DefaultSettings());
  ctx.builders.platform = [&](const PlatformKeys&, const services::vokt::Endpoints&) {
    return util::Result<std::shared_ptr<services::vokt::Interface>>(fake);
  };
  auto st = jobCmd(ctx)->Execute({"list", "-p", "pool1", "-q", "q1", "--size", "5"}, io);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(out.str(),
            "Page 1 of 2 (Total items: 7)\n\n"
            "NAME  JOB_ID  FRAMEWORK   STATUS   IDLE_TASK  CREATED_AT\n"
            "one   job-1   PyTorchJob  Running  true       2026-12-01T10:00:00Z\n"
            "two   job-2                        false      \n"
            "\nNavigation:\nn - Next page\nq - Quit\n\nEnter command (p/n/q): ");
}

}  // namespace
}  // namespace vokt::cmd::job
