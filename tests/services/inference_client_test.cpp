// The inference-service client against the recording fake server: construction (the global
// endpoint as fallback), every operation's request (method, query, header, exact body), and the
// answers it decodes or refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "action_test_support.hpp"
#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/inference/v2/client.hpp"
#include "services/vokt/inference/v2/pod.hpp"
#include "services/vokt/inference/v2/service.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace api = services::vokt::inference::v2;
using action_test::Expected;
using testsupport::FakeResponse;
using testsupport::FakeServer;

namespace {

using InferenceClientTest = action_test::ActionClientTest<api::Client, &api::NewClient>;

// With an empty endpoint argument, both DefaultClient and RegionClient take the .Global address,
// while GlobalClient takes the .Beijing one. The test checks this twice: in the stored
// configuration, and by sending a real request and seeing which server answers.
TEST(InferenceNewClient, EmptyEndpointSendsToTheGlobalEndpoint) {
  FakeServer global;
  // The request id serves as a marker. Finding "from-global" in the decoded result proves that the
  // answer came from this server.
  global.SetDefault(FakeResponse::Json(200, R"({"requestId":"from-global"})"));
  auto c = api::NewClient(action_test::kAk, action_test::kSk, "",
                          {.Global = global.HostPort(), .Beijing = "127.0.0.1:9"});
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->DefaultClient->Config->Endpoint, global.HostPort());
  EXPECT_EQ(c->RegionClient->Config->Endpoint, global.HostPort());
  EXPECT_EQ(c->GlobalClient->Config->Endpoint, "127.0.0.1:9");
  // The region is still "bj" although the endpoint fell back to the .Global address, so region and
  // endpoint are set independently here.
  EXPECT_EQ(c->DefaultClient->Config->Region, "bj");
  auto got = c->DeleteService({"svc-1"});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->RequestId, "from-global");
  EXPECT_EQ(global.RequestCount(), 1u);
}

// The keys are checked in order. The first call leaves both empty and gets the accessKeyId
// message; the second supplies an access key and so reaches the secretKey check. Both are refused
// by NewClient itself, before a client exists.
TEST(InferenceNewClient, KeyRefusals) {
  auto noAk = api::NewClient("", "", "", action_test::UnusedEndpoints());
  ASSERT_FALSE(noAk);
  EXPECT_EQ(noAk.error().message(), "accessKeyId should not be empty");
  auto noSk = api::NewClient("ak", "", "127.0.0.1:1", action_test::UnusedEndpoints());
  ASSERT_FALSE(noSk);
  EXPECT_EQ(noSk.error().message(), "secretKey should not be empty");
}

// Builds the configuration whose exact encoding is kSampleConfJson. The two must change together,
// because the create and update cases compare the request body with that text. Each call returns a
// fresh value, so a test can spoil its copy without affecting others.
api::ServiceConf SampleConf() {
  api::ServiceConf conf;
  conf.Name = "svc";
  conf.InstanceCount = 2;
  conf.ResourcePool.ResourcePoolId = "rp-1";
  conf.ResourcePool.QueueName = "q1";
  api::VolumnConf vol;
  vol.VolumeType = "hostpath";
  vol.VolumnName = "data";
  vol.Hostpath = api::HostPathConfig{"/mnt"};
  // The list is optional and starts unset. emplace() creates it empty and returns a reference to
  // it, so the element can be added in the same expression. The same pattern fills Containers,
  // Envs and the indicator map.
  conf.Storage.Volumns.emplace().push_back(vol);
  api::ContainerConf c;
  c.Name = "main";
  c.Cpus = 4;
  c.Envs.emplace()["Z"] = "<&>";
  (*c.Envs)["A"] = "1";
  conf.Containers.emplace().push_back(c);
  conf.Misc.PodAnnotations.emplace();  // empty: left out
  // As a float, 0.1f must be written as 0.1. Widening it to double before printing in full would
  // give 0.10000000149011612 and break the body comparison.
  conf.Hpa.MetricBased.emplace().ScaleIndicators.CustomIndicators.emplace()["qps"] = 0.1f;
  return conf;
}

