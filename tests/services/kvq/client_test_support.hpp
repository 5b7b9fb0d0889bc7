// Helpers of the object storage client tests: a client of a fake service without retries, an
// option that cannot be applied, and a fixture with a fake and its client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/kvq/api/options.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"
#include "util/error.hpp"

namespace kvqtest {

// An option that cannot be applied.
inline services::kvq::api::Option Failing() {
  return [](services::kvq::api::OptionMap&) -> util::Status { return util::Fail("bad option"); };
}

// A client of the fake on endpoint without retries.
inline std::shared_ptr<services::kvq::Client> ClientOn(const std::string& endpoint,
                                                       bool pathStyle = false) {
  services::kvq::KvqClientConfiguration config;
  config.AccessKeyId = kAk;
  config.SecretKey = kSk;
  config.Endpoint = endpoint;
  config.ExclusiveHTTPClient = true;
  config.PathStyleEnable = pathStyle;
  config.Retry = services::kvq::api::NewKvqRetryPolicy(0, 0, 0);
  config.Settings = *Settings();
  auto client = services::kvq::NewClientWithConfig(config);
  EXPECT_TRUE(client) << client.error().message();
  return client ? *client : nullptr;
}

// A fake service answering DefaultReply() to every request, and a client of it.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetDefault(DefaultReply());
    server.ActAsStorage();
    client = ClientOn(server.HostPort());
    ASSERT_NE(client, nullptr);
  }

  virtual testsupport::FakeResponse DefaultReply() const {
    return testsupport::FakeResponse::Json(200, "{}");
  }

  testsupport::FakeServer server;
  std::shared_ptr<services::kvq::Client> client;
};

// The names a test of the client's wrappers uses, for `using namespace kvqtest::client_names;`:
// those of the operation tables, and the client helpers above.
namespace client_names {
using namespace kvq_ops_test::names;
namespace kvq = services::kvq;
using kvqtest::ClientOn;
using kvqtest::ClientTest;
using kvqtest::Failing;
}  // namespace client_names

}  // namespace kvqtest
