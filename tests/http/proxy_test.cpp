// Which proxy the environment names for an address, and requests that follow it through a real
// proxy.
#include "http/proxy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "http/client.hpp"
#include "support/fake_server.hpp"
#include "support/test_certs.hpp"
#include "support/tinyproxy.hpp"

namespace qiz::http {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::ScopedProxyEnv;
using testsupport::Tinyproxy;
using Env = std::map<std::string, std::string>;

// Each row's environment is a map handed over through the lookup, so the choice of proxy is tested
// without touching the process's own variables. An empty want means a direct connection.
TEST(EnvironmentProxy, ChoiceByScheme) {
  const std::string p = "http://proxy.example:3128";
  struct Case {
    std::string name;
    Env env;
    std::string url;
    std::string want;
  };
  const Case cases[] = {
      {"nothing set", {}, "https://store.example/x", ""},
      {"https", {{"HTTPS_PROXY", p}}, "https://store.example/x", p},
      {"https, lower case", {{"https_proxy", p}}, "https://store.example/x", p},
      {"http", {{"HTTP_PROXY", p}}, "http://store.example/x", p},
      {"http, lower case", {{"http_proxy", p}}, "http://store.example/x", p},
      {"http proxy is not for https", {{"HTTP_PROXY", p}}, "https://store.example/x", ""},
      {"https proxy is not for http", {{"HTTPS_PROXY", p}}, "http://store.example/x", ""},
      {"all", {{"ALL_PROXY", p}}, "http://store.example/x", p},
      {"all, lower case", {{"all_proxy", p}}, "https://store.example/x", p},
      {"the scheme's own wins over all",
       {{"ALL_PROXY", "http://all:1"}, {"HTTPS_PROXY", p}},
       "https://store.example/x",
       p},
      {"lower case wins",
       {{"https_proxy", p}, {"HTTPS_PROXY", "http://upper:1"}},
       "https://store.example/x",
       p},
      {"empty counts as unset",
       {{"https_proxy", ""}, {"HTTPS_PROXY", p}},
       "https://store.example/x",
       p},
      {"no scheme is http",
       {{"HTTPS_PROXY", "proxy.example:3128"}},
       "https://store.example/",
       "http://proxy.example:3128"},
      {"other schemes kept",
       {{"ALL_PROXY", "socks5h://127.0.0.1:1080"}},
       "https://store.example/",
       "socks5h://127.0.0.1:1080"},
      {"blanks around the value", {{"HTTPS_PROXY", "  " + p + " "}}, "https://store.example/", p},
      {"scheme in any case", {{"HTTPS_PROXY", p}}, "HTTPS://store.example/x", p},
      {"loopback is proxied unless listed", {{"HTTP_PROXY", p}}, "http://127.0.0.1:8080/", p},
  };
  for (const auto& c : cases) {
    // A name missing from the map gives an empty string, so an unset variable and an empty one
    // look alike to EnvironmentProxyFor. That is why an empty https_proxy must let the search go
    // on to HTTPS_PROXY.
    auto lookup = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(EnvironmentProxyFor(c.url, lookup), c.want) << c.name;
  }
}

// A proxy is set for both schemes throughout, and the rows vary just the list of exceptions;
// direct means that the list must win and the answer be empty.
TEST(EnvironmentProxy, NoProxyList) {
  const std::string p = "http://proxy.example:3128";
  struct Case {
    std::string noProxy;
    std::string url;
    bool direct;
  };
  const Case cases[] = {
      {"*", "https://anything.example/", true},
      {"*,other.example", "https://anything.example/", false},  // "*" only alone
      {"store.example", "https://store.example/x", true},
      {"store.example", "https://cdn.store.example/x", true},
      {"store.example", "https://mystore.example/x", false},
      {".store.example", "https://store.example/x", true},
      {".store.example", "https://a.b.store.example/x", true},
      {"*.store.example", "https://a.store.example/x", true},
      {"STORE.example", "https://Store.Example/x", true},
      {"other.example, store.example", "https://store.example/x", true},
      {"other.example store.example", "https://store.example/x", true},
      {"other.example,,", "https://store.example/x", false},
      {"store.example:8443", "https://store.example:8443/x", true},
      {"store.example:8443", "https://store.example/x", false},
      {"store.example:443", "https://store.example/x", true},
      {"10.1.2.3", "http://10.1.2.3:8080/", true},
      {"10.1.2.3", "http://10.1.2.4:8080/", false},
      {"10.0.0.0/8", "http://10.200.0.1/", true},
      {"10.0.0.0/8", "http://11.0.0.1/", false},
      {"10.0.0.0/8", "http://10.example/", false},
      {"::1", "http://[::1]:8080/", true},
      {"[::1]:8080", "http://[::1]:8080/", true},
      {"fd00::/8", "http://[fd12::1]/", true},
      {"fd00::/8", "http://[fe80::1]/", false},
      {"127.0.0.1", "http://127.0.0.1:5000/", true},
      {"localhost", "http://localhost:5000/", true},
      {"localhost", "http://127.0.0.1:5000/", false},
  };
  // The whole table runs once per spelling of the variable, with the other spelling left empty, so
  // neither can pass on the strength of the other.
  for (const bool upper : {false, true}) {
    for (const auto& c : cases) {
      auto lookup = [&](const char* name) -> std::string {
        const std::string n = name;
        // Both schemes get the same proxy, so an empty answer can come from the exception list
        // alone and not from a row's scheme.
        if (n == "HTTP_PROXY" || n == "HTTPS_PROXY") return p;
        if (n == (upper ? "NO_PROXY" : "no_proxy")) return c.noProxy;
        return {};
      };
      EXPECT_EQ(EnvironmentProxyFor(c.url, lookup), c.direct ? "" : p)
          << (upper ? "NO_PROXY=" : "no_proxy=") << c.noProxy << " " << c.url;
    }
  }
}

Request Get(const std::string& url, std::shared_ptr<Client> client) {
  Request r;
  const auto slash = url.find('/', url.find("://") + 3);
  r.SetEndpoint(url.substr(0, slash));
  r.SetUri(url.substr(slash));
  r.SetMethod("GET");
  r.SetTimeout(20);
  r.SetHTTPClient(std::move(client));
  return r;
}

// Tests put their ScopedProxyEnv in place before calling this, so the result does not depend on
// whether the variables are read when the client is made or when the request goes out.
std::shared_ptr<Client> EnvClient(std::optional<std::string> caFile = std::nullopt) {
  ClientConfig c;
  c.ProxyFromEnvironment = true;
  c.CAFile = std::move(caFile);
  return InitExclusiveHTTPClient(c);
}

TEST(EnvironmentProxy, OnlyClientsThatAskForItFollowTheEnvironment) {
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  FakeServer server;
  server.SetDefault(FakeResponse::Status(200, "ok"));
  // Several spellings name the proxy at once, so a client that wrongly looked at one of them would
  // show up in the rows that expect a direct connection.
  ScopedProxyEnv env(
      {{"http_proxy", proxy.Url()}, {"HTTP_PROXY", proxy.Url()}, {"ALL_PROXY", proxy.Url()}});
  struct Case {
    std::string name;
    std::shared_ptr<Client> client;  // null: the shared client
    bool viaProxy;
  };
  // Done before the table is built, since one row sends its request with no client of its own.
  InitClient({});
  const Case cases[] = {
      {"asks for it", EnvClient(), true},
      {"exclusive client", InitExclusiveHTTPClient({}), false},
      {"shared client", nullptr, false},
      {"default client", DefaultClient(), false},
  };
  for (const auto& c : cases) {
    // The row's index, 0 to 3, makes the path unique. The proxy's log grows over the rows, so with
    // a shared path the first row's entry would be found again for the later ones.
    const std::string path = "/" + std::to_string(&c - cases);
    auto resp = Execute(Get(server.Url() + path, c.client));
    ASSERT_TRUE(resp) << c.name << ": " << resp.error().message();
    ASSERT_TRUE(resp->ReadBody());
    auto got = server.LastRequest();
    // The server sees the bare path in both cases, though a plain HTTP request to a proxy carries
    // the full URL.
    EXPECT_EQ(got.rawPath, path) << c.name;
    // Routing is checked from both ends: the Via header that the proxy adds on the way, and the
    // proxy's own log.
    EXPECT_EQ(got.Header("Via").find("tinyproxy") != std::string::npos, c.viaProxy)
        << c.name << ": " << got.Header("Via");
    EXPECT_EQ(proxy.Log().find(server.HostPort() + path) != std::string::npos, c.viaProxy)
        << c.name;
  }

  // Listed in no_proxy: direct.
  ScopedProxyEnv listed({{"HTTP_PROXY", proxy.Url()}, {"no_proxy", "127.0.0.1"}});
  // HTTP_PROXY still names a working proxy here, so it is the no_proxy entry that keeps this
  // request away from it.
  auto resp = Execute(Get(server.Url() + "/listed", EnvClient()));
  ASSERT_TRUE(resp) << resp.error().message();
  ASSERT_TRUE(resp->ReadBody());
  EXPECT_FALSE(server.LastRequest().HasHeader("Via"));
  EXPECT_EQ(proxy.Log().find("/listed"), std::string::npos);
}

TEST(EnvironmentProxy, HttpsGoesThroughATunnelAndStillVerifies) {
  testsupport::TestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error;
  Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  FakeServer server(testsupport::TlsFiles{pki.serverCert, pki.serverKey});
  server.SetDefault(FakeResponse::Status(200, "tunnel"));
  ScopedProxyEnv env({{"HTTPS_PROXY", proxy.Url()}});

  auto resp = Execute(Get(server.Url() + "/secure", EnvClient(pki.caCert)));
  ASSERT_TRUE(resp) << resp.error().message();
  auto body = resp->ReadBody();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "tunnel");
  // The body alone would also arrive over a direct connection; the CONNECT entry naming the server
  // proves that the tunnel was used.
  EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << proxy.Log();
  EXPECT_NE(proxy.Log().find(server.HostPort()), std::string::npos) << proxy.Log();

  // Same route, but the client trusts a CA that did not sign the server's certificate. The
  // handshake inside the tunnel fails before a request is sent, so the count stays at the 1 of the
  // first exchange.
  EXPECT_FALSE(Execute(Get(server.Url() + "/secure", EnvClient(pki.otherCaCert))));
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(EnvironmentProxy, AProxyThatCannotBeReachedFailsTheRequest) {
  FakeServer server;
  // The value has no scheme, which is read as http. Nothing listens on the port, so connecting to
  // the proxy fails.
  ScopedProxyEnv env({{"HTTP_PROXY", "127.0.0.1:" + std::to_string(testsupport::ClosedPort())}});
  EXPECT_FALSE(Execute(Get(server.Url() + "/", EnvClient())));
  // Zero requests shows that the client did not fall back to a direct connection, which would have
  // succeeded.
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace qiz::http