// The text fixes the field order and the treatment of absent values. Plain fields are written even
// when zero, false or empty, and unset lists and maps such as podLabels appear as null.
// podAnnotations, which is set but empty, has no key at all.
const char* const kSampleConfJson =
    R"({"name":"svc","acceleratorType":"","instanceCount":2,"workloadType":"",)"
    R"("resourcePool":{"resourcePoolId":"rp-1","resourcePoolName":"","queueName":"q1","resourcePoolType":""},)"
    R"("storage":{"shmSize":0,"volumns":[{"volumeType":"hostpath","volumnName":"data","tzq":null,"hostpath":{"sourcePath":"/mnt"}}]},)"
    R"("containers":[{"name":"main","cpus":4,"memory":0,"acceleratorCount":0,"command":null,"runArgs":null,)"
    R"("ports":null,"envs":{"A":"1","Z":"\u003c\u0026\u003e"},"image":{"imageType":0,"imageUrl":"","username":"","password":""},)"
    R"("volumeMounts":null,"startupsProbe":null,"readinessProbe":null,"livenessProbe":null}],)"
    R"("access":{"publicAccess":false,"eip":"","networkType":"","aiGateway":{"enableAuth":false},)"
    R"("serviceLabels":null,"serviceAnnotations":null},)"
    R"("log":{"persistent":false},"deploy":{"canaryStrategy":null,"schedule":{"priority":""}},)"
    R"("misc":{"podLabels":null,"gracePeriodSec":0,"fedPodsPerIns":0,"enableRDMA":false},)"
    R"("hpa":{"timeBased":null,"metricBased":{"enable":false,"minInstances":0,"maxInstances":0,)"
    R"("scaleIndicators":{"defaultIndicators":null,"customIndicators":{"qps":0.1}},)"
    R"("scaleOutDuration":0,"scaleInDuration":0}}})";

