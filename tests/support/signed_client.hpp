// The head of a platform binding's tests against the recording fake server: the key pair the
// binding's client signs with and the fake's signature check uses, fixed endpoints that nothing
// listens on (a request that reached them would fail the test), and a client on the fake.
//
//   using namespace testsupport::signed_client;
//   using PoolOperations = OneClientTest<Client, &NewClient>;
//   TEST_F(PoolOperations, ...) { auto got = cli_->GetResourcePool(...); ... }
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "services/vokt/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/signature_checker.hpp"

namespace testsupport::signed_client {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::SignatureChecker;
using testsupport::StatusOf;
using Query = std::map<std::string, std::string>;

inline constexpr const char* kAk = "AKLTbinding";
inline constexpr const char* kSk = "binding-secret-key";
inline const services::vokt::Endpoints kFixed{.Global = "127.0.0.1:1", .Beijing = "127.0.0.1:2"};

// out = make(kAk, kSk, the server's URL, kFixed); a client that cannot be built fails the test
// there, and from SetUp keeps the test's body from running.
template <class Client, class Make>
void ConnectTo(const FakeServer& server, Make make, std::shared_ptr<Client>& out) {
  auto made = make(kAk, kSk, server.Url(), kFixed);
  ASSERT_TRUE(made) << made.error().message();
  out = *made;
}

// The fake (answering 200 with "{}" where a case says nothing else) and cli_, a client of it
// made by MakeClient.
template <class Client, auto MakeClient>
class OneClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetDefault(FakeResponse::Json(200, "{}"));
    ConnectTo(server_, MakeClient, cli_);
  }

  FakeServer server_;
  std::shared_ptr<Client> cli_;
};

}  // namespace testsupport::signed_client
