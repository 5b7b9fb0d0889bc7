#include <gtest/gtest.h>

#include "services/vokt/interface.hpp"
#include "services/vokt/v2/interface.hpp"
#include "support/fake_server.hpp"

namespace services::vokt {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

TEST(Facade, ConstructionFailuresComeBackUnchanged) {
  const Endpoints fixed{.Global = "127.0.0.1:1", .Beijing = "127.0.0.1:1"};
  struct Case {
    const char *ak, *sk, *endpoint, *want;
  };
  const Case cases[] = {
      // The resource and inference families alone would build without an endpoint.
      {"AK", "SK", "", "endpoint can not be empty"},
      {"", "SK", "127.0.0.1:2", "accessKeyId should not be empty"},
      {"AK", "", "127.0.0.1:2", "secretKey should not be empty"},
  };
  for (const auto& c : cases) {
    auto f = NewClient(c.ak, c.sk, c.endpoint, fixed);
    ASSERT_FALSE(f) << c.want;
    EXPECT_EQ(f.error().message(), c.want);
  }
  // The version-2 facade needs no endpoint: it sends to the global one.
  EXPECT_TRUE(v2::NewClient("AK", "SK", "", fixed));
}

TEST(Facade, OperationsReachTheirFamilies) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(200, R"({"requestId":"r","result":{}})"));
  auto f = NewClient("AK", "SK", server.HostPort(), {.Global = "127.0.0.1:1", .Beijing = ""});
  ASSERT_TRUE(f) << f.error().message();
  const auto& facade = **f;

  ASSERT_TRUE(facade.ListJobs({.ResourcePoolID = "p", .PageNo = 1, .PageSize = 5}));
  EXPECT_EQ(server.LastRequest().rawPath, "/api/v1/aijobs");
  ASSERT_TRUE(facade.GetResourcePool("p"));
  EXPECT_EQ(server.LastRequest().rawPath, "/api/v1/resourcepools/p");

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
    EXPECT_EQ(req.QueryParams()["action"], a.action);
    EXPECT_EQ(req.Header("version"), "v2");
  }
}

TEST(Facade, VersionTwoPoolsTakeACopyAndQueuesTheCallersRecord) {
  FakeServer server;
  server.SetDefault(FakeResponse::Json(200, R"({"requestId":"r","result":{}})"));
  auto f = v2::NewClient("AK", "SK", "", {.Global = server.HostPort(), .Beijing = ""});
  ASSERT_TRUE(f) << f.error().message();

  v2::api::DescribeResourcePoolsRequest pools{.ResourcePoolType = "common"};
  ASSERT_TRUE((*f)->DescribeResourcePools(pools));
  EXPECT_EQ(pools.PageNumber, 0);
  EXPECT_EQ(server.LastRequest().QueryParams()["pageNumber"], "1");

  v2::api::DescribeResourceQueuesRequest queues{.ResourcePoolID = "p1"};
  ASSERT_TRUE((*f)->DescribeResourceQueues(queues));
  EXPECT_EQ(queues.PageNumber, 1);
  EXPECT_EQ(queues.PageSize, 10);
}

}  // namespace
}  // namespace services::vokt