// Each row pairs a call with the method, query parameters and body it must produce. The calls are
// lambdas, so nothing is sent while the table is being built. They capture the local records by
// reference, so those locals must outlive the run at the end.
TEST_F(InferenceClientTest, EveryOperationSendsItsRequest) {
  // The operations return different result types. Reducing each to its request id gives every
  // lambda the same return type, which lets them share one table.
  auto rid = [](const auto& r) { return action_test::RequestIdOf(r); };

  api::UpdateServiceArgs update;
  update.ServiceId = "svc-1";
  update.ServiceConf = SampleConf();
  update.Description = "bump image";
  // Apart from the id, this record keeps its defaults, so its row shows the encoding of an empty
  // configuration: containers and metricBased are null, and the description is missing from the
  // query.
  api::UpdateServiceArgs updateBare;
  updateBare.ServiceId = "";

  // The rows separate two kinds of parameter. Identifiers and the client token are sent even when
  // empty, as in serviceId="". Paging, ordering, description, eip and the change type are dropped
  // when 0 or empty. The id for service stats is also dropped when empty, unlike the id for
  // service details.
  const std::vector<action_test::ActionCase> cases = {
      {"create with a token",
       [&] { return rid(cli.CreateService(SampleConf(), "tok-1")); },
       {"POST", {{"action", "CreateService"}, {"clientToken", "tok-1"}}, kSampleConfJson}},
      {"create with an empty token sends it bare",
       [&] { return rid(cli.CreateService(SampleConf(), "")); },
       {"POST", {{"action", "CreateService"}, {"clientToken", ""}}, kSampleConfJson}},
      {"list with nothing set (source never sent)",
       [&] {
         // The values are, in order, page number, page size, orderBy, order and a source. The
         // zeros and empty strings drop out, and "console" must not show up in the query, so only
         // the action remains.
         return rid(cli.ListService({0, 0, "", "", "console"}));
       },
       {"GET", {{"action", "DescribeServices"}}, ""}},
      {"list with everything set",
       [&] {
         return rid(cli.ListService({3, 20, "createdAt", "asc", "x"}));
       },
       {"GET",
        {{"action", "DescribeServices"},
         {"pageNumber", "3"},
         {"pageSize", "20"},
         {"orderBy", "createdAt"},
         {"order", "asc"}},
        ""}},
      {"stats without id",
       [&] { return rid(cli.ListServiceStats({})); },
       {"GET", {{"action", "DescribeServiceStatus"}}, ""}},
      {"stats with id",
       [&] { return rid(cli.ListServiceStats({"svc-1"})); },
       {"GET", {{"action", "DescribeServiceStatus"}, {"serviceId", "svc-1"}}, ""}},
      {"details with an empty id sends it bare",
       [&] { return rid(cli.ServiceDetails({})); },
       {"GET", {{"action", "DescribeService"}, {"serviceId", ""}}, ""}},
      {"details",
       [&] { return rid(cli.ServiceDetails({"svc-1"})); },
       {"GET", {{"action", "DescribeService"}, {"serviceId", "svc-1"}}, ""}},
      {"update: the conf is the body, id and description in the query",
       [&] { return rid(cli.UpdateService(update)); },
       {"POST",
        {{"action", "ModifyService"}, {"serviceId", "svc-1"}, {"description", "bump image"}},
        kSampleConfJson}},
      {"update without description",
       [&] { return rid(cli.UpdateService(updateBare)); },
       {"POST",
        {{"action", "ModifyService"}, {"serviceId", ""}},
        R"({"name":"","acceleratorType":"","instanceCount":0,"workloadType":"",)"
        R"("resourcePool":{"resourcePoolId":"","resourcePoolName":"","queueName":"","resourcePoolType":""},)"
        R"("storage":{"shmSize":0,"volumns":null},"containers":null,)"
        R"("access":{"publicAccess":false,"eip":"","networkType":"","aiGateway":{"enableAuth":false},)"
        R"("serviceLabels":null,"serviceAnnotations":null},)"
        R"("log":{"persistent":false},"deploy":{"canaryStrategy":null,"schedule":{"priority":""}},)"
        R"("misc":{"podLabels":null,"gracePeriodSec":0,"fedPodsPerIns":0,"enableRDMA":false},)"
        R"("hpa":{"timeBased":null,"metricBased":null}})"}},
      {"scale to zero",
       [&] {
         // Zero is a meaningful instance count, so it is sent as "0". Treating it like a page
         // number of 0 and leaving it out would lose the request to scale down to nothing.
         return rid(cli.ScaleService({"svc-1", 0}));
       },
       {"POST",
        {{"action", "ModifyServiceReplicas"}, {"serviceId", "svc-1"}, {"instanceCount", "0"}},
        ""}},
      {"scale, negative",
       [&] {
         // The client does no range check on the count: -3 goes out unchanged and the service has
         // to judge it.
         return rid(cli.ScaleService({"svc-1", -3}));
       },
       {"POST",
        {{"action", "ModifyServiceReplicas"}, {"serviceId", "svc-1"}, {"instanceCount", "-3"}},
        ""}},
      {"public access off, no address",
       [&] {
         // The flag is sent as the word "false" and not omitted, since switching access off is the
         // whole point of the call. Only the empty address is left out.
         return rid(cli.PubAccess({"svc-1", false, ""}));
       },
       {"POST",
        {{"action", "ModifyServiceNetConfig"}, {"serviceId", "svc-1"}, {"publicAccess", "false"}},
        ""}},
      {"public access on with an address",
       [&] {
         return rid(cli.PubAccess({"svc-1", true, "1.2.3.4"}));
       },
       {"POST",
        {{"action", "ModifyServiceNetConfig"},
         {"serviceId", "svc-1"},
         {"publicAccess", "true"},
         {"eip", "1.2.3.4"}},
        ""}},
      {"change log, change type 0 left out",
       [&] {
         return rid(cli.ListChange({"svc-1", 0, 0, 0, "", ""}));
       },
       {"GET", {{"action", "DescribeServiceChangelogs"}, {"serviceId", "svc-1"}}, ""}},
      {"change log with everything set",
       [&] {
         // The change type is the second field of the record, ahead of the paging values. Here 2
         // becomes changeType, 1 pageNumber and 10 pageSize. Swapping the fields would still
         // compile, as all three are integers.
         return rid(cli.ListChange({"svc-1", 2, 1, 10, "createdAt", "desc"}));
       },
       {"GET",
        {{"action", "DescribeServiceChangelogs"},
         {"serviceId", "svc-1"},
         {"pageNumber", "1"},
         {"pageSize", "10"},
         {"orderBy", "createdAt"},
         {"order", "desc"},
         {"changeType", "2"}},
        ""}},
      {"change log, empty id sent bare",
       [&] { return rid(cli.ListChange({})); },
       {"GET", {{"action", "DescribeServiceChangelogs"}, {"serviceId", ""}}, ""}},
      {"change detail",
       [&] { return rid(cli.ChangeDetail({"ch-1"})); },
       {"GET", {{"action", "DescribeServiceChangelog"}, {"changeId", "ch-1"}}, ""}},
      {"change detail, empty id",
       [&] { return rid(cli.ChangeDetail({})); },
       {"GET", {{"action", "DescribeServiceChangelog"}, {"changeId", ""}}, ""}},
      {"delete",
       [&] { return rid(cli.DeleteService({"svc-1"})); },
       {"POST", {{"action", "DeleteService"}, {"serviceId", "svc-1"}}, ""}},
      {"pods",
       [&] { return rid(cli.ListPod({"svc-1"})); },
       {"GET", {{"action", "DescribeServicePods"}, {"serviceId", "svc-1"}}, ""}},
      {"pods, empty id",
       [&] { return rid(cli.ListPod({})); },
       {"GET", {{"action", "DescribeServicePods"}, {"serviceId", ""}}, ""}},
      {"block a pod",
       [&] {
         return rid(cli.BlockPod({"svc-1", "ins-1", true}));
       },
       {"POST",
        {{"action", "DisableServicePod"},
         {"serviceId", "svc-1"},
         {"instanceId", "ins-1"},
         {"block", "true"}},
        ""}},
      {"restore a pod",
       [&] {
         // Blocking and restoring share one action and differ only in this flag, so a false value
         // has to be sent explicitly.
         return rid(cli.BlockPod({"svc-1", "ins-1", false}));
       },
       {"POST",
        {{"action", "DisableServicePod"},
         {"serviceId", "svc-1"},
         {"instanceId", "ins-1"},
         {"block", "false"}},
        ""}},
      {"delete a pod, empty ids",
       [&] { return rid(cli.DeletePod({})); },
       {"POST", {{"action", "DeleteServicePod"}, {"serviceId", ""}, {"instanceId", ""}}, ""}},
      {"delete a pod",
       [&] {
         return rid(cli.DeletePod({"svc-1", "ins-2"}));
       },
       {"POST",
        {{"action", "DeleteServicePod"}, {"serviceId", "svc-1"}, {"instanceId", "ins-2"}},
        ""}},
      {"pod groups",
       [&] { return rid(cli.ListPodGroups({"svc-1"})); },
       {"GET", {{"action", "DescribeServicePodGroups"}, {"serviceId", "svc-1"}}, ""}},
  };

  // The table runs here, while update, updateBare and rid are still in scope for the lambdas that
  // refer to them.
  action_test::RunActionCases(server, cases);
}

