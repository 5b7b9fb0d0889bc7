// What the tests of concurrent exchanges share: a request to a fake server on a given client, the
// body of a response (or the error's text), and the names of the fake they use
// (`using namespace httptest;` brings all of them in).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "http/client.hpp"
#include "support/fake_server.hpp"

namespace qiz::http::httptest {

using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

inline Request To(const std::shared_ptr<Client>& client, const testsupport::FakeServer& server,
                  const std::string& method, const std::string& path) {
  Request r;
  r.SetEndpoint(server.Url());
  r.SetMethod(method);
  r.SetUri(path);
  r.SetHTTPClient(client);
  return r;
}

inline Request Get(const std::shared_ptr<Client>& client, const testsupport::FakeServer& server,
                   const std::string& path) {
  return To(client, server, "GET", path);
}

// The body of a request, or the error's text after "error: ".
inline std::string BodyOf(util::Result<Response> resp) {
  if (!resp) return "error: " + resp.error().message();
  auto body = resp->ReadBody();
  return body ? *body : "error: " + body.error().message();
}

}  // namespace qiz::http::httptest
