// Execute against real peers: a TLS server whose CA the test makes, and a real HTTP proxy.
#include <gtest/gtest.h>

#include "http/client.hpp"
#include "support/fake_server.hpp"
#include "support/test_certs.hpp"
#include "support/tinyproxy.hpp"

namespace qiz::http {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::Tinyproxy;

// The endpoint is set before Host() is read for the header. The client is left to the caller,
// since it is what the tests vary.
Request Get(const std::string& endpoint, const std::string& uri) {
  Request r;
  r.SetEndpoint(endpoint);
  r.SetMethod("GET");
  r.SetUri(uri);
  r.SetHeader("Host", r.Host());
  r.SetTimeout(20);
  return r;
}

// noVerify is passed on so that tests can show the switch does not weaken the check against
// caFile.
std::shared_ptr<Client> ClientTrusting(const std::string& caFile, bool noVerify = false) {
  ClientConfig c;
  c.CAFile = caFile;
  c.NoVerifySSL = noVerify;
  return InitExclusiveHTTPClient(c);
}

// pki_ is declared before server_ and so is destroyed after it: the certificates outlive the
// server that was started with them.
class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use server_
    // without a null check.
    ASSERT_TRUE(pki_.ok()) << pki_.error;
    server_ = std::make_unique<FakeServer>(testsupport::TlsFiles{pki_.serverCert, pki_.serverKey});
    server_->SetDefault(FakeResponse::Status(200, "secure"));
  }
  testsupport::TestPki pki_;
  std::unique_ptr<FakeServer> server_;
};

TEST_F(TlsTest, TrustedCaIsAccepted) {
  // The certificate has to hold for the address as well as the name. Each host gets a new client,
  // so no connection is shared between the two, and the count of 2 accounts for both.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    Request r = Get("https://" + host + ":" + std::to_string(server_->Port()), "/tls");
    r.SetHTTPClient(ClientTrusting(pki_.caCert));
    auto resp = Execute(r);
    ASSERT_TRUE(resp) << host << ": " << resp.error().message();
    EXPECT_EQ(resp->StatusCode(), 200);
    auto body = resp->ReadBody();
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "secure");
  }
  EXPECT_EQ(server_->RequestCount(), 2u);
}

TEST_F(TlsTest, UntrustedCaIsRefusedEvenWhenVerificationIsSwitchedOff) {
  ClientConfig noVerify;
  noVerify.NoVerifySSL = true;
  noVerify.CAFile = pki_.otherCaCert;
  // The switch is set once more after the merge, so the last row carries it whatever the merge
  // made of it.
  ClientConfig merged = MergeWithDefaultConfig(noVerify);
  merged.NoVerifySSL = true;  // even set on a complete configuration by hand
  struct Case {
    std::string name;
    std::shared_ptr<Client> client;
  };
  // The rows differ in where the trust comes from and how the switch gets in: the system's store,
  // which does not know the test's CA, a different CA, and the switch through either way of
  // building a client.
  const Case cases[] = {
      {"system store", InitExclusiveHTTPClient({})},
      {"another CA", ClientTrusting(pki_.otherCaCert)},
      {"another CA, no-verify switch", ClientTrusting(pki_.otherCaCert, true)},
      {"transport built with the switch",
       std::make_shared<Client>(NewTransportCustom(merged), std::nullopt, false)},
  };
  for (const auto& c : cases) {
    Request r = Get(server_->Url(), "/tls");
    r.SetHTTPClient(c.client);
    auto resp = Execute(r);
    ASSERT_FALSE(resp) << c.name;
    // The message must speak of the certificate; otherwise an unrelated failure, such as a refused
    // connection, would pass as a refusal.
    EXPECT_NE(resp.error().message().find("certificate"), std::string::npos)
        << c.name << ": " << resp.error().message();
  }
  // The refusal comes during the handshake, so not one request reached the server.
  EXPECT_EQ(server_->RequestCount(), 0u);
}

TEST(ProxyTest, RequestNamingAProxyGoesThroughItAndOnlyThatRequest) {
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  FakeServer server;
  server.SetDefault(FakeResponse::Status(200, "via?"));
  // Both requests share this client, so the second also shows that a proxy named by one request
  // does not stick to the client or its kept connections.
  auto client = InitExclusiveHTTPClient({});

  Request viaProxy = Get(server.Url(), "/through");
  viaProxy.SetHTTPClient(client);
  viaProxy.SetProxyUrl(proxy.Url());
  viaProxy.SetParam("q", "1");
  viaProxy.SetHeader("Authorization", "signed");
  auto a = Execute(viaProxy);
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(a->ReadBody());
  auto got = server.LastRequest();
  EXPECT_EQ(got.rawPath, "/through");
  EXPECT_EQ(got.rawQuery, "q=1");
  EXPECT_NE(got.Header("Via").find("tinyproxy"), std::string::npos) << got.Header("Via");
  EXPECT_EQ(got.Header("Authorization"), "signed");
  // libcurl adds this header by itself when it sends plain HTTP through a proxy; the server must
  // not see it.
  EXPECT_FALSE(got.HasHeader("Proxy-Connection"));

  Request direct = Get(server.Url(), "/direct");
  direct.SetHTTPClient(client);
  auto b = Execute(direct);
  ASSERT_TRUE(b) << b.error().message();
  ASSERT_TRUE(b->ReadBody());
  EXPECT_FALSE(server.LastRequest().HasHeader("Via"));
  // The log is checked for both paths: finding /through shows that it does record requests, which
  // gives the absence of /direct its meaning.
  EXPECT_NE(proxy.Log().find("/through"), std::string::npos);
  EXPECT_EQ(proxy.Log().find("/direct"), std::string::npos);
}

TEST(ProxyTest, HttpsThroughTheProxyStillVerifiesTheServer) {
  testsupport::TestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error;
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  FakeServer server(testsupport::TlsFiles{pki.serverCert, pki.serverKey});
  server.SetDefault(FakeResponse::Status(200, "tunnel"));

  Request trusted = Get(server.Url(), "/tunnel");
  trusted.SetHTTPClient(ClientTrusting(pki.caCert));
  trusted.SetProxyUrl(proxy.Url());
  auto ok = Execute(trusted);
  ASSERT_TRUE(ok) << ok.error().message();
  auto body = ok->ReadBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "tunnel");
  EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos);

  Request untrusted = Get(server.Url(), "/tunnel");
  // The wrong CA together with the no-verify switch: going through a proxy must not open a way
  // around verification either.
  untrusted.SetHTTPClient(ClientTrusting(pki.otherCaCert, true));
  untrusted.SetProxyUrl(proxy.Url());
  EXPECT_FALSE(Execute(untrusted));
  // The 1 is the trusted exchange; the refused one ended before its request was sent.
  EXPECT_EQ(server.RequestCount(), 1u);
}

// The server itself is up and reachable, so a silent fallback to a direct connection would make
// the exchange succeed and raise the count above 0.
TEST(ProxyTest, UnusableProxyFailsTheExchange) {
  FakeServer server;
  Request r = Get(server.Url(), "/");
  r.SetHTTPClient(InitExclusiveHTTPClient({}));
  r.SetProxyUrl("http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
  auto resp = Execute(r);
  ASSERT_FALSE(resp);
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace qiz::http
