// The development-instance client against the recording fake server: construction, every
// operation's request (method, query, header, exact body), and the answers it decodes or
// refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "action_test_support.hpp"
#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/dev/client.hpp"
#include "services/vokt/dev/dev_instance.hpp"
#include "support/fake_server.hpp"

namespace dev = services::vokt::dev;
using action_test::Expected;
using testsupport::FakeResponse;
using testsupport::FakeServer;

namespace {

using DevClientTest = action_test::ActionClientTest<dev::Client, &dev::NewClient>;

// Tests the development-instance client in stages: building it, sending, decoding, and swapping
// what it sends through. Construction is checked on its own, without any request. The sending test
// fills argument records, pairs each call with an expected request and leaves sending and
// comparing to the shared case runner, which relies on the fixture answering with a fixed request
// id. The later tests call the request functions directly, queue answers of their own, or replace
// the underlying client on a live object.
TEST(DevNewClient, Refusals) {
  struct Case {
    const char* ak;
    const char* sk;
    const char* endpoint;
    const char* want;
  };
  // The checks run in a fixed order, endpoint, access key, secret key, and only the first failure
  // is reported. Row three has an endpoint but no keys and so names the access key; row four fills
  // that in and gets as far as the secret key.
  const Case cases[] = {
      {"", "", "", "endpoint can not be empty"},  // the endpoint is looked at first
      {"ak", "sk", "", "endpoint can not be empty"},
      {"", "", "127.0.0.1:1", "accessKeyId should not be empty"},
      {"ak", "", "127.0.0.1:1", "secretKey should not be empty"},
  };
  for (const auto& c : cases) {
    auto got = dev::NewClient(c.ak, c.sk, c.endpoint, action_test::UnusedEndpoints());
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST(DevNewClient, ThreeClientsDefaultOnTheGivenEndpoint) {
  auto got = dev::NewClient("ak", "sk", "dev.example:8080",
                            {.Global = "global.example", .Beijing = "bj.example"});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->DefaultClient && got->RegionClient && got->GlobalClient);
  EXPECT_EQ(got->DefaultClient->Config->Endpoint, "dev.example:8080");
  EXPECT_EQ(got->RegionClient->Config->Endpoint, "global.example");
  EXPECT_EQ(got->GlobalClient->Config->Endpoint, "bj.example");
  EXPECT_EQ(got->DefaultClient->Config->Region, "bj");
  EXPECT_EQ(got->GetQizClient(), got->DefaultClient);
}

// The argument records are built first and captured by reference in the lambdas. This works
// because the cases run at the end of this same function, while the records are still alive; a
// table kept longer would refer to dead objects.
TEST_F(DevClientTest, EveryOperationSendsItsRequest) {
  auto rid = [](const auto& r) { return action_test::RequestIdOf(r); };

  // Only the name is set, yet the expected body lists every key: unset records as null, unset text
  // as "" and the flag as false. This document type leaves nothing out.
  dev::CreateDevInstanceArgs onlyName;
  onlyName.Name = "dev-1";
  dev::CreateDevInstanceArgs update;
  update.Name = "dev-1";
  update.Id = "d-1";
  update.Conf.emplace().Envs.emplace();
  (*update.Conf->Envs)["B"] = "2";
  (*update.Conf->Envs)["A"] = "1";
  // B was put in before A, but the body must show A first: the output order comes from the keys,
  // not from insertion. Unset parts within conf are written too, for example "image":null and
  // "updatedAt":0.
  const std::string updateBody =
      R"({"name":"dev-1","id":"d-1","conf":{"resourcePool":null,"resources":null,"image":null,)"
      R"("access":null,"scheduleConf":null,"workspaceDir":"","envs":{"A":"1","B":"2"},)"
      R"("startCmd":"","volumnConfs":null,"updatedAt":0},"visibleScope":null,"notify":null,)"
      R"("isPublicMgmt":false,"creator":"","creatorId":""})";

  dev::ListDevInstanceArgs listAll;
  listAll.QueryKey = "devInstanceName";
  // The space and the & have to be escaped. A bare & would cut the value in two, and the piece
  // count in CheckQuery would be 12 instead of the 11 expected parameters.
  listAll.QueryVal = "my dev & co";
  listAll.ResourcePoolId = "rp-1";
  listAll.QueueName = "q1";
  listAll.OnlyMyDevs = true;
  listAll.PageNumber = 2;
  listAll.PageSize = 50;
  listAll.Status = "3";
  listAll.OrderBy = "createdAt";
  listAll.Order = "desc";

  // PageNumber stays 0 and is left out of the query, unlike the dataset listings, which send zero
  // pages.
  dev::ListDevInstanceArgs pageSizeOnly;
  pageSizeOnly.PageSize = 10;
  dev::ListDevInstanceArgs negativePage;
  // Only zero counts as unset: -1 goes out as "-1".
  negativePage.PageNumber = -1;
  negativePage.OnlyMyDevs = false;

  dev::ListDevInstanceEventArgs eventsAll{.DevInstanceId = "d-1",
                                          .PageNumber = 1,
                                          .PageSize = 20,
                                          .StartTime = "2024-05-01T08:00:00+08:00",
                                          .EndTime = "2024-05-02T08:00:00+08:00",
                                          .EventType = "Warning",
                                          .Message = "镜像 拉取"};

  // Parameters left empty are treated in two ways, and the table shows both: lists and events drop
  // them, while describe, start, stop, delete and the image-pack detail send an empty id as a bare
  // key. CheckQuery looks for that bare form in the raw query, because after decoding
  // "devInstanceId" and "devInstanceId=" could not be told apart.
  const std::vector<action_test::ActionCase> cases = {
      {"create with only a name",
       [&] { return rid(cli.CreateDevInstance(onlyName)); },
       {"POST",
        {{"action", "CreateDevInstance"}},
        R"({"name":"dev-1","id":"","conf":null,"visibleScope":null,"notify":null,)"
        R"("isPublicMgmt":false,"creator":"","creatorId":""})"}},
      {"update sends the whole document",
       [&] { return rid(cli.UpdateDevInstance(update)); },
       {"POST", {{"action", "ModifyDevInstance"}}, updateBody}},
      {"list with nothing set",
       [&] { return rid(cli.ListDevInstance({})); },
       {"GET", {{"action", "DescribeDevInstances"}}, ""}},
      {"list with everything set",
       [&] { return rid(cli.ListDevInstance(listAll)); },
       {"GET",
        {{"action", "DescribeDevInstances"},
         {"pageNumber", "2"},
         {"pageSize", "50"},
         {"queryKey", "devInstanceName"},
         {"queryVal", "my dev & co"},
         {"queueName", "q1"},
         {"resourcePoolId", "rp-1"},
         {"onlyMyDevs", "true"},
         {"status", "3"},
         {"orderBy", "createdAt"},
         {"order", "desc"}},
        ""}},
      {"list, page size only",
       [&] { return rid(cli.ListDevInstance(pageSizeOnly)); },
       {"GET", {{"action", "DescribeDevInstances"}, {"pageSize", "10"}}, ""}},
      {"list, negative page sent as is",
       [&] { return rid(cli.ListDevInstance(negativePage)); },
       {"GET", {{"action", "DescribeDevInstances"}, {"pageNumber", "-1"}}, ""}},
      {"describe",
       [&] { return rid(cli.QueryDevInstanceDetail({"d-1"})); },
       {"GET", {{"action", "DescribeDevInstance"}, {"devInstanceId", "d-1"}}, ""}},
      {"describe with an empty id sends it bare",
       [&] { return rid(cli.QueryDevInstanceDetail({})); },
       {"GET", {{"action", "DescribeDevInstance"}, {"devInstanceId", ""}}, ""}},
      {"start",
       [&] { return rid(cli.StartDevInstance({"d-1"})); },
       {"POST", {{"action", "StartDevInstance"}, {"devInstanceId", "d-1"}}, ""}},
      {"start, empty id",
       [&] { return rid(cli.StartDevInstance({})); },
       {"POST", {{"action", "StartDevInstance"}, {"devInstanceId", ""}}, ""}},
      {"stop, empty id",
       [&] { return rid(cli.StopDevInstance({})); },
       {"POST", {{"action", "StopDevInstance"}, {"devInstanceId", ""}}, ""}},
      {"stop",
       [&] { return rid(cli.StopDevInstance({"d-2"})); },
       {"POST", {{"action", "StopDevInstance"}, {"devInstanceId", "d-2"}}, ""}},
      {"delete, empty id",
       [&] { return rid(cli.DeleteDevInstance({})); },
       {"POST", {{"action", "DeleteDevInstance"}, {"devInstanceId", ""}}, ""}},
      {"delete",
       [&] { return rid(cli.DeleteDevInstance({"d-3"})); },
       {"POST", {{"action", "DeleteDevInstance"}, {"devInstanceId", "d-3"}}, ""}},
      {"timed stop",
       [&] {
         // Filled by position: instance id, delay, enable flag. Here the id travels in the body
         // and the query holds nothing but the action, unlike start and stop.
         return rid(cli.TimedStopDevInstance({"d-1", 3600, true}));
       },
       {"POST",
        {{"action", "TimedStopDevInstance"}},
        R"({"devInstanceId":"d-1","delaySec":3600,"enable":true})"}},
      {"events with nothing set (no empty instance id)",
       [&] { return rid(cli.ListDevInstanceEvent({})); },
       {"GET", {{"action", "DescribeDevInstanceEvents"}}, ""}},
      {"events with everything set",
       [&] { return rid(cli.ListDevInstanceEvent(eventsAll)); },
       {"GET",
        {{"action", "DescribeDevInstanceEvents"},
         {"pageNumber", "1"},
         {"pageSize", "20"},
         {"devInstanceId", "d-1"},
         {"startTime", "2024-05-01T08:00:00+08:00"},
         {"endTime", "2024-05-02T08:00:00+08:00"},
         {"eventType", "Warning"},
         {"message", "镜像 拉取"}},
        ""}},
      {"image-pack job",
       [&] {
         return rid(cli.CreateDevInstanceImagePackJob(
             {"img", "v1", "reg.example", "ns", "u", "p<w>", "d-1"}));
       },
       {"POST",
        {{"action", "CreateDevInstanceImagePackJob"}},
        R"({"imageName":"img","imageTag":"v1","registry":"reg.example","namespace":"ns",)"
        R"("username":"u","password":"p\u003cw\u003e","devInstanceId":"d-1"})"}},
      {"image-pack job detail, both ids always",
       [&] {
         return rid(cli.DevInstanceImagePackJobDetail({"", ""}));
       },
       {"GET",
        {{"action", "DescribeDevInstanceImagePackJob"},
         {"imagePackJobId", ""},
         {"devInstanceId", ""}},
        ""}},
      {"image-pack job detail",
       [&] {
         return rid(cli.DevInstanceImagePackJobDetail({"j", "d"}));
       },
       {"GET",
        {{"action", "DescribeDevInstanceImagePackJob"},
         {"imagePackJobId", "j"},
         {"devInstanceId", "d"}},
        ""}},
  };

  // A call that fails, or that does not send exactly one request, ends the run of the table, as
  // those checks are fatal in the runner. A wrong detail in a request is only recorded, and the
  // remaining cases still run.
  action_test::RunActionCases(server, cases);
}

TEST_F(DevClientTest, RequestFunctionsTakeAnySenderAndEncodedBody) {
  auto body = qiz::NewBodyFromString(R"({"name":"raw"})");
  ASSERT_TRUE(body);
  auto got = dev::CreateDevInstance(*cli.DefaultClient, *body);
  ASSERT_TRUE(got) << got.error().message();
  // The bytes pass through unchanged. Had they gone by way of the argument record, the body would
  // also hold "id":"" and the other keys that record always writes.
  action_test::CheckActionRequest(server.LastRequest(),
                                  {"POST", {{"action", "CreateDevInstance"}}, R"({"name":"raw"})"});

  // A missing body is refused before anything is sent.
  server.Clear();
  auto none = dev::UpdateDevInstance(*cli.DefaultClient, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(DevClientTest, AnswersDecodedOrRefused) {
  // A failure reported in the body of a successful exchange is a result, not an error.
  server.Enqueue(FakeResponse::Json(
      200, R"({"code":"DevInstanceNotFound","message":"no such instance","requestId":"r-9"})"));
  auto withCode = cli.StartDevInstance({"d-x"});
  // The status decides between result and error here, not the code in the body. A caller therefore
  // has to look at Code to notice this refusal.
  ASSERT_TRUE(withCode) << withCode.error().message();
  EXPECT_EQ(withCode->Code, "DevInstanceNotFound");
  EXPECT_EQ(withCode->Message, "no such instance");
  EXPECT_EQ(withCode->RequestId, "r-9");

  // Lists with null elements.
  server.Enqueue(FakeResponse::Json(
      200, R"({"devInstances":[null,{"id":"d-1","name":"one","status":3,"resources":)"
           R"({"cpus":4}}],"totalCount":2,"requestId":"r-2"})"));
  auto list = cli.ListDevInstance({});
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->DevInstances->size(), 2u);
  // A null element becomes an empty optional and keeps its place, so the size stays 2 and index 1
  // is still the second element. Test each element before following it.
  EXPECT_FALSE((*list->DevInstances)[0].has_value());
  EXPECT_EQ((*list->DevInstances)[1]->ID, "d-1");
  EXPECT_EQ((*list->DevInstances)[1]->Resources->CPUs, 4);
  EXPECT_EQ(list->TotalCount, 2);

  server.Enqueue(FakeResponse::Json(200, R"({"events":[{"reason":"Pulled","count":2},null]})"));
  dev::ListDevInstanceEventArgs eventArgs;
  eventArgs.DevInstanceId = "d-1";
  auto events = cli.ListDevInstanceEvent(eventArgs);
  ASSERT_TRUE(events) << events.error().message();
  ASSERT_EQ(events->Events->size(), 2u);
  EXPECT_EQ((*events->Events)[0]->Count, 2);
  EXPECT_FALSE((*events->Events)[1].has_value());

  // Detail record with its nested parts.
  server.Enqueue(FakeResponse::Json(
      200,
      R"({"devInstance":{"id":"d-1","loginInfo":{"jupyter":{"url":"https://j"}},)"
      R"("timedStopDevInstance":{"startTime":1700000000,"delaySec":60},"createdAt":2147483647}})"));
  auto detail = cli.QueryDevInstanceDetail({"d-1"});
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_EQ(detail->DevInstance.LoginInfo->Jupyter.URL, "https://j");
  EXPECT_EQ(detail->DevInstance.TimedStopDevInstance->DelaySec, 60);
  EXPECT_EQ(detail->DevInstance.CreatedAt, 2147483647);

  // Beyond int32: the decoding fails and no result comes back.
  server.Enqueue(FakeResponse::Json(200, R"({"devInstance":{"createdAt":2147483648}})"));
  // The answer before held 2147483647, the largest int32, and was accepted; 2147483648 is one too
  // many. It is refused with kind Type instead of wrapping round to a negative time.
  auto tooLate = cli.QueryDevInstanceDetail({"d-1"});
  ASSERT_FALSE(tooLate);
  ASSERT_NE(tooLate.error().As<codec::json::DecodeError>(), nullptr);
  EXPECT_EQ(tooLate.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::Type);

  // The lower edge: int32 ends at -2147483648, and this is one below it.
  server.Enqueue(FakeResponse::Json(200, R"({"totalCount":-2147483649})"));
  auto tooSmall = cli.ListDevInstanceEvent({});
  ASSERT_FALSE(tooSmall);
  EXPECT_NE(tooSmall.error().As<codec::json::DecodeError>(), nullptr);

  // An empty successful body is an end-of-input error.
  server.Enqueue(FakeResponse::Json(200, ""));
  // Even a delete needs a body in its answer: with none, the call is reported as an error although
  // the status was 200. An error here does not prove that the server did nothing.
  auto empty = cli.DeleteDevInstance({"d-1"});
  ASSERT_FALSE(empty);
  ASSERT_NE(empty.error().As<codec::json::DecodeError>(), nullptr);
  EXPECT_EQ(empty.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::EndOfInput);

  // A failed status is the service error, unchanged.
  server.Enqueue(
      FakeResponse::Json(404, R"({"code":"NotFound","message":"gone","requestId":"r-4"})"));
  auto missing = cli.QueryDevInstanceDetail({"d-1"});
  ASSERT_FALSE(missing);
  const auto* se = missing.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->StatusCode, 404);
  EXPECT_EQ(se->Code, "NotFound");
  EXPECT_EQ(missing.error().message(), "[Code: NotFound; Message: gone; RequestId: r-4]");
}

TEST_F(DevClientTest, SetQizClientRedirectsLaterOperations) {
  FakeServer other;
  other.SetDefault(FakeResponse::Json(200, R"({"requestId":"other"})"));
  auto second = dev::NewClient(action_test::kAk, action_test::kSk, other.HostPort(),
                               action_test::UnusedEndpoints());
  ASSERT_TRUE(second);
  cli.SetQizClient(second->DefaultClient);
  EXPECT_EQ(cli.GetQizClient(), second->DefaultClient);
  auto got = cli.StopDevInstance({"d-1"});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->RequestId, "other");
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(other.RequestCount(), 1u);

  // The setter accepts null; the effect shows at the next call, which returns an error and sends
  // nothing, so the count below stays at 1.
  cli.SetQizClient(nullptr);
  auto none = cli.StopDevInstance({"d-1"});
  ASSERT_FALSE(none);
  EXPECT_EQ(other.RequestCount(), 1u);
}

}  // namespace
