// The two platform facades: how they are built, and that every slot forwards to its family
// operation - the exact request it sends, and the record or error it hands back unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "action_test_support.hpp"
#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/dataset/client.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/interface.hpp"
#include "services/vokt/resource/client.hpp"
#include "services/vokt/resource/job.hpp"
#include "services/vokt/resource/node.hpp"
#include "services/vokt/resource/pool.hpp"
#include "services/vokt/resource/queue.hpp"
#include "services/vokt/v2/interface.hpp"
#include "services/vokt/v2/queue/client.hpp"
#include "services/vokt/v2/resourcepool/client.hpp"
#include "support/fake_server.hpp"

namespace services::vokt {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

// Runs one table of bad arguments through both facades. An error raised while a family client is
// being built has to come out of the facade's own NewClient with its text intact, so the messages
// are compared whole and not by substring.
TEST(Facade, ConstructionFailuresComeBackUnchanged) {
  // Both fixed endpoints are filled in, so a failure in the table can only come from the arguments
  // under test. The test calls no operation on what it builds, so the address just has to be
  // present.
  const Endpoints fixed{.Global = "127.0.0.1:1", .Beijing = "127.0.0.1:1"};
  struct Case {
    // Each row needs real strings, empty ones included: the second loop reads the first character
    // of ak, sk and endpoint, so a null pointer would be dereferenced there.
    const char *ak, *sk, *endpoint, *want;
  };
  const Case cases[] = {
      // The resource and inference families alone would build without an endpoint.
      {"AK", "SK", "", "endpoint can not be empty"},
      {"", "SK", "127.0.0.1:2", "accessKeyId should not be empty"},
      {"AK", "", "127.0.0.1:2", "secretKey should not be empty"},
      // The resource family comes first: with nothing given, its key check speaks before the
      // development-instance family's endpoint check.
      {"", "", "", "accessKeyId should not be empty"},
      {"AK", "", "", "secretKey should not be empty"},
  };
  // For this facade every row has to fail, including the first one, where both keys are good and
  // only the endpoint is missing.
  for (const auto& c : cases) {
    auto f = NewClient(c.ak, c.sk, c.endpoint, fixed);
    // The assertion has to stop the test here, because the next line reads the error, which is
    // there only when construction failed.
    ASSERT_FALSE(f) << c.want;
    EXPECT_EQ(f.error().message(), c.want);
  }
  // The version-2 facade needs no endpoint: it sends to the global one.
  EXPECT_TRUE(v2::NewClient("AK", "SK", "", fixed));
  // The same table serves the version-2 facade, with the same messages expected for the key
  // errors. An empty endpoint is no error there, so rows that fail for that reason alone must be
  // left out.
  for (const auto& c : cases) {
    // Skips a row only when the endpoint is empty and both keys are set. That drops {"AK", "SK",
    // ""} and nothing else: {"AK", "", ""} also lacks an endpoint, but its empty secret key still
    // has to be reported.
    if (*c.endpoint == '\0' && *c.ak != '\0' && *c.sk != '\0') continue;
    auto f = v2::NewClient(c.ak, c.sk, c.endpoint, fixed);
    ASSERT_FALSE(f) << c.want;
    EXPECT_EQ(f.error().message(), c.want);
  }
}

// Sends a handful of calls through one facade and looks only at where each arrives: two by their
// own path, three by the action in the query. The complete request of each slot is checked by the
// FacadeSlots tests further down.
TEST(Facade, OperationsReachTheirFamilies) {
  FakeServer server;
  // One canned answer serves all five calls. Its empty result object is enough for each of them to
  // count as a success, which is all this test asks of the reply.
  server.SetDefault(FakeResponse::Json(200, R"({"requestId":"r","result":{}})"));
  // The fake is passed as the endpoint argument while Global points at another port, so a request
  // that turns up at the fake shows that the argument was used and not the global address.
  auto f = NewClient("AK", "SK", server.HostPort(), {.Global = "127.0.0.1:1", .Beijing = ""});
  ASSERT_TRUE(f) << f.error().message();
  // The first star opens the result, the second the pointer inside it. The reference borrows from
  // f, as do the lambdas below that capture it, so f has to live to the end of the test.
  const auto& facade = **f;

  ASSERT_TRUE(facade.ListJobs({.ResourcePoolID = "p", .PageNo = 1, .PageSize = 5}));
  // The raw path stops before the query string, so the pool and paging values given to ListJobs do
  // not show up in this comparison.
  EXPECT_EQ(server.LastRequest().rawPath, "/api/v1/aijobs");
  ASSERT_TRUE(facade.GetResourcePool("p"));
  EXPECT_EQ(server.LastRequest().rawPath, "/api/v1/resourcepools/p");

  // The operations return results of different record types. Reducing each call to a bool lets
  // them share one table.
  struct Action {
    std::function<bool()> call;
    const char* action;
  };
  const Action actions[] = {
      {[&] { return facade.ServiceDetails({.ServiceId = "s"}).has_value(); }, "DescribeService"},
      {[&] { return facade.QueryDevInstanceDetail({.DevInstanceId = "d"}).has_value(); },
       "DescribeDevInstance"},
      {[&] { return facade.DescribeDataset("ds").has_value(); }, "DescribeDataset"},
  };
  for (const auto& a : actions) {
    EXPECT_TRUE(a.call()) << a.action;
    auto req = server.LastRequest();
    EXPECT_EQ(req.rawPath, "/");
    // All three calls go to the same path, so the action parameter is what tells them apart and
    // shows which operation the facade picked.
    EXPECT_EQ(req.QueryParams()["action"], a.action);
    EXPECT_EQ(req.Header("version"), "v2");
  }
}

// The two list operations treat the caller's record differently. Pools are described from a copy,
// so defaults stay out of the caller's view, while queues fill the defaults into the record that
// was passed. Callers can observe this, so changing a parameter from value to reference or back
// breaks one half of this test.
TEST(Facade, VersionTwoPoolsTakeACopyAndQueuesTheCallersRecord) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(200, R"({"requestId":"r","result":{}})"));
  // With an empty endpoint argument the fake can be reached only through Global, which is how this
  // test depends on the version-2 facade falling back to the global address.
  auto f = v2::NewClient("AK", "SK", "", {.Global = server.HostPort(), .Beijing = ""});
  ASSERT_TRUE(f) << f.error().message();

  v2::api::DescribeResourcePoolsRequest pools{.ResourcePoolType = "common"};
  ASSERT_TRUE((*f)->DescribeResourcePools(pools));
  // The page number was never set and is still 0 after the call, although the next check finds 1
  // in the request. The default was therefore applied to something other than this record.
  EXPECT_EQ(pools.PageNumber, 0);
  EXPECT_EQ(server.LastRequest().QueryParams()["pageNumber"], "1");

  v2::api::DescribeResourceQueuesRequest queues{.ResourcePoolID = "p1"};
  ASSERT_TRUE((*f)->DescribeResourceQueues(queues));
  // Both paging fields were left unset and come back as 1 and 10. A caller that reuses the record
  // for a second call will be sending those values explicitly.
  EXPECT_EQ(queues.PageNumber, 1);
  EXPECT_EQ(queues.PageSize, 10);
}