// The service list and the change log page alike: a page and a size that are not 0 in decimal
// over the whole 32-bit range, and the order when set, as the query's exact bytes (its keys in
// byte order).
TEST_F(InferenceClientTest, ServiceListAndChangeLogPageAlike) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  using Params = std::map<std::string, std::string>;  // encoded; in byte order, as sent
  // The paging member holds the parameters expected for these inputs, already percent-encoded, so
  // it can be joined into a raw query without further work.
  struct Case {
    int32_t page, size;
    std::string orderBy, order;
    Params paging;
  };
  // The rows cover both ends of the 32-bit range and show that only 0 is left out; -1 is sent. In
  // the text row, "&" becomes %26, "=" becomes %3D, a space becomes %20 and not "+", and "é"
  // becomes its two UTF-8 bytes, %C3%A9.
  const Case cases[] = {
      {0, 0, "", "", {}},
      {kMin, -1, "", "", {{"pageNumber", "-2147483648"}, {"pageSize", "-1"}}},
      {1, 0, "", "asc", {{"pageNumber", "1"}, {"order", "asc"}}},
      {0, kMax, "a&b=c é", "", {{"pageSize", "2147483647"}, {"orderBy", "a%26b%3Dc%20%C3%A9"}}},
      {kMax,
       kMin,
       "createdAt",
       "desc",
       {{"pageNumber", "2147483647"},
        {"pageSize", "-2147483648"},
        {"orderBy", "createdAt"},
        {"order", "desc"}}},
  };
  // Merges the operation's own parameters with the paging ones and joins them in map order. For
  // example, action=DescribeServices with page 1 and order asc gives
  // "action=DescribeServices&order=asc&pageNumber=1". The first map is taken by value, so the
  // insertion does not touch the caller's data.
  auto query = [](Params params, const Params& paging) {
    params.insert(paging.begin(), paging.end());
    std::string q;
    for (const auto& [k, v] : params) q += (q.empty() ? "" : "&") + k + "=" + v;
    return q;
  };
  for (const auto& tc : cases) {
    const std::string list = query({{"action", "DescribeServices"}}, tc.paging);
    SCOPED_TRACE(list);
    // Forgets the requests of the previous case, so that indexes 0 to 2 below refer to the three
    // calls of this one.
    server.Clear();
    ASSERT_TRUE(cli.ListService({tc.page, tc.size, tc.orderBy, tc.order, "console"}));
    ASSERT_TRUE(cli.ListChange({"svc-1", 0, tc.page, tc.size, tc.orderBy, tc.order}));
    // Repeats the call with a change type that is not 0. changeType sorts directly after action,
    // ahead of the paging keys, while serviceId sorts after them, so this checks that the extra
    // key lands in its sorted place.
    ASSERT_TRUE(cli.ListChange({"svc-1", 3, tc.page, tc.size, tc.orderBy, tc.order}));
    const auto sent = server.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].rawQuery, list);
    EXPECT_EQ(sent[1].rawQuery,
              query({{"action", "DescribeServiceChangelogs"}, {"serviceId", "svc-1"}}, tc.paging));
    EXPECT_EQ(sent[2].rawQuery, query({{"action", "DescribeServiceChangelogs"},
                                       {"serviceId", "svc-1"},
                                       {"changeType", "3"}},
                                      tc.paging));
  }
}

