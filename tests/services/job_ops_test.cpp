// The job operations of the REST family against the recording fake server: what each call puts
// on the wire (method, path, query, body, signature), the argument checks that stop a call
// before any traffic, and how answers and failures come back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/resource/job.hpp"
#include "support/signed_client.hpp"

namespace services::vokt::resource {
namespace {

namespace v1 = services::vokt::api::v1;
using namespace testsupport::signed_client;

// Fills the name, which CreateJob insists on, and a job spec. The queue is a parameter because its
// value decides what a special pool gets in the query. kCreateBody spells out the bytes for "q1",
// so a field changed here has to change there as well.
v1::OpenAPIJobCreateRequest CreateRequest(std::string queue) {
  v1::OpenAPIJobCreateRequest job;
  job.Name = "train";
  job.Queue = std::move(queue);
  job.JobFramework = "PyTorchJob";
  v1::OpenAPIAIJobSpec spec;
  spec.Command = "python a.py && echo done";
  spec.Image = "img:1";
  spec.Replicas = 1;
  spec.HostNetwork = false;
  job.JobSpec = spec;
  return job;
}

// The body CreateJob must send for CreateRequest("q1"): keys in field order, the job spec's too.
constexpr const char* kCreateBody =
    R"({"name":"train","queue":"q1","jobFramework":"PyTorchJob","jobSpec":{"command":)"
    R"("python a.py \u0026\u0026 echo done","image":"img:1","imageConfig":{"username":"",)"
    R"("password":""},"replicas":1,"resources":null,"envs":null,"enableRDMA":false,)"
    R"("hostNetwork":false},"faultTolerance":false,"labels":null,"datasources":null,)"
    R"("codeSource":{"filePath":"","mountPath":"","id":"","kvqObjectName":"",)"
    R"("kvqTemporaryToken":"","kvqEndpoint":"","kvqBucket":""},"alertConfig":null,)"
    R"("enableHvnq":false,"logCollectionFilePatterns":null,"requiredNodeAffinity":null,)"
    R"("preferredNodeAffinity":null,"runningTimeoutStopTimeUnit":"","retentionPeriod":"",)"
    R"("idleTask":false})";

using JobOperations = OneClientTest<Client, &NewClient>;

// One call and the single request it must cause. The call is a function of the client, so a table
// can be built first and run later; the options a call points to live inside its lambda and last
// until the call has returned. An empty body means that none may be sent.
struct WireCase {
  const char* name;
  std::function<util::Status(const Client&)> call;
  std::string method;
  std::string path;  // as it arrives, percent-encoded
  Query query;
  std::string body;
};

// Runs one case and compares the request the server recorded: method, path, query, body and
// headers, then the signature. A fatal check ends just this function, so a loop over a table goes
// on with the next case.
void ExpectWire(FakeServer& server, const Client& cli, const WireCase& tc) {
  SCOPED_TRACE(tc.name);
  // The server is shared by the cases of a table; without this the count below would include the
  // requests of earlier cases.
  server.Clear();
  auto st = tc.call(cli);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_EQ(server.RequestCount(), 1u);
  const auto req = server.LastRequest();
  EXPECT_EQ(req.method, tc.method);
  EXPECT_EQ(req.rawPath, tc.path);
  EXPECT_EQ(req.QueryParams(), tc.query);
  EXPECT_EQ(req.body, tc.body);
  if (!tc.body.empty()) {
    EXPECT_EQ(req.Header("content-type"), "application/json;charset=utf-8");
  }
  EXPECT_FALSE(req.HasHeader("version"));
  // A POST without a body gets "Content-Length: 0" from the transport, after signing.
  SignatureChecker::Options options;
  // The exception is granted for a missing body alone; with a body, an unsigned content-length is
  // not excused.
  if (tc.body.empty()) options.mayArriveUnsigned = {"content-length"};
  EXPECT_TRUE(SignatureChecker::ForKey(kAk, kSk, options).Verify(req));
}

TEST_F(JobOperations, CreateUpdateAndTheJobItself) {
  // The rows differ mainly in how pool and queue turn into query keys. The two special pools are
  // vokt-serverless and vokt-wexna. StatusOf brings the calls' different result types down to one
  // Status, so they fit the same table.
  const WireCase cases[] = {
      {"create in an ordinary pool: the body's queue only",
       [](const Client& c) {
         // "q1" travels in the body and the query names the pool alone: for an ordinary pool
         // CreateJob does not add queueID.
         auto job = CreateRequest("q1");
         v1::CreateAIJobOptions opts{.ResourcePoolID = "cce-p1"};
         return StatusOf(CreateJob(c, &job, &opts));
       },
       "POST",
       "/api/v1/aijobs",
       {{"resourcePoolId", "cce-p1"}},
       kCreateBody},
      {"create in the serverless pool with a user name",
       [](const Client& c) {
         auto job = CreateRequest("q1");
         // The queueID in the expected query comes from the job: "q1" is copied from its Queue
         // field and stays in the body as well. The user name becomes a query key and leaves the
         // body unchanged.
         v1::CreateAIJobOptions opts{.ResourcePoolID = "vokt-serverless", .Username = "alice"};
         return StatusOf(CreateJob(c, &job, &opts));
       },
       "POST",
       "/api/v1/aijobs",
       {{"resourcePoolId", "vokt-serverless"}, {"queueID", "q1"}, {"username", "alice"}},
       kCreateBody},
      {"create in the dedicated pool without a queue: the platform decides",
       [](const Client& c) {
         // Creating with an empty queue in a special pool is allowed, whereas get, delete, update
         // and stop are refused there. No queueID goes out, and the expected body is kCreateBody
         // with the four characters "q1", quotes included, replaced by an empty string "".
         auto job = CreateRequest("");
         v1::CreateAIJobOptions opts{.ResourcePoolID = "vokt-wexna"};
         return StatusOf(CreateJob(c, &job, &opts));
       },
       "POST",
       "/api/v1/aijobs",
       {{"resourcePoolId", "vokt-wexna"}},
       std::string(kCreateBody).replace(std::string(kCreateBody).find("\"q1\""), 4, "\"\"")},
      {"create: a pool that only starts like a special one is ordinary",
       [](const Client& c) {
         auto job = CreateRequest("q1");
         // One character more than vokt-serverless: a comparison by prefix would add queueID here
         // and fail the query check.
         v1::CreateAIJobOptions opts{.ResourcePoolID = "vokt-serverless2"};
         return StatusOf(CreateJob(c, &job, &opts));
       },
       "POST",
       "/api/v1/aijobs",
       {{"resourcePoolId", "vokt-serverless2"}},
       kCreateBody},
      {"get with a queue: queueID for any pool",
       [](const Client& c) {
         // A queue that is given is sent for an ordinary pool too; it is merely not demanded
         // there.
         v1::GetAIJobOptions o{.JobID = "job-1", .ResourcePoolID = "cce-p1", .QueueID = "q1"};
         return StatusOf(GetJob(c, &o));
       },
       "GET",
       "/api/v1/aijobs/job-1",
       {{"resourcePoolId", "cce-p1"}, {"queueID", "q1"}},
       ""},
      {"get: a special pool id in capitals is ordinary, no queue needed",
       [](const Client& c) {
         // Two rules in one row: the space in the id is accepted and escaped as %20 in the path,
         // and VOKT-WEXNA is not matched with the lower-case id, so the missing queue is no error.
         v1::GetAIJobOptions o{.JobID = "job 1", .ResourcePoolID = "VOKT-WEXNA"};
         return StatusOf(GetJob(c, &o));
       },
       "GET",
       "/api/v1/aijobs/job%201",
       {{"resourcePoolId", "VOKT-WEXNA"}},
       ""},
      {"get in the dedicated pool with its queue",
       [](const Client& c) {
         v1::GetAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-wexna", .QueueID = "q"};
         return StatusOf(GetJob(c, &o));
       },
       "GET",
       "/api/v1/aijobs/j",
       {{"resourcePoolId", "vokt-wexna"}, {"queueID", "q"}},
       ""},
      {"delete",
       [](const Client& c) {
         v1::DeleteAIJobOptions o{.JobID = "job-1", .ResourcePoolID = "cce-p1"};
         return StatusOf(DeleteJob(c, &o));
       },
       "DELETE",
       "/api/v1/aijobs/job-1",
       {{"resourcePoolId", "cce-p1"}},
       ""},
      {"update: the priority as body",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job{.Priority = "high"};
         v1::UpdateAIJobOptions o{.JobID = "job-1", .ResourcePoolID = "cce-p1", .QueueID = "q"};
         return StatusOf(UpdateJob(c, &job, &o));
       },
       "PUT",
       "/api/v1/aijobs/job-1",
       {{"resourcePoolId", "cce-p1"}, {"queueID", "q"}},
       R"({"priority":"high"})"},
      {"stop",
       [](const Client& c) {
         // A POST without a body, the kind of request for which ExpectWire has to excuse the
         // transport's content-length.
         v1::StopAIJobOptions o{
             .JobID = "job-1", .ResourcePoolID = "vokt-serverless", .QueueID = "q"};
         return StatusOf(StopJob(c, &o));
       },
       "POST",
       "/api/v1/aijobs/job-1/stop",
       {{"resourcePoolId", "vokt-serverless"}, {"queueID", "q"}},
       ""},
      {"list: page 0 sent as 0, one queue under both keys",
       [](const Client& c) {
         // Neither number is checked or replaced by a default: 0 and -5 go out as given. The
         // single Queue field fills both queue and queueID, even in an ordinary pool.
         v1::OpenAPIJobListRequest r{.ResourcePoolID = "cce-p1",
                                     .Queue = "q1",
                                     .OrderBy = "createdAt",
                                     .Order = "desc",
                                     .PageNo = 0,
                                     .PageSize = -5};
         return StatusOf(ListJobs(c, &r));
       },
       "GET",
       "/api/v1/aijobs",
       {{"resourcePoolId", "cce-p1"},
        {"pageNo", "0"},
        {"pageSize", "-5"},
        {"queue", "q1"},
        {"queueID", "q1"},
        {"orderBy", "createdAt"},
        {"order", "desc"}},
       ""},
      {"list in an ordinary pool without a queue: neither queue key",
       [](const Client& c) {
         // 4294967296 is 2^32; kept in 32 bits it would arrive as 0. With Queue, OrderBy and Order
         // empty, their keys are left out rather than sent empty.
         v1::OpenAPIJobListRequest r{
             .ResourcePoolID = "cce-p1", .PageNo = 3, .PageSize = 4294967296};
         return StatusOf(ListJobs(c, &r));
       },
       "GET",
       "/api/v1/aijobs",
       {{"resourcePoolId", "cce-p1"}, {"pageNo", "3"}, {"pageSize", "4294967296"}},
       ""},
      {"upload credentials: the file paths stay local",
       [](const Client& c) {
         // The file path must not show up in the request, which carries the pool and the queue
         // alone.
         v1::FileUploadRequest r{
             .FilePaths = {"/tmp/code.zip"}, .ResourcePoolID = "p", .QueueID = "q"};
         return StatusOf(FileUpload(c, &r));
       },
       "GET",
       "/api/v1/aijobs/cluster/ai/uploadCode",
       {{"resourcePoolId", "p"}, {"queueID", "q"}},
       ""},
      {"upload credentials without pool and queue",
       [](const Client& c) {
         // Unlike the job calls, this one has no required field, and empty ones drop out of the
         // query, which leaves no parameters.
         v1::FileUploadRequest r;
         return StatusOf(FileUpload(c, &r));
       },
       "GET",
       "/api/v1/aijobs/cluster/ai/uploadCode",
       {},
       ""},
  };
  for (const auto& tc : cases) ExpectWire(server_, *cli_, tc);
}

TEST_F(JobOperations, WhatHangsOffAJob) {
  const WireCase cases[] = {
      {"nodes, namespace as nameSpace",
       [](const Client& c) {
         v1::GetJobNodesListOptions o{.JobID = "j", .ResourcePoolID = "p", .Namespace = "ns"};
         return StatusOf(GetJobNodesList(c, &o));
       },
       "GET",
       "/api/v1/aijobs/j/nodes",
       {{"resourcePoolId", "p"}, {"nameSpace", "ns"}},
       ""},
      {"nodes without namespace",
       [](const Client& c) {
         v1::GetJobNodesListOptions o{.JobID = "j", .ResourcePoolID = "p"};
         return StatusOf(GetJobNodesList(c, &o));
       },
       "GET",
       "/api/v1/aijobs/j/nodes",
       {{"resourcePoolId", "p"}},
       ""},
      {"job events, every key",
       [](const Client& c) {
         // Designated initialisers must follow the order in which the members are declared, and
         // that order differs between the request types: here Namespace comes before JobID, in the
         // pod events after it. Copying a row to another type means reordering it.
         v1::GetJobEventsRequest r{.Namespace = "ns",
                                   .JobFramework = "PyTorchJob",
                                   .StartTime = "1714550000",
                                   .EndTime = "1714553600",
                                   .JobID = "j",
                                   .ResourcePoolID = "p"};
         return StatusOf(GetTaskEvent(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/events",
       {{"resourcePoolId", "p"},
        {"startTime", "1714550000"},
        {"endTime", "1714553600"},
        {"jobFramework", "PyTorchJob"},
        {"nameSpace", "ns"}},
       ""},
      {"pod events, only what is required",
       [](const Client& c) {
         // The job framework counts as required for pod events, so it is set even in this shortest
         // form and appears in the query; start, end and namespace are dropped when empty.
         v1::GetPodEventsRequest r{
             .JobID = "j", .JobFramework = "RayJob", .ResourcePoolID = "p", .PodName = "j-head-0"};
         return StatusOf(GetPodEvents(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/pods/j-head-0/events",
       {{"resourcePoolId", "p"}, {"jobFramework", "RayJob"}},
       ""},
      {"pod events, every key",
       [](const Client& c) {
         v1::GetPodEventsRequest r{.JobID = "j",
                                   .Namespace = "ns",
                                   .JobFramework = "RayJob",
                                   .StartTime = "1",
                                   .EndTime = "2",
                                   .ResourcePoolID = "p",
                                   .PodName = "pod"};
         return StatusOf(GetPodEvents(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/pods/pod/events",
       {{"resourcePoolId", "p"},
        {"nameSpace", "ns"},
        {"startTime", "1"},
        {"endTime", "2"},
        {"jobFramework", "RayJob"}},
       ""},
      {"pod logs, only what is required: just the pool",
       [](const Client& c) {
         // Logs demand no framework. The job and the pod are spent on the path, so the pool is the
         // one parameter left.
         v1::GetPodLogsRequest r{.JobID = "j", .ResourcePoolID = "p", .PodName = "pod"};
         return StatusOf(GetPodLogs(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/pods/pod/logs",
       {{"resourcePoolId", "p"}},
       ""},
      {"pod logs, every key: namespace, chunck, queueID",
       [](const Client& c) {
         // Two keys need care: Chunk goes out as "chunck", and Namespace as "namespace", not as
         // the nameSpace of the other calls in this table. Tidying either spelling would change
         // the request on the wire.
         v1::GetPodLogsRequest r{.JobID = "j",
                                 .ResourcePoolID = "p",
                                 .PodName = "pod",
                                 .Namespace = "ns",
                                 .StartTime = "10",
                                 .EndTime = "20",
                                 .MaxLines = "500",
                                 .Container = "main",
                                 .Chunk = "0",
                                 .Marker = "m 1",
                                 .FilePath = "/var/log/x.log",
                                 .LogSource = "node",
                                 .QueueID = "q"};
         return StatusOf(GetPodLogs(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/pods/pod/logs",
       {{"resourcePoolId", "p"},
        {"startTime", "10"},
        {"endTime", "20"},
        {"maxLines", "500"},
        {"namespace", "ns"},
        {"chunck", "0"},
        {"container", "main"},
        {"marker", "m 1"},
        {"filePath", "/var/log/x.log"},
        {"logSource", "node"},
        {"queueID", "q"}},
       ""},
      {"metrics, every key",
       [](const Client& c) {
         v1::GetTaskMetricsRequest r{.StartTime = "1",
                                     .ResourcePoolID = "p",
                                     .EndTime = "2",
                                     .TimeStep = "60s",
                                     .MetricType = "gpu_util",
                                     .JobID = "j",
                                     .Namespace = "ns",
                                     .RateInterval = "5m"};
         return StatusOf(GetTaskMetrics(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/metrics",
       {{"resourcePoolId", "p"},
        {"startTime", "1"},
        {"endTime", "2"},
        {"timeStep", "60s"},
        {"nameSpace", "ns"},
        {"rateInterval", "5m"},
        {"metricType", "gpu_util"}},
       ""},
      {"metrics, only what is required",
       [](const Client& c) {
         // Job and pool suffice: a missing metric type is neither refused nor replaced by a
         // default.
         v1::GetTaskMetricsRequest r{.ResourcePoolID = "p", .JobID = "j"};
         return StatusOf(GetTaskMetrics(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/metrics",
       {{"resourcePoolId", "p"}},
       ""},
      {"web terminal: the pod in the path and again as podName",
       [](const Client& c) {
         // The pod name is sent twice, as a path segment and as podName, both from the one PodName
         // field. In a special pool the call also needs the queue that is set here.
         v1::GetWebShellURLRequest r{.JobID = "j",
                                     .ResourcePoolID = "vokt-serverless",
                                     .PodName = "j-master-0",
                                     .Namespace = "ns",
                                     .PingTimeoutSecond = "30",
                                     .HandshakeTimeoutSecond = "10",
                                     .QueueID = "q"};
         return StatusOf(GetWebSSHUrl(c, &r));
       },
       "GET",
       "/api/v1/aijobs/j/pods/j-master-0/webterminal",
       {{"resourcePoolId", "vokt-serverless"},
        {"podName", "j-master-0"},
        {"nameSpace", "ns"},
        {"pingTimeoutSecond", "30"},
        {"handshakeTimeoutSecond", "10"},
        {"queueID", "q"}},
       ""},
  };
  for (const auto& tc : cases) ExpectWire(server_, *cli_, tc);
}

// Follows the argument's name and its quoted value in the refusal of a path argument. The text is
// compared whole, so it has to match the returned message to the character.
constexpr const char* kUnsafeTail =
    " is not a valid path segment: it must not contain \"/\", \"\\\", \"?\", \"#\", \"%\" or "
    "control characters, nor be \".\" or \"..\"";
constexpr const char* kSpecial = "wexna cluster or serverless cluster must be set queueID";

// Fixes the order of the argument checks as well as their messages: where several things are
// missing, the message names the one looked at first. The order is not the same for all calls.
// GetJob asks for the pool before the job id, StopJob and GetJobNodesList for the job id first.
TEST_F(JobOperations, RefusalsSendNothing) {
  struct Case {
    const char* name;
    std::function<util::Status(const Client&)> call;
    std::string message;
  };
  // Builds the full expected text. The second argument is the value as the message prints it,
  // quotes and escapes included, not as the caller passed it: the id .. gives jobID ".." is not a
  // valid path segment, and so on.
  const auto unsafe = [](const char* arg, const char* quoted) {
    return std::string(arg) + " " + quoted + kUnsafeTail;
  };
  const Case cases[] = {
      // create
      {"create: no options, no job",
       [](const Client& c) { return StatusOf(CreateJob(c, nullptr, nullptr)); },
       "CreateAIJobOptions is nil"},
      {"create: no job",
       [](const Client& c) {
         v1::CreateAIJobOptions o{.ResourcePoolID = "p"};
         return StatusOf(CreateJob(c, nullptr, &o));
       },
       "job is empty"},
      {"create: no pool, no name",
       [](const Client& c) {
         v1::OpenAPIJobCreateRequest job;
         v1::CreateAIJobOptions o;
         return StatusOf(CreateJob(c, &job, &o));
       },
       "resourcePoolId is empty"},
      {"create: no name",
       [](const Client& c) {
         v1::OpenAPIJobCreateRequest job;
         v1::CreateAIJobOptions o{.ResourcePoolID = "p"};
         return StatusOf(CreateJob(c, &job, &o));
       },
       "job name is empty"},
      // get
      {"get: no options", [](const Client& c) { return StatusOf(GetJob(c, nullptr)); },
       "GetAIJobOptions is nil"},
      {"get: neither pool nor job: the pool first",
       [](const Client& c) {
         v1::GetAIJobOptions o;
         return StatusOf(GetJob(c, &o));
       },
       "resourcePoolId is empty"},
      {"get: no job",
       [](const Client& c) {
         v1::GetAIJobOptions o{.ResourcePoolID = "p"};
         return StatusOf(GetJob(c, &o));
       },
       "jobID is empty"},
      {"get: dedicated pool without a queue",
       [](const Client& c) {
         v1::GetAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-wexna"};
         return StatusOf(GetJob(c, &o));
       },
       kSpecial},
      {"get: job id with a slash",
       [](const Client& c) {
         // Put into the path as it stands, this id would add segments with ".." steps after
         // /api/v1/aijobs/ and name another resource. A slash is therefore refused and not
         // escaped, unlike the space in "job 1" above.
         v1::GetAIJobOptions o{.JobID = "j/../../resourcepools", .ResourcePoolID = "p"};
         return StatusOf(GetJob(c, &o));
       },
       unsafe("jobID", R"("j/../../resourcepools")")},
      {"get: job id ..",
       [](const Client& c) {
         // ".." has none of the forbidden characters; it is refused as a whole segment, because
         // normalising the path would step up a level.
         v1::GetAIJobOptions o{.JobID = "..", .ResourcePoolID = "p"};
         return StatusOf(GetJob(c, &o));
       },
       unsafe("jobID", R"("..")")},
      // delete
      {"delete: no options", [](const Client& c) { return StatusOf(DeleteJob(c, nullptr)); },
       "DeleteAIJobOptions is nil"},
      {"delete: no pool",
       [](const Client& c) {
         v1::DeleteAIJobOptions o{.JobID = "j"};
         return StatusOf(DeleteJob(c, &o));
       },
       "resourcePoolId is empty"},
      {"delete: no job",
       [](const Client& c) {
         v1::DeleteAIJobOptions o{.ResourcePoolID = "p"};
         return StatusOf(DeleteJob(c, &o));
       },
       "jobID is empty"},
      {"delete: serverless pool without a queue",
       [](const Client& c) {
         v1::DeleteAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-serverless"};
         return StatusOf(DeleteJob(c, &o));
       },
       kSpecial},
      {"delete: job id with a query",
       [](const Client& c) {
         // A question mark would end the path and start the query, so the rest of the id would be
         // read as a parameter.
         v1::DeleteAIJobOptions o{.JobID = "j?force=1", .ResourcePoolID = "p"};
         return StatusOf(DeleteJob(c, &o));
       },
       unsafe("jobID", R"("j?force=1")")},
      // update
      {"update: no options",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job{.Priority = "high"};
         return StatusOf(UpdateJob(c, &job, nullptr));
       },
       "UpdateJob is nil"},
      {"update: no job",
       [](const Client& c) {
         v1::UpdateAIJobOptions o{.JobID = "j", .ResourcePoolID = "p"};
         return StatusOf(UpdateJob(c, nullptr, &o));
       },
       "job is empty"},
      {"update: no pool",
       [](const Client& c) {
         // The update's checks run pool, job id, priority, then the queue of a special pool. This
         // row lacks the first three, and the ones after it fill in one more at a time.
         v1::OpenAPIJobUpdateRequest job;
         v1::UpdateAIJobOptions o;
         return StatusOf(UpdateJob(c, &job, &o));
       },
       "resourcePoolId is empty"},
      {"update: no job id",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job;
         v1::UpdateAIJobOptions o{.ResourcePoolID = "p"};
         return StatusOf(UpdateJob(c, &job, &o));
       },
       "jobID is empty"},
      {"update: no priority, before the special pool",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job;
         v1::UpdateAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-wexna"};
         return StatusOf(UpdateJob(c, &job, &o));
       },
       "job priority is empty"},
      {"update: special pool without a queue",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job{.Priority = "low"};
         v1::UpdateAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-wexna"};
         return StatusOf(UpdateJob(c, &job, &o));
       },
       kSpecial},
      {"update: job id with a hash",
       [](const Client& c) {
         v1::OpenAPIJobUpdateRequest job{.Priority = "low"};
         v1::UpdateAIJobOptions o{.JobID = "j#x", .ResourcePoolID = "p"};
         return StatusOf(UpdateJob(c, &job, &o));
       },
       unsafe("jobID", R"("j#x")")},
      // stop
      {"stop: no options", [](const Client& c) { return StatusOf(StopJob(c, nullptr)); },
       "StopAIJobOptions is nil"},
      {"stop: neither pool nor job: the job first",
       [](const Client& c) {
         v1::StopAIJobOptions o;
         return StatusOf(StopJob(c, &o));
       },
       "jobID is empty"},
      {"stop: no pool",
       [](const Client& c) {
         v1::StopAIJobOptions o{.JobID = "j"};
         return StatusOf(StopJob(c, &o));
       },
       "resourcePoolId is empty"},
      {"stop: special pool without a queue",
       [](const Client& c) {
         v1::StopAIJobOptions o{.JobID = "j", .ResourcePoolID = "vokt-serverless"};
         return StatusOf(StopJob(c, &o));
       },
       kSpecial},
      {"stop: job id with a percent",
       [](const Client& c) {
         // %2F is a slash already escaped. The percent is refused, since j%2Fx could otherwise be
         // read back as j/x once the path is decoded.
         v1::StopAIJobOptions o{.JobID = "j%2Fx", .ResourcePoolID = "p"};
         return StatusOf(StopJob(c, &o));
       },
       unsafe("jobID", R"("j%2Fx")")},
      // nodes
      {"nodes: no options", [](const Client& c) { return StatusOf(GetJobNodesList(c, nullptr)); },
       "GetJobNodesListOptions is nil"},
      {"nodes: no job, no pool",
       [](const Client& c) {
         v1::GetJobNodesListOptions o;
         return StatusOf(GetJobNodesList(c, &o));
       },
       "jobID is empty"},
      {"nodes: no pool",
       [](const Client& c) {
         v1::GetJobNodesListOptions o{.JobID = "j"};
         return StatusOf(GetJobNodesList(c, &o));
       },
       "resourcePoolId is empty"},
      // events
      {"events: no request", [](const Client& c) { return StatusOf(GetTaskEvent(c, nullptr)); },
       "GetJobEventsRequest is nil"},
      {"events: no job",
       [](const Client& c) {
         // This row and the next two fill in one more field at a time, which shows the order of
         // the checks: job id, pool, framework.
         v1::GetJobEventsRequest r;
         return StatusOf(GetTaskEvent(c, &r));
       },
       "jobID is empty"},
      {"events: no pool",
       [](const Client& c) {
         v1::GetJobEventsRequest r{.JobID = "j"};
         return StatusOf(GetTaskEvent(c, &r));
       },
       "resourcePoolId is empty"},
      {"events: no framework",
       [](const Client& c) {
         v1::GetJobEventsRequest r{.JobID = "j", .ResourcePoolID = "p"};
         return StatusOf(GetTaskEvent(c, &r));
       },
       "jobFramework is empty"},
      {"events: job id with a control character",
       [](const Client& c) {
         // \x7f is DEL, a control character outside the range below 0x20. The message shows it
         // escaped, as the four characters \x7f, which is why the expected text is a raw string.
         v1::GetJobEventsRequest r{.JobFramework = "f", .JobID = "j\x7f", .ResourcePoolID = "p"};
         return StatusOf(GetTaskEvent(c, &r));
       },
       unsafe("jobID", R"("j\x7f")")},
      // pod events
      {"pod events: no request", [](const Client& c) { return StatusOf(GetPodEvents(c, nullptr)); },
       "GetPodEventsRequest is nil"},
      {"pod events: no framework, no pod: the framework first",
       [](const Client& c) {
         v1::GetPodEventsRequest r{.JobID = "j", .ResourcePoolID = "p"};
         return StatusOf(GetPodEvents(c, &r));
       },
       "jobFramework is empty"},
      {"pod events: no pod",
       [](const Client& c) {
         v1::GetPodEventsRequest r{.JobID = "j", .JobFramework = "f", .ResourcePoolID = "p"};
         return StatusOf(GetPodEvents(c, &r));
       },
       "podName is empty"},
      {"pod events: pod name with a backslash",
       [](const Client& c) {
         // The raw string holds three characters: a, one backslash and b. In the message the
         // backslash is doubled by the quoting. The pod name is a path segment too and is held to
         // the same rule as the job id.
         v1::GetPodEventsRequest r{
             .JobID = "j", .JobFramework = "f", .ResourcePoolID = "p", .PodName = R"(a\b)"};
         return StatusOf(GetPodEvents(c, &r));
       },
       unsafe("podName", R"("a\\b")")},
      // logs
      {"logs: no request", [](const Client& c) { return StatusOf(GetPodLogs(c, nullptr)); },
       "GetPodLogsRequest is nil"},
      {"logs: nothing given",
       [](const Client& c) {
         // With nothing set the job id is named; the next two rows lack one field each and cover
         // the pool and the pod.
         v1::GetPodLogsRequest r;
         return StatusOf(GetPodLogs(c, &r));
       },
       "jobID is empty"},
      {"logs: no pool",
       [](const Client& c) {
         v1::GetPodLogsRequest r{.JobID = "j", .PodName = "pod"};
         return StatusOf(GetPodLogs(c, &r));
       },
       "resourcePoolId is empty"},
      {"logs: no pod",
       [](const Client& c) {
         v1::GetPodLogsRequest r{.JobID = "j", .ResourcePoolID = "p"};
         return StatusOf(GetPodLogs(c, &r));
       },
       "podName is empty"},
      {"logs: pod name .",
       [](const Client& c) {
         // A segment of "." would vanish when the path is normalised, leaving /pods/logs.
         v1::GetPodLogsRequest r{.JobID = "j", .ResourcePoolID = "p", .PodName = "."};
         return StatusOf(GetPodLogs(c, &r));
       },
       unsafe("podName", R"(".")")},
      // metrics
      {"metrics: no request", [](const Client& c) { return StatusOf(GetTaskMetrics(c, nullptr)); },
       "GetTaskMetricsRequest is nil"},
      {"metrics: no job",
       [](const Client& c) {
         v1::GetTaskMetricsRequest r{.ResourcePoolID = "p"};
         return StatusOf(GetTaskMetrics(c, &r));
       },
       "jobID is empty"},
      {"metrics: no pool",
       [](const Client& c) {
         v1::GetTaskMetricsRequest r{.JobID = "j"};
         return StatusOf(GetTaskMetrics(c, &r));
       },
       "resourcePoolId is empty"},
      // web terminal
      {"web terminal: no request",
       [](const Client& c) { return StatusOf(GetWebSSHUrl(c, nullptr)); },
       "GetWebShellURLRequest is nil"},
      {"web terminal: no pod, special pool without a queue: the pod first",
       [](const Client& c) {
         v1::GetWebShellURLRequest r{.JobID = "j", .ResourcePoolID = "vokt-wexna"};
         return StatusOf(GetWebSSHUrl(c, &r));
       },
       "podName is empty"},
      {"web terminal: special pool without a queue",
       [](const Client& c) {
         v1::GetWebShellURLRequest r{
             .JobID = "j", .ResourcePoolID = "vokt-wexna", .PodName = "pod"};
         return StatusOf(GetWebSSHUrl(c, &r));
       },
       kSpecial},
      {"web terminal: pod name with a slash",
       [](const Client& c) {
         v1::GetWebShellURLRequest r{.JobID = "j", .ResourcePoolID = "p", .PodName = "a/b"};
         return StatusOf(GetWebSSHUrl(c, &r));
       },
       unsafe("podName", R"("a/b")")},
      // list
      {"list: no request", [](const Client& c) { return StatusOf(ListJobs(c, nullptr)); },
       "OpenAPIJobListRequest is nil"},
      {"list: no pool",
       [](const Client& c) {
         v1::OpenAPIJobListRequest r{.Queue = "q", .PageNo = 1, .PageSize = 10};
         return StatusOf(ListJobs(c, &r));
       },
       "resourcePoolId is empty"},
      {"list: serverless pool without a queue",
       [](const Client& c) {
         v1::OpenAPIJobListRequest r{.ResourcePoolID = "vokt-serverless", .PageNo = 1};
         return StatusOf(ListJobs(c, &r));
       },
       kSpecial},
      // upload
      {"upload: no request", [](const Client& c) { return StatusOf(FileUpload(c, nullptr)); },
       "FileUploadRequest is nil"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto st = tc.call(*cli_);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), tc.message);
    // The count is not cleared between the rows, so the zero here also covers the calls made
    // before this one.
    EXPECT_EQ(server_.RequestCount(), 0u);
  }
}

// A pool is special only under its exact id: one character more, one less, or other capitals
// make an ordinary pool, which goes out without a queue and never gets the job's queue added.
TEST_F(JobOperations, OnlyTheTwoExactPoolIdsAreSpecial) {
  EXPECT_TRUE(IsSpecialPool("vokt-wexna"));
  EXPECT_TRUE(IsSpecialPool("vokt-serverless"));
  // The variants are one character too many, one too few, changed capitals and a space on either
  // side; trimming, ignoring case or matching a prefix would each let one of them pass as special.
  for (const std::string pool : {"vokt-wexna1", "vokt-serverless1", "vokt-wexn", "VOKT-WEXNA",
                                 "vokt-Serverless", " vokt-wexna", "vokt-wexna "}) {
    SCOPED_TRACE(pool);
    EXPECT_FALSE(IsSpecialPool(pool));
    // Expected query for the calls that carry nothing but the pool; list and web terminal add keys
    // of their own and spell theirs out.
    const Query only{{"resourcePoolId", pool}};
    // The lambdas capture the pool by reference, which holds because the table is built and run
    // within the same turn of the loop.
    const WireCase cases[] = {
        {"get",
         [&](const Client& c) {
           // With a special id this get would be refused for want of a queue; here it must go out.
           v1::GetAIJobOptions o{.JobID = "j", .ResourcePoolID = pool};
           return StatusOf(GetJob(c, &o));
         },
         "GET", "/api/v1/aijobs/j", only, ""},
        {"delete",
         [&](const Client& c) {
           v1::DeleteAIJobOptions o{.JobID = "j", .ResourcePoolID = pool};
           return StatusOf(DeleteJob(c, &o));
         },
         "DELETE", "/api/v1/aijobs/j", only, ""},
        {"update",
         [&](const Client& c) {
           v1::OpenAPIJobUpdateRequest u{.Priority = "low"};
           v1::UpdateAIJobOptions o{.JobID = "j", .ResourcePoolID = pool};
           return StatusOf(UpdateJob(c, &u, &o));
         },
         "PUT", "/api/v1/aijobs/j", only, R"({"priority":"low"})"},
        {"stop",
         [&](const Client& c) {
           v1::StopAIJobOptions o{.JobID = "j", .ResourcePoolID = pool};
           return StatusOf(StopJob(c, &o));
         },
         "POST", "/api/v1/aijobs/j/stop", only, ""},
        {"web terminal",
         [&](const Client& c) {
           v1::GetWebShellURLRequest r{.JobID = "j", .ResourcePoolID = pool, .PodName = "p0"};
           return StatusOf(GetWebSSHUrl(c, &r));
         },
         "GET",
         "/api/v1/aijobs/j/pods/p0/webterminal",
         {{"resourcePoolId", pool}, {"podName", "p0"}},
         ""},
        {"list",
         [&](const Client& c) {
           v1::OpenAPIJobListRequest r{.ResourcePoolID = pool, .PageNo = 1, .PageSize = 10};
           return StatusOf(ListJobs(c, &r));
         },
         "GET",
         "/api/v1/aijobs",
         {{"resourcePoolId", pool}, {"pageNo", "1"}, {"pageSize", "10"}},
         ""},
        {"create: the job's queue stays in the body",
         [&](const Client& c) {
           // The job has a queue, and still no queueID may be added: copying it to the query is
           // reserved for the two special ids.
           auto job = CreateRequest("q1");
           v1::CreateAIJobOptions o{.ResourcePoolID = pool};
           return StatusOf(CreateJob(c, &job, &o));
         },
         "POST", "/api/v1/aijobs", only, kCreateBody},
    };
    for (const auto& tc : cases) ExpectWire(server_, *cli_, tc);
  }
}

TEST_F(JobOperations, AnswersAreDecoded) {
  // requestID fills the field that the other answers reach as requestId, since keys match without
  // regard to case. futureKey is unknown and must be skipped together with its nested value.
  server_.Enqueue(FakeResponse::Json(200, R"({
    "requestID": "r-1",
    "result": {"jobId": "job-1", "name": "train", "status": "Running", "replicas": 2,
               "createdAt": "2024-05-01 08:30:00", "futureKey": {"a": 1},
               "podList": {"listMeta": {"totalItems": 1},
                           "pods": [{"podIp": "10.0.0.5", "objectMeta": {"name": "train-0"},
                                     "podStatus": {"PodPhase": "Running"}}]},
               "portConfigs": {"portConfig": [{"containerPort": 9100, "usage": "metrics"}]}}})"));
  v1::GetAIJobOptions get{.JobID = "job-1", .ResourcePoolID = "p"};
  auto job = GetJob(*cli_, &get);
  ASSERT_TRUE(job) << job.error().message();
  EXPECT_EQ(job->RequestId, "r-1");
  // The JSON has one flat result, but the record keeps the job's own fields in this inner part,
  // next to PodList and PortConfigs.
  const auto& j = job->Result.OpenAPIGetJobResponseResult;
  EXPECT_EQ(j.JobID, "job-1");
  EXPECT_EQ(j.Replicas, 2);
  EXPECT_EQ(j.CreatedAt, "2024-05-01 08:30:00");  // not RFC 3339, and none of our business
  ASSERT_TRUE(job->Result.PodList.has_value());
  ASSERT_EQ(job->Result.PodList->Pods.size(), 1u);
  EXPECT_EQ(job->Result.PodList->Pods[0].PodIP, "10.0.0.5");
  EXPECT_EQ(job->Result.PodList->Pods[0].ObjectMeta.Name, "train-0");
  EXPECT_EQ(job->Result.PodList->Pods[0].PodStatus.PodPhase, "Running");
  ASSERT_TRUE(job->Result.PortConfigs.has_value());
  ASSERT_TRUE(job->Result.PortConfigs->PortConfig.has_value());
  EXPECT_EQ(job->Result.PortConfigs->PortConfig->at(0).ContainerPort, 9100);

  // Missing and null results leave the record empty; the request id is still read.
  server_.Enqueue(FakeResponse::Json(200, R"({"requestId":"r-2"})"));
  // Two answers are now queued and handed out in order: the first ListJobs gets the one without a
  // result, the second the one with null. Neither is an error.
  server_.Enqueue(FakeResponse::Json(200, R"({"requestId":"r-3","result":null})"));
  v1::OpenAPIJobListRequest list{.ResourcePoolID = "p", .PageNo = 1, .PageSize = 10};
  auto missing = ListJobs(*cli_, &list);
  ASSERT_TRUE(missing) << missing.error().message();
  EXPECT_EQ(missing->RequestId, "r-2");
  EXPECT_TRUE(missing->Result.Jobs.empty());
  auto null = ListJobs(*cli_, &list);
  ASSERT_TRUE(null) << null.error().message();
  EXPECT_EQ(null->RequestId, "r-3");
  EXPECT_EQ(null->Result.Total, 0);

  server_.Enqueue(
      FakeResponse::Json(200, R"({"requestId":"r-4","result":{"jobId":"j","jobName":"train"}})"));
  auto job1 = CreateRequest("q");
  v1::CreateAIJobOptions opts{.ResourcePoolID = "p"};
  auto created = CreateJob(*cli_, &job1, &opts);
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->Result.JobID, "j");
  EXPECT_EQ(created->Result.JobName, "train");

  // The key in capitals has to reach WebTerminalURL.
  server_.Enqueue(FakeResponse::Json(
      200, R"({"requestId":"r-5","result":{"WEBTERMINALURL":"wss://t.example/ws?token=abc"}})"));
  v1::GetWebShellURLRequest ssh{.JobID = "j", .ResourcePoolID = "p", .PodName = "pod"};
  auto url = GetWebSSHUrl(*cli_, &ssh);
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(url->Result.WebTerminalURL, "wss://t.example/ws?token=abc");

  server_.Enqueue(FakeResponse::Json(
      200, R"({"requestId":"r-6","result":{"jobId":"j","podName":"pod","logs":["l1","l2"],)"
           R"("nextMarker":""}})"));
  v1::GetPodLogsRequest logs{.JobID = "j", .ResourcePoolID = "p", .PodName = "pod"};
  auto lines = GetPodLogs(*cli_, &logs);
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(lines->Result.Logs, (std::vector<std::string>{"l1", "l2"}));
  EXPECT_EQ(lines->Result.NextMarker, "");
}

// A log page is the container's output as the platform passes it on: a line that is not clean
// text costs that line its bad bytes, not the page.
TEST_F(JobOperations, APodLogPageWithBrokenTextKeepsEveryLine) {
  server_.Enqueue(FakeResponse::Json(
      200,
      "{\"requestId\":\"r-7\",\"result\":{\"jobId\":\"j\",\"podName\":\"pod\",\"logs\":["
      "\"epoch 1 loss=0.5\",\"progress \xE2\x96\x88\xE2\x96\x88\xE2\x96"
      " \xFF"
      "done\","
      "\"emoji \\ud83d cut\",\"\\u8bad\\u7ec3 ok\"],\"nextMarker\":\"m-2\"}}"));
  v1::GetPodLogsRequest logs{.JobID = "j", .ResourcePoolID = "p", .PodName = "pod"};
  auto page = GetPodLogs(*cli_, &logs);
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->RequestID, "r-7");
  // Bad input becomes U+FFFD, the bytes EF BF BD: one per stray byte, so the cut character E2 96
  // gives two and FF gives one. The unpaired surrogate gives a single one, and the valid escapes
  // in the last line decode to their characters.
  EXPECT_EQ(page->Result.Logs,
            (std::vector<std::string>{"epoch 1 loss=0.5",
                                      "progress \xE2\x96\x88\xE2\x96\x88\xEF\xBF\xBD\xEF\xBF\xBD "
                                      "\xEF\xBF\xBD"
                                      "done",
                                      "emoji \xEF\xBF\xBD cut", "训练 ok"}));
  EXPECT_EQ(page->Result.NextMarker, "m-2");
}

TEST_F(JobOperations, FailuresComeBack) {
  // A service error, unchanged and typed.
  server_.Enqueue(FakeResponse::Json(
      404, R"({"code":"JobNotFound","message":"no such job","requestId":"r-404"})"));
  v1::StopAIJobOptions stop{.JobID = "j", .ResourcePoolID = "p"};
  auto stopped = StopJob(*cli_, &stop);
  ASSERT_FALSE(stopped);
  // As yields the error in its own type, or null when it is something else, so the pointer is
  // tested before its fields are read.
  const auto* se = stopped.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << stopped.error().message();
  EXPECT_EQ(se->Code, "JobNotFound");
  EXPECT_EQ(se->StatusCode, 404);
  // No text is put around the service error here, unlike the upload below.
  EXPECT_EQ(stopped.error().message(), se->Error());

  // A wrong kind in the answer is the decoder's error.
  server_.Enqueue(FakeResponse::Json(200, R"({"requestId":"r","result":{"replicas":"two"}})"));
  // The answer has status 200, so this failure comes from decoding: replicas is a number and gets
  // the string "two".
  v1::GetAIJobOptions get{.JobID = "j", .ResourcePoolID = "p"};
  auto job = GetJob(*cli_, &get);
  ASSERT_FALSE(job);
  ASSERT_NE(job.error().As<codec::json::DecodeError>(), nullptr) << job.error().message();
  EXPECT_EQ(job.error().As<codec::json::DecodeError>()->kind, codec::json::DecodeError::Kind::Type);

  // An empty successful answer is an end-of-input error.
  server_.Enqueue(FakeResponse::Json(200, ""));
  // An answer without a result is accepted, as the decoding test above shows, but one without a
  // single byte is not a JSON document.
  v1::GetTaskMetricsRequest metrics{.ResourcePoolID = "p", .JobID = "j"};
  auto m = GetTaskMetrics(*cli_, &metrics);
  ASSERT_FALSE(m);
  ASSERT_NE(m.error().As<codec::json::DecodeError>(), nullptr) << m.error().message();
  EXPECT_EQ(m.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::EndOfInput);

  // The upload credentials wrap their failure, keeping the service error as the cause.
  server_.Enqueue(FakeResponse::Json(
      403, R"({"code":"AccessDenied","message":"not allowed","requestId":"r-403"})"));
  v1::FileUploadRequest up{.ResourcePoolID = "p", .QueueID = "q"};
  auto creds = FileUpload(*cli_, &up);
  ASSERT_FALSE(creds);
  // The wrapped error is still found by its type, behind the added text. The message is the prefix
  // "upload file error: " followed by the service error's own text.
  const auto* denied = creds.error().As<qiz::QizServiceError>();
  ASSERT_NE(denied, nullptr) << creds.error().message();
  EXPECT_EQ(denied->StatusCode, 403);
  EXPECT_EQ(creds.error().message(), "upload file error: " + denied->Error());
  ASSERT_NE(creds.error().cause(), nullptr);

  // One request for each of the four calls above; a second try after the 404 or the 403 would
  // raise the count.
  EXPECT_EQ(server_.RequestCount(), 4u);  // nothing of this is retried
}

TEST_F(JobOperations, SetQizClientRedirectsTheNextCall) {
  FakeServer other;
  other.SetDefault(FakeResponse::Json(200, R"({"requestId":"other"})"));
  auto second = NewClient(kAk, kSk, other.Url(), kFixed);
  ASSERT_TRUE(second);
  // The underlying client is exchanged while cli_ stays the same object. DeleteJob is called
  // through it as before, and the request must reach the second server, whose answer carries the
  // id "other".
  cli_->SetQizClient((*second)->GetQizClient());

  v1::DeleteAIJobOptions del{.JobID = "j", .ResourcePoolID = "p"};
  auto out = DeleteJob(*cli_, &del);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->RequestID, "other");
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(other.RequestCount(), 1u);
}

// A list answer of `jobs` jobs "job-0", "job-1", ..., of 100,000 in all.
std::string JobListAnswer(int jobs) {
  // Commas go between the jobs: two jobs give
  // {"jobId":"job-0","name":"n"},{"jobId":"job-1","name":"n"}, and zero jobs an empty list.
  std::string list;
  for (int i = 0; i < jobs; ++i) {
    if (i > 0) list += ",";
    list += R"({"jobId":"job-)" + std::to_string(i) + R"(","name":"n"})";
  }
  // The total stays at 100000 whatever the number of jobs, far above the room the next test
  // allows; room made from the total and not from the page size would fail there.
  return R"({"requestId":"r","result":{"total":100000,"jobs":[)" + list + "]}}";
}

TEST_F(JobOperations, AListAnswerFillsRoomMadeOnceForThePageAskedFor) {
  struct Case {
    int64_t pageSize;
    int jobs;
    size_t atMost;  // room for no more jobs than this
  };
  // The rows are a full page, a page mostly unused, a size beyond the limit of 10000 and a
  // negative size. The lower bound below converts the size to size_t: -5 becomes a huge number, so
  // the minimum is the 2 of atMost, while 4294967296 gives 10000.
  const Case cases[] = {{300, 300, 300}, {1000, 7, 1000}, {4294967296, 3, 10000}, {-5, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageSize);
    server_.Enqueue(FakeResponse::Json(200, JobListAnswer(c.jobs)));
    v1::OpenAPIJobListRequest list{.ResourcePoolID = "p", .PageNo = 1, .PageSize = c.pageSize};
    auto page = ListJobs(*cli_, &list);
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->Result.Jobs.size(), size_t(c.jobs));
    EXPECT_EQ(page->Result.Jobs.back().JobID, "job-" + std::to_string(c.jobs - 1));
    // Reserved for the page, not grown job by job (which leaves room for up to twice as many).
    EXPECT_GE(page->Result.Jobs.capacity(), std::min<size_t>(c.atMost, c.pageSize));
    EXPECT_LE(page->Result.Jobs.capacity(), c.atMost);
  }
}

// A job list reads its page into rows that keep their room from turn to turn: the room is made
// once for the page asked for, however large, as long as it takes no more memory than the
// largest answer read whole; past that the rows grow as they arrive.
TEST_F(JobOperations, AListOfRowsFillsRoomMadeOnceForThePageAskedFor) {
  // 256 << 20 is 268435456 bytes, or 256 MiB, and the division rounds down, so this many rows fit
  // into it. The bound depends on the size of the row type: a larger JobListRow lowers it.
  constexpr size_t kMostRows = (size_t{256} << 20) / sizeof(v1::JobListRow);
  struct Case {
    int64_t pageSize;
    int jobs;
    size_t room;  // at least this much room, and no more than the largest answer's
  };
  // The second row asks for room for 400000 and must stay within kMostRows, which works while a
  // row takes at most 671 bytes: 268435456 / 671 is 400052, but / 672 is 399457. With a larger
  // JobListRow that row could not be satisfied.
  const Case cases[] = {
      {300, 300, 300}, {400000, 7, 400000}, {4294967296, 3, kMostRows}, {-5, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageSize);
    server_.Enqueue(FakeResponse::Json(200, JobListAnswer(c.jobs)));
    v1::OpenAPIJobListRequest list{.ResourcePoolID = "p", .PageNo = 1, .PageSize = c.pageSize};
    // Made anew in each turn, so the room measured below comes from this call and is not left over
    // from a larger page.
    v1::JobListRowsResponse page;
    auto st = ListJobsInto(*cli_, &list, page);
    ASSERT_TRUE(st) << st.error().message();
    ASSERT_EQ(page.Result.Jobs.size(), size_t(c.jobs));
    EXPECT_EQ(page.Result.Jobs.back().JobID, "job-" + std::to_string(c.jobs - 1));
    EXPECT_GE(page.Result.Jobs.capacity(), c.room);
    EXPECT_LE(page.Result.Jobs.capacity(), kMostRows);
  }
}

// What a list answer holds is bounded by its length (codec::Budget): a large page of jobs as the
// platform writes them reads whole, into the full records and into the rows, while a page of
// null jobs, each a whole record made from five bytes, is refused once it would hold more.
TEST_F(JobOperations, AListAnswerHoldsNoMoreThanItsLengthMay) {
  std::string jobs;
  constexpr int kJobs = 20000;  // about 6 MB
  for (int i = 0; i < kJobs; ++i) {
    // snprintf returns the length the full text would have, even when it is cut off. The append
    // below takes that many bytes, so a job must stay under 512; these are around 300.
    char job[512];
    // The multiplication wraps modulo 2^32 and the factor is odd, so the ids differ: 0 gives
    // 00000000 and 1 gives 9e3779b1. The first argument puts a comma before all jobs but the
    // first, and replicas runs from 1 to 4.
    const int n =
        std::snprintf(job, sizeof job,
                      R"(%s{"jobId":"pytorchjob-%08x-%05d","name":"train-resnet50-lr0.01-run%05d",)"
                      R"("resourcePoolId":"vokt-serverless","queue":"q1","status":"Running",)"
                      R"("jobFramework":"PyTorchJob","priority":"normal","replicas":%d,)"
                      R"("createdAt":"2026-12-01T10:00:00Z","idleTask":false,"enableRDMA":true,)"
                      R"("labels":[{"key":"team","value":"vision"}]})",
                      i == 0 ? "" : ",", static_cast<unsigned>(i) * 2654435761u, i, i, 1 + i % 4);
    jobs.append(job, static_cast<size_t>(n));
  }
  const std::string full = R"({"requestId":"r","result":{"total":20000,"jobs":[)" + jobs + "]}}";
  // The first null is in the literal and the loop adds 399999 more, so the count matches the
  // total. At five bytes each with the comma, the document is about 2 MB, smaller than the page of
  // full jobs above.
  std::string nulls = R"({"requestId":"r","result":{"total":400000,"jobs":[null)";
  for (int i = 1; i < 400000; ++i) nulls += ",null";
  nulls += "]}}";
  // A page size of 10 stands against 20000 and 400000 jobs: what was asked for does not limit what
  // is read, and the bound tested comes from the answer's length.
  v1::OpenAPIJobListRequest list{.ResourcePoolID = "p", .PageNo = 1, .PageSize = 10};

  server_.Enqueue(FakeResponse::Json(200, full));
  auto page = ListJobs(*cli_, &list);
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->Result.Jobs.size(), size_t(kJobs));
  server_.Enqueue(FakeResponse::Json(200, full));
  v1::JobListRowsResponse rows;
  auto st = ListJobsInto(*cli_, &list, rows);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(rows.Result.Jobs.size(), size_t(kJobs));

  // The budget is rounded up to whole MiB: adding 2^20 - 1 before the shift makes one byte over 3
  // MiB print as 4.
  const std::string refusal =
      "json: document too large: its records would take more than " +
      std::to_string((codec::Budget::Of(nulls.size()) + (1 << 20) - 1) >> 20) + " MiB";
  server_.Enqueue(FakeResponse::Json(200, nulls));
  page = ListJobs(*cli_, &list);
  // A read that succeeds shows up as "read" against the expected text, and error() is not called
  // on a good result.
  EXPECT_EQ(page ? "read" : page.error().message(), refusal);
  server_.Enqueue(FakeResponse::Json(200, nulls));
  st = ListJobsInto(*cli_, &list, rows);
  EXPECT_EQ(st ? "read" : st.error().message(), refusal);
  // Whatever the refused read leaves in the caller's record must still be within the budget.
  EXPECT_LE(rows.Result.Jobs.size() * sizeof(v1::JobListRow), codec::Budget::Of(nulls.size()));
}

}  // namespace
}  // namespace services::vokt::resource