// ---------------------------------------------------------------------------------------------
// Every slot of both facades against the recording fake.

namespace res = services::vokt::resource;
namespace v2api = services::vokt::v2::api;
using Query = std::map<std::string, std::string>;

// What a call came back with: the record as JSON (and whether the answer filled it at all), or
// the error's text and whether it still carries the platform's service error.
struct Outcome {
  // Starts false, so a default-made Outcome reads as a failure until Of has seen a result that
  // holds a value.
  bool ok = false;
  // Kept as text so that calls with quite different record types fit one Slot signature and can be
  // compared with plain string equality.
  std::string record;
  bool filled = false;
  std::string error;
  bool serviceError = false;
};

// Flattens a result of any record type into strings and flags. Nothing in the Outcome refers back
// to the result, so it can be given the temporary that a call returns and still be compared after
// that temporary is gone.
template <class T>
Outcome Of(const util::Result<T>& r) {
  Outcome o;
  if (!r) {
    o.error = r.error().message();
    // As yields null when the error is not of the asked type, so this tells an error that kept its
    // type from one that merely carries the same text. The template keyword is needed because the
    // type of r.error() depends on T.
    o.serviceError = r.error().template As<qiz::QizServiceError>() != nullptr;
    return o;
  }
  o.ok = true;
  o.record = codec::json::Encode(*r).value_or("<not encodable>");
  // Compares against the encoding of a default-made record. An answer from which nothing was
  // decoded would encode just like T{} and leave this false, so T has to be default-constructible.
  o.filled = o.record != codec::json::Encode(T{}).value_or("");
  return o;
}

// The request a slot must send. Action-style requests go to "/" with "version: v2"; REST ones
// to their own path without it.
struct Sent {
  std::string method;
  std::string path;
  Query query;       // exact, "action" included
  std::string body;  // exact bytes; "" for none
};

// The family clients the facades are made of, built on the same keys and endpoint, so that each
// slot can be set beside the operation it forwards to.
struct Families {
  // The mix of shared pointers and plain values follows what each family's NewClient hands back.
  // SetUp fills this struct by position, so the order of the fields matters.
  std::shared_ptr<res::Client> resource;
  inference::v2::Client inference;
  dev::Client development;
  std::shared_ptr<dataset::Client> datasets;
  std::shared_ptr<v2::resourcepool::Client> pools;
  std::shared_ptr<v2::queue::Client> queues;
};

// One row of a facade table: how to make the call by either route, and the single request that
// both routes have to produce.
struct Slot {
  // Appears in the trace of any failure under this slot. Some names add a note after a colon about
  // what the lambda itself checks besides the request.
  const char* name;
  // One call with the slot's arguments: through the facade, or straight to the family.
  std::function<Outcome(bool viaFacade)> call;
  Sent want;
};

// Answers that every result record takes something from; keys a record lacks are skipped.
constexpr const char* kAnswer =
    R"({"requestId":"rid-200","result":{"jobId":"job-r","jobName":"n-r","name":"n-r"},)"
    R"("devInstanceId":"d-r","serviceId":"s-r","id":"id-r","name":"n-r","totalCount":3,"total":2,)"
    R"("resourcePoolId":"p-r","queueId":"q-r","resourcePoolsStatisticWithType":[{"type":"t"}]})";
// The request id doubles as a marker: Run looks for rid-403 in the error text to know that the
// error was built from this body.
constexpr const char* kRefusal =
    R"({"code":"Forbidden","message":"not yours","requestId":"rid-403"})";

// Holds a fake server, both facades and the family clients behind them, all given the same keys
// and endpoint. GoogleTest makes a new fixture for each test, so neither recorded requests nor
// clients carry over from one test to the next. A test builds a table of slots and passes it to
// Run, which does the calling and comparing.
class FacadeSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ep = server.HostPort();
    const Endpoints fixed = action_test::UnusedEndpoints();
    const char* ak = action_test::kAk;
    const char* sk = action_test::kSk;
    auto f = NewClient(ak, sk, ep, fixed);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // facade, facade2 and the family pointers without checking them again.
    ASSERT_TRUE(f) << f.error().message();
    facade = *f;
    // Here the version-2 facade gets an explicit endpoint, unlike the earlier test that left it
    // empty. Its requests are expected at the server behind ep all the same.
    auto f2 = v2::NewClient(ak, sk, ep, fixed);
    ASSERT_TRUE(f2) << f2.error().message();
    facade2 = *f2;
    auto r = res::NewClient(ak, sk, ep, fixed);
    auto i = inference::v2::NewClient(ak, sk, ep, fixed);
    auto d = dev::NewClient(ak, sk, ep, fixed);
    auto ds = dataset::NewClient(ak, sk, ep, fixed);
    auto p = v2::resourcepool::NewClient(ak, sk, ep, fixed);
    auto q = v2::queue::NewClient(ak, sk, ep, fixed);
    // All six results are checked before any is opened, since the next line dereferences every one
    // of them.
    ASSERT_TRUE(r && i && d && ds && p && q);
    // Filled in the declared order of Families. The inference and development clients are held by
    // value and are moved out of their results; the other four are shared pointers.
    fam = {*r, std::move(*i), std::move(*d), *ds, *p, *q};
  }

  // Each slot: one request, exactly as wanted, via the facade and via the family alike; the
  // same record back from both, filled from the answer; after a refusal the same error from
  // both, still the service error.
  void Run(const std::vector<Slot>& slots) {
    // The slots run one after another against the one server. Each clears the recorded requests
    // before it counts, so the order of a table does not matter.
    for (const Slot& slot : slots) {
      SCOPED_TRACE(slot.name);
      // Index 0 is the facade's outcome and index 1 the family's. Both are kept until the inner
      // loop is over, because the records are compared with each other only then.
      Outcome got[2];
      for (const bool viaFacade : {true, false}) {
        SCOPED_TRACE(viaFacade ? "facade" : "family");
        // The earlier requests have to go first, or the count of one below would include the other
        // route's call or the previous slot's refusals.
        server.Clear();
        server.SetDefault(FakeResponse::Json(200, kAnswer));
        got[viaFacade ? 0 : 1] = slot.call(viaFacade);
        // A fatal check leaves Run altogether, so the first slot whose call fails, or which does
        // not send exactly one request, ends its whole table. The softer checks further down let
        // the remaining slots go on.
        ASSERT_TRUE(got[viaFacade ? 0 : 1].ok) << got[viaFacade ? 0 : 1].error;
        // Exactly one request means that the call neither repeats itself nor makes a helper call
        // beside the wanted one.
        ASSERT_EQ(server.RequestCount(), 1u);
        // Both routes are held to the written-out request, not just to each other. A change made
        // in the family would otherwise alter both alike and go unnoticed.
        Check(server.LastRequest(), slot.want);
      }
      // Equality alone would also hold for two blank records, which is why the next check asks
      // that the facade's record took something from the answer. Checking one of the two is enough
      // once they are equal.
      EXPECT_EQ(got[0].record, got[1].record);
      EXPECT_TRUE(got[0].filled) << got[0].record;

      server.Clear();
      server.SetDefault(FakeResponse::Json(403, kRefusal));
      // The two refused calls are made back to back with no clearing in between, so the final
      // count of 2 covers one request for each.
      const Outcome refused = slot.call(true);
      const Outcome direct = slot.call(false);
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.error, direct.error);
      // The id comes from the refusal body, so finding it shows that the error stems from the
      // server's answer and not from a check that failed before sending.
      EXPECT_NE(refused.error.find("rid-403"), std::string::npos) << refused.error;
      // Equal texts would not reveal a facade that rewrapped the error as a plain one. This
      // requires the service error type to survive as well, so callers can still look it up.
      EXPECT_TRUE(refused.serviceError) << refused.error;
      // Two calls, two requests: a refusal with status 403 is not tried again by either route.
      EXPECT_EQ(server.RequestCount(), 2u);
    }
  }

  // Compares one recorded request with the wanted one, part by part. The checks in this body do
  // not stop at the first difference, so a wrong request reports its path, query and body problems
  // together.
  static void Check(const testsupport::RecordedRequest& got, const Sent& want) {
    EXPECT_EQ(got.method, want.method);
    EXPECT_EQ(got.rawPath, want.path);
    // The wanted path decides the style. A slot for "/" must carry the version header, and a slot
    // with a path of its own must not, so a table row needs no separate field for it.
    if (want.path == "/") {
      // The whole list of values is compared, so a version header sent twice fails just like a
      // missing one.
      EXPECT_EQ(got.HeaderValues("version"), std::vector<std::string>{"v2"});
    } else {
      EXPECT_FALSE(got.HasHeader("version"));
    }
    action_test::CheckQuery(got, want.query);
    EXPECT_EQ(got.body, want.body);
    // Uses the same key pair that SetUp gave to the clients. The two places have to stay in step,
    // or every slot fails here.
    action_test::CheckSignature(got, action_test::kAk, action_test::kSk);
  }

  // Declared ahead of the clients. Members are destroyed in reverse order, so the server outlives
  // everything that was built on its address.
  FakeServer server;
  std::shared_ptr<Interface> facade;
  std::shared_ptr<v2::Interface> facade2;
  // Default-made with the fixture and assigned at the end of SetUp, which is why the client types
  // held by value must be default-constructible.
  Families fam;
};