// The free functions take a sender and a finished body, while the client methods encode the body
// from the record. Here the record supplies only the query: its ServiceId is sent, but the name
// "ignored" must not appear in the body.
TEST_F(InferenceClientTest, RequestFunctionsSendTheBodyAsGiven) {
  // UpdateService does not derive the body from the record.
  auto body = qiz::NewBodyFromString(R"({"any":"thing"})");
  ASSERT_TRUE(body);
  api::UpdateServiceArgs args;
  args.ServiceId = "svc-1";
  args.ServiceConf.Name = "ignored";
  auto got = api::UpdateService(*cli.DefaultClient, *body, args);
  ASSERT_TRUE(got) << got.error().message();
  action_test::CheckActionRequest(
      server.LastRequest(),
      {"POST", {{"action", "ModifyService"}, {"serviceId", "svc-1"}}, R"({"any":"thing"})"});

  // Drops the request recorded above, so the count of 0 refers only to the call with a null body,
  // which must fail before anything is sent.
  server.Clear();
  EXPECT_FALSE(api::CreateService(*cli.DefaultClient, nullptr, "t"));
  EXPECT_EQ(server.RequestCount(), 0u);
}

// JSON has no way to write NaN or infinity, so encoding the configuration fails. Both operations
// that send a configuration must report that failure and not send a partial or altered body.
TEST_F(InferenceClientTest, UnwritableConfSendsNothing) {
  for (float bad : {std::nanf(""), INFINITY}) {
    auto conf = SampleConf();
    (*conf.Hpa.MetricBased->ScaleIndicators.CustomIndicators)["qps"] = bad;
    EXPECT_FALSE(cli.CreateService(conf, "t"));
    api::UpdateServiceArgs args;
    args.ServiceConf = conf;
    EXPECT_FALSE(cli.UpdateService(args));
  }
  // The count covers both bad values and both operations, four calls in all.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// A cleared sender is refused before anything else: the same refusal whether the operation
// takes its arguments as they are or writes a body first, also for a body that cannot be written.
TEST_F(InferenceClientTest, ClearedSenderRefusesEveryKindOfOperation) {
  cli.SetQizClient(nullptr);
  auto unwritable = SampleConf();
  (*unwritable.Hpa.MetricBased->ScaleIndicators.CustomIndicators)["qps"] = std::nanf("");
  api::UpdateServiceArgs update;
  update.ServiceConf = SampleConf();
  // The operations run while this list is being built; the loop below only inspects the outcomes.
  // StatusOf reduces their different result types to one status type so they fit in a single list.
  const std::vector<std::pair<const char*, util::Status>> calls = {
      {"list", testsupport::StatusOf(cli.ListService({}))},
      {"create", testsupport::StatusOf(cli.CreateService(SampleConf(), "t"))},
      {"create, unwritable", testsupport::StatusOf(cli.CreateService(unwritable, "t"))},
      {"update", testsupport::StatusOf(cli.UpdateService(update))},
  };
  for (const auto& [name, st] : calls) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "client can not be nil");
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Each answer is queued right before the call meant to receive it, so a new check must keep its
// answer and its call together. Otherwise later calls would decode the wrong body.
TEST_F(InferenceClientTest, AnswersDecodedOrRefused) {
  // A failure reported in the body of a successful exchange is a result, not an error.
  server.Enqueue(FakeResponse::Json(
      200, R"({"serviceId":"","code":"QuotaExceeded","message":"no quota","requestId":"r-9"})"));
  auto withCode = cli.CreateService(SampleConf(), "t");
  ASSERT_TRUE(withCode) << withCode.error().message();
  EXPECT_EQ(withCode->Code, "QuotaExceeded");
  EXPECT_EQ(withCode->Message, "no quota");
  EXPECT_EQ(withCode->RequestId, "r-9");

  server.Enqueue(FakeResponse::Json(200, R"({"serviceId":"svc-2","requestId":"r"})"));
  auto updated = cli.UpdateService({});
  ASSERT_TRUE(updated) << updated.error().message();
  // The member is spelled ServiecId, but it is filled from the JSON key "serviceId".
  EXPECT_EQ(updated->ServiecId, "svc-2");

  // Null list elements read as empty records.
  server.Enqueue(FakeResponse::Json(
      200,
      R"({"pods":[null,{"instanceId":"ins-1","status":{"blocked":true,"createdAt":4294967295},)"
      R"("containers":[null,{"containerId":"c1","status":{"containerStatus":"Running"}}]}]})"));
  auto pods = cli.ListPod({"svc-1"});
  ASSERT_TRUE(pods) << pods.error().message();
  // The null element keeps its place in the list, so the real pod stays at index 1. The same holds
  // for the containers inside it. The createdAt value 4294967295 is the largest a uint32 can hold
  // and must arrive unchanged.
  ASSERT_EQ(pods->Pods->size(), 2u);
  EXPECT_EQ((*pods->Pods)[0].InstanceId, "");
  EXPECT_EQ((*pods->Pods)[1].InstanceId, "ins-1");
  EXPECT_TRUE((*pods->Pods)[1].Status.Blocked);
  EXPECT_EQ((*pods->Pods)[1].Status.CreatedAt, 4294967295u);
  ASSERT_EQ((*pods->Pods)[1].Containers->size(), 2u);
  EXPECT_EQ((*(*pods->Pods)[1].Containers)[1].Status.ContainerStatus, "Running");

  server.Enqueue(FakeResponse::Json(
      200, R"({"service":{"svc-1":{"status":3,"availableIns":1,"totalIns":2,"hazard":true}}})"));
  auto stats = cli.ListServiceStats({});
  ASSERT_TRUE(stats) << stats.error().message();
  // The answer's "service" object decodes to a map keyed by service id, hence the lookup by
  // "svc-1".
  EXPECT_EQ(stats->Service->at("svc-1").TotalIns, 2);
  EXPECT_TRUE(stats->Service->at("svc-1").Hazard);

  // A negative uint32 time, and one beyond uint32.
  for (const char* body :
       {R"({"changeLogs":[{"createdAt":-1}]})", R"({"changeLogs":[{"createdAt":4294967296}]})"}) {
    server.Enqueue(FakeResponse::Json(200, body));
    auto bad = cli.ListChange({});
    ASSERT_FALSE(bad) << body;
    // As returns null when the error is of another type, so this must be asserted before the
    // pointer is used. The kind is Type and not Syntax because the JSON is well formed and only
    // the number does not fit its field.
    ASSERT_NE(bad.error().As<codec::json::DecodeError>(), nullptr) << body;
    EXPECT_EQ(bad.error().As<codec::json::DecodeError>()->kind,
              codec::json::DecodeError::Kind::Type);
  }
  server.Enqueue(FakeResponse::Json(200, R"({"servicePodGroups":[{"totalPods":-1}]})"));
  EXPECT_FALSE(cli.ListPodGroups({"svc-1"}));
  // 2147483648 is one more than the largest signed 32-bit value. It must be refused, not wrapped
  // round to a negative total.
  server.Enqueue(FakeResponse::Json(200, R"({"totalCount":2147483648})"));
  EXPECT_FALSE(cli.ListService({}));

  server.Enqueue(FakeResponse::Json(200, "not json"));
  auto notJson = cli.ChangeDetail({"ch-1"});
  ASSERT_FALSE(notJson);
  ASSERT_NE(notJson.error().As<codec::json::DecodeError>(), nullptr);
  EXPECT_EQ(notJson.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::Syntax);

  // The body has the same kind of fields as the QuotaExceeded answer above, but the 403 status
  // turns it into an error. The caller gets a QizServiceError carrying both the HTTP status and
  // the code from the body.
  server.Enqueue(
      FakeResponse::Json(403, R"({"code":"AccessDenied","message":"no","requestId":"r-3"})"));
  auto denied = cli.ScaleService({"svc-1", 1});
  ASSERT_FALSE(denied);
  const auto* se = denied.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->StatusCode, 403);
  EXPECT_EQ(se->Code, "AccessDenied");
}

}  // namespace
