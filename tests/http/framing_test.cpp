// How a response states its body's length: Content-Length lines that disagree, or one that is
// not a plain decimal number of at most 63 bits, make the response's framing invalid, and the
// exchange fails as a transport failure does. The fake really sends such lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "http/client.hpp"
#include "support/fake_server.hpp"

namespace qiz::http {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

class Framing : public ::testing::Test {
 protected:
  util::Result<Response> Send(const std::string& method, const FakeResponse& answer) {
    server_.Enqueue(answer);
    Request r;
    r.SetEndpoint(server_.Url());
    r.SetMethod(method);
    r.SetUri("/api/v1/aijobs/job-7");
    r.SetHeader("Host", r.Host());
    r.SetHTTPClient(client_);
    return Execute(r);
  }
  // An answer "hello" under the given Content-Length lines, on a connection closed after it.
  static FakeResponse Hello(const std::vector<std::string>& lengths) {
    FakeResponse a = FakeResponse::Status(200, "hello");
    for (const auto& l : lengths) a.WithHeader("Content-Length", l);
    a.close = true;
    return a;
  }

  // The lines as a trace shows them: "[5][7]".
  static std::string Lines(const std::vector<std::string>& lengths) {
    std::string lines;
    for (const auto& l : lengths) lines += "[" + l + "]";
    return lines;
  }

  FakeServer server_;
  std::shared_ptr<Client> client_ = InitExclusiveHTTPClient({});
};

TEST_F(Framing, AnInvalidContentLengthFailsTheExchange) {
  struct Case {
    std::vector<std::string> lengths;
    // What the error says about them; "" where libcurl refuses the line itself, in words of its
    // own, before the headers are complete.
    std::string fault;
  };
  const std::vector<Case> cases = {
      {{"5", "7"}, R"(conflicting Content-Length values "5" and "7")"},
      {{"5", "5", "50"}, R"(conflicting Content-Length values "5" and "50")"},
      {{"5, 7"}, R"(conflicting Content-Length values "5" and "7")"},
      {{"99999999999999999999999"}, R"(invalid Content-Length "99999999999999999999999")"},
      {{"9223372036854775808"}, R"(invalid Content-Length "9223372036854775808")"},
      {{"-5"}, ""},
      {{"+5"}, R"(invalid Content-Length "+5")"},
      {{"5x"}, R"(invalid Content-Length "5x")"},
      {{"0x5"}, R"(invalid Content-Length "0x5")"},
      {{"5 5"}, R"(invalid Content-Length "5 5")"},
      {{"5,"}, R"(invalid Content-Length "5,")"},
      {{"5", "abc"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Lines(c.lengths));
    auto resp = Send("GET", Hello(c.lengths));
    ASSERT_FALSE(resp) << "status " << resp->StatusCode();
    const std::string head = "Get \"" + server_.Url() + "/api/v1/aijobs/job-7\": ";
    const std::string& text = resp.error().message();
    if (c.fault.empty()) {
      EXPECT_TRUE(text.starts_with(head)) << text;
      EXPECT_NE(text.find("Content-Length"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, head + "malformed HTTP response: " + c.fault);
    }
  }
}

TEST_F(Framing, AgreeingLengthsAreOneLength) {
  for (const auto& lengths :
       std::vector<std::vector<std::string>>{{"5"}, {"5", "5"}, {"5, 5"}, {"05"}, {"5", "005"}}) {
    SCOPED_TRACE(Lines(lengths));
    auto resp = Send("GET", Hello(lengths));
    ASSERT_TRUE(resp) << resp.error().message();
    EXPECT_EQ(resp->ContentLength(), 5);
    auto body = resp->ReadBody();
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, "hello");
  }
}

TEST_F(Framing, TheLargestLengthIsSixtyThreeBits) {
  // A HEAD answer states the length of what a GET would bring, and sends none of it.
  FakeResponse head = FakeResponse::Status(200);
  head.WithHeader("Content-Length", "9223372036854775807");
  auto resp = Send("HEAD", head);
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->ContentLength(), std::numeric_limits<int64_t>::max());

  FakeResponse beyond = FakeResponse::Status(200);
  beyond.WithHeader("Content-Length", "9223372036854775808");
  EXPECT_FALSE(Send("HEAD", beyond));
}

}  // namespace
}  // namespace qiz::http