// Produces the wanted body with the project's own encoder. Rows that use it show that the record
// reaches the wire unaltered, but they do not pin the key names; the rows with a literal body,
// such as UpdateJob and ModifyDataset, do that for the fields they set.
template <class T>
std::string Body(const T& record) {
  return codec::json::Encode(record).value_or("<not encodable>");
}

// Covers the slots that forward to the resource family. There the operations are free functions
// that take the client and a pointer to the record, while the facade takes references, so each
// lambda spells out both forms.
TEST_F(FacadeSlots, JobsPoolsNodesAndQueues) {
  const Interface& f = *facade;
  const res::Client& c = *fam.resource;
  v1::OpenAPIJobCreateRequest job;
  job.Name = "train";
  // Nothing else in the CreateJob call holds q-7, so the queueID parameter in the wanted query has
  // to be derived from this field of the body record.
  job.Queue = "q-7";
  job.JobFramework = "PyTorchJob";
  // Each lambda is called four times: once by each route for the good answer and again for the
  // refusal. Most build their record inside the lambda, so that values written into it by one call
  // cannot leak into the next. What they capture by reference must outlive Run.
  const std::vector<Slot> slots = {
      {"CreateJob",
       [&](bool viaFacade) {
         v1::CreateAIJobOptions o{.ResourcePoolID = "vokt-serverless", .Username = "alice"};
         // Of turns both branches into an Outcome, which gives the conditional a single type
         // although the facade and the family are called differently.
         return viaFacade ? Of(f.CreateJob(job, o)) : Of(res::CreateJob(c, &job, &o));
       },
       {"POST",
        "/api/v1/aijobs",
        {{"resourcePoolId", "vokt-serverless"}, {"queueID", "q-7"}, {"username", "alice"}},
        Body(job)}},
      {"DeleteJob",
       [&](bool viaFacade) {
         // The job id becomes the last part of the path, while pool and queue travel in the query.
         // This split holds for the other calls on a single job too.
         v1::DeleteAIJobOptions o{.JobID = "job-7", .ResourcePoolID = "pool-7", .QueueID = "q-7"};
         return viaFacade ? Of(f.DeleteJob(o)) : Of(res::DeleteJob(c, &o));
       },
       {"DELETE", "/api/v1/aijobs/job-7", {{"resourcePoolId", "pool-7"}, {"queueID", "q-7"}}, ""}},
      {"FileUpload",
       [&](bool viaFacade) {
         // The file path is set but appears in neither the wanted query nor the body, so this row
         // also records that the request leaves it out.
         v1::FileUploadRequest r{
             .FilePaths = {"a.py"}, .ResourcePoolID = "pool-7", .QueueID = "q-7"};
         return viaFacade ? Of(f.FileUpload(r)) : Of(res::FileUpload(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/cluster/ai/uploadCode",
        {{"resourcePoolId", "pool-7"}, {"queueID", "q-7"}},
        ""}},
      {"GetJob",
       [&](bool viaFacade) {
         // Same path and query as DeleteJob. The HTTP method is all that separates reading the job
         // from deleting it.
         v1::GetAIJobOptions o{.JobID = "job-7", .ResourcePoolID = "pool-7", .QueueID = "q-7"};
         return viaFacade ? Of(f.GetJob(o)) : Of(res::GetJob(c, &o));
       },
       {"GET", "/api/v1/aijobs/job-7", {{"resourcePoolId", "pool-7"}, {"queueID", "q-7"}}, ""}},
      {"GetJobNodesList",
       [&](bool viaFacade) {
         // The namespace is sent as nameSpace, with a capital S. The spelling is not uniform
         // across the job calls, so check the row at hand before copying a key.
         v1::GetJobNodesListOptions o{
             .JobID = "job-7", .ResourcePoolID = "pool-7", .Namespace = "ns-7"};
         return viaFacade ? Of(f.GetJobNodesList(o)) : Of(res::GetJobNodesList(c, &o));
       },
       {"GET",
        "/api/v1/aijobs/job-7/nodes",
        {{"resourcePoolId", "pool-7"}, {"nameSpace", "ns-7"}},
        ""}},
      {"GetPodEvents",
       [&](bool viaFacade) {
         // Two values go into the path, job-7 and pod-0. The remaining five fields are query
         // parameters, the times as the plain text they were given in.
         v1::GetPodEventsRequest r{.JobID = "job-7",
                                   .Namespace = "ns-7",
                                   .JobFramework = "PyTorchJob",
                                   .StartTime = "100",
                                   .EndTime = "200",
                                   .ResourcePoolID = "pool-7",
                                   .PodName = "pod-0"};
         return viaFacade ? Of(f.GetPodEvents(r)) : Of(res::GetPodEvents(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/job-7/pods/pod-0/events",
        {{"resourcePoolId", "pool-7"},
         {"nameSpace", "ns-7"},
         {"startTime", "100"},
         {"endTime", "200"},
         {"jobFramework", "PyTorchJob"}},
        ""}},
      {"GetPodLogs",
       [&](bool viaFacade) {
         // Two query keys break the pattern of the neighbouring rows: Namespace is sent as
         // namespace in lower case, and Chunk as chunck. The comparison is exact, so these keys
         // have to match what the family sends, letter for letter.
         v1::GetPodLogsRequest r{.JobID = "job-7",
                                 .ResourcePoolID = "pool-7",
                                 .PodName = "pod-0",
                                 .Namespace = "ns-7",
                                 .StartTime = "100",
                                 .EndTime = "200",
                                 .MaxLines = "50",
                                 .Container = "main",
                                 .Chunk = "2",
                                 .Marker = "m-1",
                                 .FilePath = "/var/log/a",
                                 .LogSource = "node",
                                 .QueueID = "q-7"};
         return viaFacade ? Of(f.GetPodLogs(r)) : Of(res::GetPodLogs(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/job-7/pods/pod-0/logs",
        {{"resourcePoolId", "pool-7"},
         {"startTime", "100"},
         {"endTime", "200"},
         {"maxLines", "50"},
         {"namespace", "ns-7"},
         {"chunck", "2"},
         {"container", "main"},
         {"marker", "m-1"},
         {"filePath", "/var/log/a"},
         {"logSource", "node"},
         {"queueID", "q-7"}},
        ""}},
      {"GetQueue",
       [&](bool viaFacade) {
         // Both arguments are strings, so the compiler would accept them swapped. The distinct
         // values make a swap visible in the path, which must read pool-7 before q-7.
         return viaFacade ? Of(f.GetQueue("pool-7", "q-7")) : Of(res::GetQueue(c, "pool-7", "q-7"));
       },
       {"GET", "/api/v1/resourcepools/pool-7/queue/q-7", {}, ""}},
      {"GetResourcePool",
       [&](bool viaFacade) {
         // The empty query in the wanted request is a check too: the call may add no parameters of
         // its own.
         return viaFacade ? Of(f.GetResourcePool("pool-7")) : Of(res::GetResourcePool(c, "pool-7"));
       },
       {"GET", "/api/v1/resourcepools/pool-7", {}, ""}},
      {"GetTaskEvent",
       [&](bool viaFacade) {
         v1::GetJobEventsRequest r{.Namespace = "ns-7",
                                   .JobFramework = "PyTorchJob",
                                   .StartTime = "100",
                                   .EndTime = "200",
                                   .JobID = "job-7",
                                   .ResourcePoolID = "pool-7"};
         return viaFacade ? Of(f.GetTaskEvent(r)) : Of(res::GetTaskEvent(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/job-7/events",
        {{"resourcePoolId", "pool-7"},
         {"startTime", "100"},
         {"endTime", "200"},
         {"jobFramework", "PyTorchJob"},
         {"nameSpace", "ns-7"}},
        ""}},
      {"GetTaskMetrics",
       [&](bool viaFacade) {
         // Designated initialisers must follow the order in which the fields are declared, which
         // is why EndTime stands apart from StartTime here. The order has no bearing on the query,
         // which is held as a map.
         v1::GetTaskMetricsRequest r{.StartTime = "100",
                                     .ResourcePoolID = "pool-7",
                                     .EndTime = "200",
                                     .TimeStep = "60",
                                     .MetricType = "gpu",
                                     .JobID = "job-7",
                                     .Namespace = "ns-7",
                                     .RateInterval = "5m"};
         return viaFacade ? Of(f.GetTaskMetrics(r)) : Of(res::GetTaskMetrics(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/job-7/metrics",
        {{"resourcePoolId", "pool-7"},
         {"startTime", "100"},
         {"endTime", "200"},
         {"timeStep", "60"},
         {"nameSpace", "ns-7"},
         {"rateInterval", "5m"},
         {"metricType", "gpu"}},
        ""}},
      {"GetWebSSHUrl",
       [&](bool viaFacade) {
         // The pod name is sent twice, once in the path and once as the podName parameter, and
         // both are required.
         v1::GetWebShellURLRequest r{.JobID = "job-7",
                                     .ResourcePoolID = "pool-7",
                                     .PodName = "pod-0",
                                     .Namespace = "ns-7",
                                     .PingTimeoutSecond = "30",
                                     .HandshakeTimeoutSecond = "10",
                                     .QueueID = "q-7"};
         return viaFacade ? Of(f.GetWebSSHUrl(r)) : Of(res::GetWebSSHUrl(c, &r));
       },
       {"GET",
        "/api/v1/aijobs/job-7/pods/pod-0/webterminal",
        {{"resourcePoolId", "pool-7"},
         {"podName", "pod-0"},
         {"nameSpace", "ns-7"},
         {"pingTimeoutSecond", "30"},
         {"handshakeTimeoutSecond", "10"},
         {"queueID", "q-7"}},
        ""}},
      {"ListJobs",
       [&](bool viaFacade) {
         // The single Queue field is sent under two keys, queue and queueID. The paging values are
         // set to 2 and 5, unlike the defaults of 1 and 10 seen in other rows, so a default that
         // overrode them would show.
         v1::OpenAPIJobListRequest r{.ResourcePoolID = "pool-7",
                                     .Queue = "q-7",
                                     .OrderBy = "createdAt",
                                     .Order = "desc",
                                     .PageNo = 2,
                                     .PageSize = 5};
         return viaFacade ? Of(f.ListJobs(r)) : Of(res::ListJobs(c, &r));
       },
       {"GET",
        "/api/v1/aijobs",
        {{"resourcePoolId", "pool-7"},
         {"pageNo", "2"},
         {"pageSize", "5"},
         {"queue", "q-7"},
         {"queueID", "q-7"},
         {"order", "desc"},
         {"orderBy", "createdAt"}},
        ""}},
      {"ListNodeByResourcePoolID",
       [&](bool viaFacade) {
         // The pool id is a separate argument and goes into the path, and the record supplies
         // nothing but the query.
         v1::ListResourcePoolNodeRequest r{
             .OrderBy = "name", .Order = "asc", .PageNo = 2, .PageSize = 3};
         return viaFacade ? Of(f.ListNodeByResourcePoolID("pool-7", r))
                          : Of(res::ListNodeByResourcePoolID(c, "pool-7", &r));
       },
       {"GET",
        "/api/v1/resourcepools/pool-7/nodes",
        {{"orderBy", "name"}, {"order", "asc"}, {"pageNo", "2"}, {"pageSize", "3"}},
        ""}},
      {"ListQueue: the defaults reach the caller's record",
       [&](bool viaFacade) {
         v1::ListQueueRequest r;
         r.Keyword = "k";
         // A negative size counts as unset, just like the page number left at 0: the request and
         // the record both end up with page 1 and size 10.
         r.PageSize = -1;
         // The outcome is kept in a variable so that the record can be inspected after the call.
         // The two checks run on the refused calls as well, so the defaults must be in the record
         // even when the server turns the request down.
         auto out = viaFacade ? Of(f.ListQueue("pool-7", r)) : Of(res::ListQueue(c, "pool-7", &r));
         EXPECT_EQ(r.PageNo, 1);
         EXPECT_EQ(r.PageSize, 10);
         return out;
       },
       {"GET",
        "/api/v1/resourcepools/pool-7/queue",
        {{"keyword", "k"}, {"pageNo", "1"}, {"pageSize", "10"}},
        ""}},
      {"ListResourcePool: the defaults reach the caller's record",
       [&](bool viaFacade) {
         v1::ListResourcePoolRequest r;
         r.Keyword = "k";
         r.KeywordType = "name";
         // The mirror image of ListQueue: here the page number is negative and the size is left
         // unset. They become 1 and 10 in the same way.
         r.PageNo = -2;
         auto out = viaFacade ? Of(f.ListResourcePool(r)) : Of(res::ListResourcePool(c, &r));
         EXPECT_EQ(r.PageNo, 1);
         EXPECT_EQ(r.PageSize, 10);
         return out;
       },
       {"GET",
        "/api/v1/resourcepools",
        {{"keywordType", "name"}, {"keyword", "k"}, {"pageNo", "1"}, {"pageSize", "10"}},
        ""}},
      {"StopJob",
       [&](bool viaFacade) {
         v1::StopAIJobOptions o{.JobID = "job-7", .ResourcePoolID = "pool-7", .QueueID = "q-7"};
         return viaFacade ? Of(f.StopJob(o)) : Of(res::StopJob(c, &o));
       },
       {"POST",
        "/api/v1/aijobs/job-7/stop",
        {{"resourcePoolId", "pool-7"}, {"queueID", "q-7"}},
        ""}},
      {"UpdateJob",
       [&](bool viaFacade) {
         // The two records part ways: this one becomes the body, the options become the path and
         // query. The wanted body is a literal with one key, so fields left unset in the update
         // must not be sent at all.
         v1::OpenAPIJobUpdateRequest u{.Priority = "high"};
         v1::UpdateAIJobOptions o{.JobID = "job-7", .ResourcePoolID = "pool-7", .QueueID = "q-7"};
         return viaFacade ? Of(f.UpdateJob(u, o)) : Of(res::UpdateJob(c, &u, &o));
       },
       {"PUT",
        "/api/v1/aijobs/job-7",
        {{"resourcePoolId", "pool-7"}, {"queueID", "q-7"}},
        R"({"priority":"high"})"}},
  };
  Run(slots);
}

// Covers the slots that forward to the inference family. Every request goes to "/", so the action
// names the operation, and it often differs from the method: ListPod is sent as
// DescribeServicePods. Apart from the service configuration, arguments travel in the query, for
// POST requests too.
TEST_F(FacadeSlots, InferenceServices) {
  namespace inf = inference::v2;
  const Interface& f = *facade;
  const inf::Client& c = fam.inference;
  // Shared by CreateService and UpdateService, whose wanted bodies are both encoded from it while
  // the table is being built, before any call is made.
  inf::ServiceConf conf;
  conf.Name = "svc-7";
  conf.InstanceCount = 2;
  const std::vector<Slot> slots = {
      {"BlockPod",
       [&](bool viaFacade) {
         // The flag is sent as the word true in the query, and the body of this POST stays empty.
         inf::BlockPodArgs a{.ServiceId = "s-7", .InstanceId = "i-7", .Block = true};
         return viaFacade ? Of(f.BlockPod(a)) : Of(c.BlockPod(a));
       },
       {"POST",
        "/",
        {{"action", "DisableServicePod"},
         {"serviceId", "s-7"},
         {"instanceId", "i-7"},
         {"block", "true"}},
        ""}},
      {"ChangeDetail",
       [&](bool viaFacade) {
         // The action here is in the singular and takes a change id. ListChange uses the plural
         // form and takes a service id, so the two are easy to mix up.
         inf::ChangeDetailArgs a{.ChangeId = "c-7"};
         return viaFacade ? Of(f.ChangeDetail(a)) : Of(c.ChangeDetail(a));
       },
       {"GET", "/", {{"action", "DescribeServiceChangelog"}, {"changeId", "c-7"}}, ""}},
      {"CreateService",
       [&](bool viaFacade) {
         // The token is no part of the configuration: it goes into the query as clientToken, and
         // the body holds the configuration alone.
         return viaFacade ? Of(f.CreateService(conf, "tok-7")) : Of(c.CreateService(conf, "tok-7"));
       },
       {"POST", "/", {{"action", "CreateService"}, {"clientToken", "tok-7"}}, Body(conf)}},
      {"DeletePod",
       [&](bool viaFacade) {
         inf::DeletePodArgs a{.ServiceId = "s-7", .InstanceId = "i-7"};
         return viaFacade ? Of(f.DeletePod(a)) : Of(c.DeletePod(a));
       },
       {"POST",
        "/",
        {{"action", "DeleteServicePod"}, {"serviceId", "s-7"}, {"instanceId", "i-7"}},
        ""}},
      {"DeleteService",
       [&](bool viaFacade) {
         inf::DeleteServiceArgs a{.ServiceId = "s-7"};
         return viaFacade ? Of(f.DeleteService(a)) : Of(c.DeleteService(a));
       },
       {"POST", "/", {{"action", "DeleteService"}, {"serviceId", "s-7"}}, ""}},
      {"ListChange",
       [&](bool viaFacade) {
         // The three numbers 2, 3 and 4 all differ, so a change type, page number or page size
         // sent under the wrong key cannot pass unnoticed.
         inf::ListChangeArgs a{.ServiceId = "s-7",
                               .ChangeType = 2,
                               .PageNumber = 3,
                               .PageSize = 4,
                               .OrderBy = "createdAt",
                               .Order = "asc"};
         return viaFacade ? Of(f.ListChange(a)) : Of(c.ListChange(a));
       },
       {"GET",
        "/",
        {{"action", "DescribeServiceChangelogs"},
         {"serviceId", "s-7"},
         {"pageNumber", "3"},
         {"pageSize", "4"},
         {"orderBy", "createdAt"},
         {"order", "asc"},
         {"changeType", "2"}},
        ""}},
      {"ListPod",
       [&](bool viaFacade) {
         inf::ListPodArgs a{.ServiceId = "s-7"};
         return viaFacade ? Of(f.ListPod(a)) : Of(c.ListPod(a));
       },
       {"GET", "/", {{"action", "DescribeServicePods"}, {"serviceId", "s-7"}}, ""}},
      {"ListPodGroups",
       [&](bool viaFacade) {
         inf::ListPodGroupsArgs a{.ServiceId = "s-7"};
         return viaFacade ? Of(f.ListPodGroups(a)) : Of(c.ListPodGroups(a));
       },
       {"GET", "/", {{"action", "DescribeServicePodGroups"}, {"serviceId", "s-7"}}, ""}},
      {"ListService",
       [&](bool viaFacade) {
         // Source is given a value but has no key in the wanted query. Because the query is
         // matched exactly, the row fails if the field ever starts to be sent.
         inf::ListServiceArgs a{.PageNumber = 2,
                                .PageSize = 20,
                                .OrderBy = "name",
                                .Order = "asc",
                                .Source = "not sent"};
         return viaFacade ? Of(f.ListService(a)) : Of(c.ListService(a));
       },
       {"GET",
        "/",
        {{"action", "DescribeServices"},
         {"pageNumber", "2"},
         {"pageSize", "20"},
         {"orderBy", "name"},
         {"order", "asc"}},
        ""}},
      {"ListServiceStats",
       [&](bool viaFacade) {
         inf::ListServiceStatsArgs a{.ServiceId = "s-7"};
         return viaFacade ? Of(f.ListServiceStats(a)) : Of(c.ListServiceStats(a));
       },
       {"GET", "/", {{"action", "DescribeServiceStatus"}, {"serviceId", "s-7"}}, ""}},
      {"PubAccess",
       [&](bool viaFacade) {
         inf::PubAccessArgs a{.ServiceId = "s-7", .PublicAccess = true, .Eip = "eip-7"};
         return viaFacade ? Of(f.PubAccess(a)) : Of(c.PubAccess(a));
       },
       {"POST",
        "/",
        {{"action", "ModifyServiceNetConfig"},
         {"serviceId", "s-7"},
         {"publicAccess", "true"},
         {"eip", "eip-7"}},
        ""}},
      {"ScaleService",
       [&](bool viaFacade) {
         // The count is sent as decimal text in the query. Unlike UpdateService, this call needs
         // no configuration and has an empty body.
         inf::ScaleServiceArgs a{.ServiceId = "s-7", .InstanceCount = 3};
         return viaFacade ? Of(f.ScaleService(a)) : Of(c.ScaleService(a));
       },
       {"POST",
        "/",
        {{"action", "ModifyServiceReplicas"}, {"serviceId", "s-7"}, {"instanceCount", "3"}},
        ""}},
      {"ServiceDetails",
       [&](bool viaFacade) {
         inf::ServiceDetailsArgs a{.ServiceId = "s-7"};
         return viaFacade ? Of(f.ServiceDetails(a)) : Of(c.ServiceDetails(a));
       },
       {"GET", "/", {{"action", "DescribeService"}, {"serviceId", "s-7"}}, ""}},
      {"UpdateService",
       [&](bool viaFacade) {
         // One record is split across the request: the nested configuration becomes the body on
         // its own, while the service id and the description go into the query.
         inf::UpdateServiceArgs a{
             .ServiceId = "s-7", .ServiceConf = conf, .Description = "more memory"};
         return viaFacade ? Of(f.UpdateService(a)) : Of(c.UpdateService(a));
       },
       {"POST",
        "/",
        {{"action", "ModifyService"}, {"serviceId", "s-7"}, {"description", "more memory"}},
        Body(conf)}},
  };
  Run(slots);
}

// Covers the slots that forward to the development-instance family. Creating, updating, packing an
// image and the timed stop send their whole record as the body; the other calls put their fields
// into the query and send no body.
TEST_F(FacadeSlots, DevelopmentInstances) {
  const Interface& f = *facade;
  const dev::Client& c = fam.development;
  dev::CreateDevInstanceArgs create;
  create.Name = "dev-7";
  create.IsPublicMgmt = true;
  // Creating and updating share one record type. The update differs from the create by its id,
  // which is sent inside the body and not as a query parameter.
  dev::CreateDevInstanceArgs modify = create;
  modify.Id = "d-7";
  // The instance id is part of this body, whereas the job's detail call sends it as the
  // devInstanceId parameter. The records here are const and captured by reference, so no call can
  // change what the next one sends.
  const dev::CreateDevInstanceImagePackJobArgs pack{.ImageName = "img",
                                                    .ImageTag = "v1",
                                                    .Registry = "registry.example",
                                                    .Namespace = "team",
                                                    .Username = "u",
                                                    .Password = "p",
                                                    .DevInstanceID = "d-7"};
  const dev::TimedStopDevInstanceArgs timed{
      .DevInstanceId = "d-7", .DelaySec = 600, .Enable = true};
  const std::vector<Slot> slots = {
      {"CreateDevInstance",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.CreateDevInstance(create)) : Of(c.CreateDevInstance(create));
       },
       {"POST", "/", {{"action", "CreateDevInstance"}}, Body(create)}},
      {"CreateDevInstanceImagePackJob",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.CreateDevInstanceImagePackJob(pack))
                          : Of(c.CreateDevInstanceImagePackJob(pack));
       },
       {"POST", "/", {{"action", "CreateDevInstanceImagePackJob"}}, Body(pack)}},
      {"DeleteDevInstance",
       [&](bool viaFacade) {
         dev::DeleteDevInstanceArgs a{.DevInstanceId = "d-7"};
         return viaFacade ? Of(f.DeleteDevInstance(a)) : Of(c.DeleteDevInstance(a));
       },
       {"POST", "/", {{"action", "DeleteDevInstance"}, {"devInstanceId", "d-7"}}, ""}},
      {"DevInstanceImagePackJobDetail",
       [&](bool viaFacade) {
         dev::DevInstanceImagePackJobDetailArgs a{.ImagePackJobId = "ipj-7",
                                                  .DevInstanceId = "d-7"};
         return viaFacade ? Of(f.DevInstanceImagePackJobDetail(a))
                          : Of(c.DevInstanceImagePackJobDetail(a));
       },
       {"GET",
        "/",
        {{"action", "DescribeDevInstanceImagePackJob"},
         {"imagePackJobId", "ipj-7"},
         {"devInstanceId", "d-7"}},
        ""}},
      {"ListDevInstance",
       [&](bool viaFacade) {
         // All ten fields are set, and each must show up under its own key, with the action as the
         // eleventh. The page number and size are again unlike the usual defaults.
         dev::ListDevInstanceArgs a{.QueryKey = "devInstanceName",
                                    .QueryVal = "x",
                                    .ResourcePoolId = "pool-7",
                                    .QueueName = "q-7",
                                    .OnlyMyDevs = true,
                                    .PageNumber = 2,
                                    .PageSize = 5,
                                    .Status = "Running",
                                    .OrderBy = "createdAt",
                                    .Order = "desc"};
         return viaFacade ? Of(f.ListDevInstance(a)) : Of(c.ListDevInstance(a));
       },
       {"GET",
        "/",
        {{"action", "DescribeDevInstances"},
         {"pageNumber", "2"},
         {"pageSize", "5"},
         {"queryKey", "devInstanceName"},
         {"queryVal", "x"},
         {"queueName", "q-7"},
         {"resourcePoolId", "pool-7"},
         {"onlyMyDevs", "true"},
         {"status", "Running"},
         {"orderBy", "createdAt"},
         {"order", "desc"}},
        ""}},
      {"ListDevInstanceEvent",
       [&](bool viaFacade) {
         // The times are placeholders that are not valid dates. They must arrive exactly as given,
         // so neither the facade nor the family may parse or reformat them.
         dev::ListDevInstanceEventArgs a{.DevInstanceId = "d-7",
                                         .PageNumber = 1,
                                         .PageSize = 10,
                                         .StartTime = "t1",
                                         .EndTime = "t2",
                                         .EventType = "Warning",
                                         .Message = "oom"};
         return viaFacade ? Of(f.ListDevInstanceEvent(a)) : Of(c.ListDevInstanceEvent(a));
       },
       {"GET",
        "/",
        {{"action", "DescribeDevInstanceEvents"},
         {"pageNumber", "1"},
         {"pageSize", "10"},
         {"devInstanceId", "d-7"},
         {"startTime", "t1"},
         {"endTime", "t2"},
         {"eventType", "Warning"},
         {"message", "oom"}},
        ""}},
      {"QueryDevInstanceDetail",
       [&](bool viaFacade) {
         dev::QueryDevInstanceDetailArgs a{.DevInstanceId = "d-7"};
         return viaFacade ? Of(f.QueryDevInstanceDetail(a)) : Of(c.QueryDevInstanceDetail(a));
       },
       {"GET", "/", {{"action", "DescribeDevInstance"}, {"devInstanceId", "d-7"}}, ""}},
      {"StartDevInstance",
       [&](bool viaFacade) {
         dev::StartDevInstanceArgs a{.DevInstanceId = "d-7"};
         return viaFacade ? Of(f.StartDevInstance(a)) : Of(c.StartDevInstance(a));
       },
       {"POST", "/", {{"action", "StartDevInstance"}, {"devInstanceId", "d-7"}}, ""}},
      {"StopDevInstance",
       [&](bool viaFacade) {
         dev::StopDevInstanceArgs a{.DevInstanceId = "d-7"};
         return viaFacade ? Of(f.StopDevInstance(a)) : Of(c.StopDevInstance(a));
       },
       {"POST", "/", {{"action", "StopDevInstance"}, {"devInstanceId", "d-7"}}, ""}},
      {"TimedStopDevInstance",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.TimedStopDevInstance(timed)) : Of(c.TimedStopDevInstance(timed));
       },
       {"POST", "/", {{"action", "TimedStopDevInstance"}}, Body(timed)}},
      {"UpdateDevInstance",
       [&](bool viaFacade) {
         // Sent as ModifyDevInstance, not under the method's own name.
         return viaFacade ? Of(f.UpdateDevInstance(modify)) : Of(c.UpdateDevInstance(modify));
       },
       {"POST", "/", {{"action", "ModifyDevInstance"}}, Body(modify)}},
  };
  Run(slots);
}

// Covers the slots that forward to the dataset family. Dataset and version ids are separate string
// arguments that end up in the query, while the create and modify records become bodies and the
// option records become further query parameters.
TEST_F(FacadeSlots, Datasets) {
  const Interface& f = *facade;
  const dataset::Client& c = *fam.datasets;
  // Contains a nested entry for the first version, so this body also checks that an inner record
  // is passed on with the outer one.
  const ds::CreateDatasetRequest create{
      .Name = "corpus",
      .StorageType = "kvq",
      .StorageInstance = "b-1",
      .ImportFormat = "raw",
      .VisibilityScope = "private",
      .InitVersionEntry = {.StoragePath = "/data", .MountPath = "/mnt"}};
  const ds::CreateDatasetVersionRequest version{.StoragePath = "/data/2", .MountPath = "/mnt/2"};
  // Only the name is set, and the wanted body is the literal {"name":"renamed"}. A modify request
  // must therefore leave out the fields the caller did not touch.
  const ds::ModifyDatasetRequest modify{.Name = "renamed"};
  const std::vector<Slot> slots = {
      {"CreateDataset",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.CreateDataset(create)) : Of(c.CreateDataset(create));
       },
       {"POST", "/", {{"action", "CreateDataset"}}, Body(create)}},
      {"CreateDatasetVersion",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.CreateDatasetVersion("ds-7", version))
                          : Of(c.CreateDatasetVersion("ds-7", version));
       },
       {"POST", "/", {{"action", "CreateDatasetVersion"}, {"datasetId", "ds-7"}}, Body(version)}},
      {"DeleteDataset",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.DeleteDataset("ds-7")) : Of(c.DeleteDataset("ds-7"));
       },
       {"POST", "/", {{"action", "DeleteDataset"}, {"datasetId", "ds-7"}}, ""}},
      {"DeleteDatasetVersion",
       [&](bool viaFacade) {
         // Two ids of the same type stand next to each other. The ds- and v- prefixes reveal a
         // swap, since each has its own query key.
         return viaFacade ? Of(f.DeleteDatasetVersion("ds-7", "v-7"))
                          : Of(c.DeleteDatasetVersion("ds-7", "v-7"));
       },
       {"POST",
        "/",
        {{"action", "DeleteDatasetVersion"}, {"datasetId", "ds-7"}, {"versionId", "v-7"}},
        ""}},
      {"DescribeDataset",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.DescribeDataset("ds-7")) : Of(c.DescribeDataset("ds-7"));
       },
       {"GET", "/", {{"action", "DescribeDataset"}, {"datasetId", "ds-7"}}, ""}},
      {"DescribeDatasetVersion",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.DescribeDatasetVersion("ds-7", "v-7"))
                          : Of(c.DescribeDatasetVersion("ds-7", "v-7"));
       },
       {"GET",
        "/",
        {{"action", "DescribeDatasetVersion"}, {"datasetId", "ds-7"}, {"versionId", "v-7"}},
        ""}},
      {"DescribeDatasetVersions",
       [&](bool viaFacade) {
         // The options are const, so unlike the queue listings this call cannot report any
         // defaults back through the record.
         const ds::DescribeDatasetVersionsOptions o{.PageNumber = 2, .PageSize = 20};
         return viaFacade ? Of(f.DescribeDatasetVersions("ds-7", o))
                          : Of(c.DescribeDatasetVersions("ds-7", o));
       },
       {"GET",
        "/",
        {{"action", "DescribeDatasetVersions"},
         {"datasetId", "ds-7"},
         {"pageNumber", "2"},
         {"pageSize", "20"}},
        ""}},
      {"DescribeDatasets",
       [&](bool viaFacade) {
         const ds::DescribeDatasetsOptions o{.Keyword = "k",
                                             .StorageType = "kvq",
                                             .StorageInstances = "b-1",
                                             .ImportFormat = "raw",
                                             .PageNumber = 1,
                                             .PageSize = 10};
         return viaFacade ? Of(f.DescribeDatasets(o)) : Of(c.DescribeDatasets(o));
       },
       {"GET",
        "/",
        {{"action", "DescribeDatasets"},
         {"keyword", "k"},
         {"storageType", "kvq"},
         {"storageInstances", "b-1"},
         {"importFormat", "raw"},
         {"pageNumber", "1"},
         {"pageSize", "10"}},
        ""}},
      {"ModifyDataset",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.ModifyDataset("ds-7", modify))
                          : Of(c.ModifyDataset("ds-7", modify));
       },
       {"POST",
        "/",
        {{"action", "ModifyDataset"}, {"datasetId", "ds-7"}},
        R"({"name":"renamed"})"}},
  };
  Run(slots);
}

// Covers the version-2 facade, which is backed by the resource pool and queue clients. These
// requests are all action-style, even for pools and queues that the first facade reads by path.
TEST_F(FacadeSlots, VersionTwoPoolsAndQueues) {
  const v2::Interface& f = *facade2;
  const auto& pools = *fam.pools;
  const auto& queues = *fam.queues;
  const std::vector<Slot> slots = {
      {"DescribeResourcePool",
       [&](bool viaFacade) {
         return viaFacade ? Of(f.DescribeResourcePool("pool-7"))
                          : Of(pools.DescribeResourcePool("pool-7"));
       },
       {"GET", "/", {{"action", "DescribeResourcePool"}, {"resourcePoolId", "pool-7"}}, ""}},
      {"DescribeResourcePoolOverview",
       [&](bool viaFacade) {
         // Takes no arguments, so the action must be the only parameter in the query.
         return viaFacade ? Of(f.DescribeResourcePoolOverview())
                          : Of(pools.DescribeResourcePoolOverview());
       },
       {"GET", "/", {{"action", "DescribeResourcePoolOverview"}}, ""}},
      {"DescribeResourcePools: the caller's record keeps its values",
       [&](bool viaFacade) {
         v2api::DescribeResourcePoolsRequest r{.ResourcePoolType = "common",
                                               .KeywordType = "name",
                                               .Keyword = "k",
                                               .OrderBy = "createdAt",
                                               .Order = "asc"};
         // The family gets a pointer to r itself, so the check that the record is unchanged
         // applies only to the facade route and this route returns first.
         if (!viaFacade) return Of(pools.DescribeResourcePools(&r));
         auto out = Of(f.DescribeResourcePools(r));
         // The wanted query has page 1 and size 10 while the caller's record still holds 0 and 0,
         // so the facade let the defaults be filled into its own copy.
         EXPECT_EQ(r.PageNumber, 0);
         EXPECT_EQ(r.PageSize, 0);
         return out;
       },
       {"GET",
        "/",
        {{"action", "DescribeResourcePools"},
         {"resourcePoolType", "common"},
         {"keywordType", "name"},
         {"keyword", "k"},
         {"orderBy", "createdAt"},
         {"order", "asc"},
         {"pageNumber", "1"},
         {"pageSize", "10"}},
        ""}},
      {"DescribeResourceQueue",
       [&](bool viaFacade) {
         // The action is DescribeQueue, shorter than the method's name, and the id is sent as
         // queueId.
         return viaFacade ? Of(f.DescribeResourceQueue("q-7"))
                          : Of(queues.DescribeResourceQueue("q-7"));
       },
       {"GET", "/", {{"action", "DescribeQueue"}, {"queueId", "q-7"}}, ""}},
      {"DescribeResourceQueues: the defaults reach the caller's record",
       [&](bool viaFacade) {
         // Defaults are applied field by field: page number 3 is kept and only the size of 0 is
         // replaced, by 10. The paging keys in this query begin with a capital P, unlike the
         // pageNumber and pageSize of the pools query.
         v2api::DescribeResourceQueuesRequest r{.OrderBy = "name",
                                                .Order = "desc",
                                                .Keyword = "k",
                                                .KeywordType = "name",
                                                .PageNumber = 3,
                                                .PageSize = 0,
                                                .ResourcePoolID = "pool-7"};
         auto out =
             viaFacade ? Of(f.DescribeResourceQueues(r)) : Of(queues.DescribeResourceQueues(&r));
         EXPECT_EQ(r.PageNumber, 3);
         EXPECT_EQ(r.PageSize, 10);
         return out;
       },
       {"GET",
        "/",
        {{"action", "DescribeQueues"},
         {"resourcePoolId", "pool-7"},
         {"keywordType", "name"},
         {"keyword", "k"},
         {"PageNumber", "3"},
         {"PageSize", "10"},
         {"orderBy", "name"},
         {"order", "desc"}},
        ""}},
  };
  Run(slots);
}

// A refused call sends nothing and leaves the caller's paging values alone, through the facade
// as through the family.
TEST_F(FacadeSlots, ListQueueChecksThePoolBeforeSending) {
  v1::ListQueueRequest r;
  // A value that defaulting would replace. If the defaults were applied ahead of the pool check,
  // the record would come back as 1 and 10 and not as 0 and -3.
  r.PageSize = -3;
  auto out = facade->ListQueue("", r);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "resourcePoolID is empty");
  EXPECT_EQ(r.PageNo, 0);
  EXPECT_EQ(r.PageSize, -3);
  // The pool comes first, before the record.
  auto direct = res::ListQueue(*fam.resource, "", nullptr);
  // This call was given a null record as well as an empty pool, so getting the pool message back
  // shows that the pool is checked before the record is looked at.
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(), "resourcePoolID is empty");
  // Counts over both calls. The fixture's server is new for this test and nothing else has been
  // sent, so no clearing is needed beforehand.
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace services::vokt
