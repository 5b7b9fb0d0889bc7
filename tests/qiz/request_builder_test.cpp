// The request builder: its validation order, what it puts on the wire, and how answers come back.
#include "qiz/request_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qiz/core_support.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "support/string_body.hpp"
#include "util/crypto.hpp"

namespace {

using coretest::PauseLog;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::SignatureChecker;

// The sample request body. One record serves several cases: an unset optional, an omitted or
// escaped string, and a number that may have no JSON form.
struct CreateJob {
  std::string Name;
  // Carries no OmitEmpty, so an unset value goes out as null instead of being dropped.
  std::optional<int32_t> Replicas;
  std::string Note;  // "<&>" goes out escaped
  // A double, so that a test can pass NaN. JSON has no number for it, and encoding then fails
  // before anything is sent.
  double Ratio = 0;
};
// clang-format off
VOKT_RECORD(CreateJob, VOKT_FIELD(Name, "name"), VOKT_FIELD(Replicas, "replicas"),
            VOKT_FIELD(Note, "note", codec::OmitEmpty), VOKT_FIELD(Ratio, "ratio"));
// clang-format on

struct Created {
  // The answer record has no field for the "extra" key that the server adds, which shows that
  // decoding skips unknown keys.
  std::string JobId;
  std::string RequestId;
};
VOKT_RECORD(Created, VOKT_FIELD(JobId, "jobId"), VOKT_FIELD(RequestId, "requestId"));

// GoogleTest builds a new fixture for each test, so queued answers and request counts do not carry
// over. The order of the members matters: the initializer of client_ reads the address of server_
// and takes a pointer to pauses_, so both must be declared before it. They are also destroyed
// after it.
class BuilderTest : public ::testing::Test {
 protected:
  FakeServer server_;
  PauseLog pauses_;
  std::shared_ptr<qiz::QizClient> client_ =
      coretest::ClientFor(coretest::ConfigFor(server_.Url()), &pauses_);
};

// Do() reports the first thing missing, in the order url, method, client. With nothing set it
// names the url. With only the url set it names the method, although the client is missing too.
TEST_F(BuilderTest, ValidationOrderBeforeAnyTraffic) {
  struct Case {
    std::string name;
    std::string url, method;
    bool withClient;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"nothing set", "", "", false, "The url can't be null."},
      {"no url", "", "GET", true, "The url can't be null."},
      {"no method, no client", "/x", "", false, "The method can't be null."},
      {"no method", "/x", "", true, "The method can't be null."},
      {"no client", "/x", "GET", false, "The client can't be null."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = c.withClient ? qiz::NewRequestBuilder(client_) : qiz::NewRequestBuilder(nullptr);
    // The body is a valid one in every row, so it cannot be the reason for a failure.
    auto st = b.WithURL(c.url).WithMethod(c.method).WithBody(CreateJob{"n", 1, "", 0}).Do();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
    EXPECT_EQ(st.error().As<qiz::QizClientError>(), nullptr);  // plain errors
  }
  // Two of the rows hold a working client, so a request sent before the checks would show up in
  // this count.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(BuilderTest, SendsJsonBodyQueryAndHeadersAndDecodesTheAnswer) {
  server_.Enqueue(FakeResponse::Json(200, R"({"jobId":"job-42","requestId":"rq","extra":1})"));
  Created out;
  // The two query calls differ on empty values: WithQueryParam keeps "dryRun" although it is
  // empty, while WithQueryParamFilter drops "empty" and lets "pool" through because it has a
  // value.
  auto st = qiz::NewRequestBuilder(client_)
                .WithURL("/api/v1/aijobs")
                .WithMethod("POST")
                .WithQueryParam("dryRun", "")
                .WithQueryParam("queueId", "q 1")
                .WithQueryParamFilter("empty", "")
                .WithQueryParamFilter("pool", "p1")
                .WithHeader("x-qiz-extra", "v")
                .WithBody(CreateJob{"train", std::nullopt, "<&>", 0.5})
                .WithResult(&out)
                .Do();
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(out.JobId, "job-42");
  EXPECT_EQ(out.RequestId, "rq");

  auto got = server_.LastRequest();
  const std::string json =
      R"({"name":"train","replicas":null,"note":"\u003c\u0026\u003e","ratio":0.5})";
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.rawPath, "/api/v1/aijobs");
  EXPECT_EQ(got.body, json);
  EXPECT_EQ(got.Header("Content-Type"), "application/json;charset=utf-8");
  // The length counts the encoded bytes. The three characters of "<&>" take 18 bytes once escaped,
  // so a length taken before escaping would be too short.
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(json.size()));
  EXPECT_EQ(got.Header("Content-Md5"), util::Base64Encode(util::Md5(json)));
  EXPECT_EQ(got.Header("x-qiz-extra"), "v");
  const auto query = got.QueryParams();
  EXPECT_EQ(query.count("dryRun"), 1u);
  // The blank in "q 1" has to survive being encoded into the query and decoded again.
  EXPECT_EQ(query.at("queueId"), "q 1");
  EXPECT_EQ(query.at("pool"), "p1");
  EXPECT_EQ(query.count("empty"), 0u);
  // An empty value goes out as the bare name.
  EXPECT_NE(("&" + got.rawQuery + "&").find("&dryRun&"), std::string::npos) << got.rawQuery;
  // Checked against the request as it arrived, so the signature must fit what really went over the
  // wire.
  EXPECT_TRUE(SignatureChecker::ForKey(coretest::kAccessKey, coretest::kSecretKey).Verify(got));
}

// With no result record the JSON of the answer is ignored, and Do() still succeeds. With no body,
// neither a length nor a digest header is sent.
TEST_F(BuilderTest, WithoutBodyOrResult) {
  server_.Enqueue(FakeResponse::Json(200, R"({"ignored":true})"));
  ASSERT_TRUE(qiz::NewRequestBuilder(client_).WithURL("/api/v1/x").WithMethod("GET").Do());
  auto got = server_.LastRequest();
  EXPECT_EQ(got.body, "");
  EXPECT_FALSE(got.HasHeader("Content-Length"));
  EXPECT_FALSE(got.HasHeader("Content-Md5"));
  EXPECT_FALSE(got.hasQuery && !got.rawQuery.empty());
}

// Four failures from four stages: the status, the decoding, the encoding and the transport. Each
// answer is queued right before the call that uses it, and st is reused, so the order of the
// blocks matters.
TEST_F(BuilderTest, FailuresComeBackUnchanged) {
  // A failed status: the service error.
  server_.Enqueue(FakeResponse::Status(404));
  Created out;
  auto st = qiz::NewRequestBuilder(client_).WithURL("/x").WithMethod("GET").WithResult(&out).Do();
  ASSERT_FALSE(st);
  // Only the start is compared, because the text goes on with the request id.
  EXPECT_TRUE(st.error().message().starts_with("[Code: NotFound; Message: 404 Not Found"))
      << st.error().message();
  ASSERT_NE(st.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, 404);

  // An empty successful body with a result record: the decoder's end-of-input error.
  server_.Enqueue(FakeResponse::Status(200));
  st = qiz::NewRequestBuilder(client_).WithURL("/x").WithMethod("GET").WithResult(&out).Do();
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().As<codec::json::DecodeError>(), nullptr);
  EXPECT_EQ(st.error().As<codec::json::DecodeError>()->kind,
            codec::json::DecodeError::Kind::EndOfInput);

  // A body that cannot be encoded: nothing is sent.
  const size_t before = server_.RequestCount();
  st = qiz::NewRequestBuilder(client_)
           .WithURL("/x")
           .WithMethod("POST")
           .WithBody(CreateJob{"n", 1, "", std::nan("")})
           .Do();
  ASSERT_FALSE(st);
  // Compared with the count taken just before, since the earlier blocks have already reached the
  // server.
  EXPECT_EQ(server_.RequestCount(), before);

  // A transport that fails for good: the client error of the core.
  auto closed = coretest::ClientFor(
      coretest::ConfigFor("127.0.0.1:" + std::to_string(testsupport::ClosedPort())), &pauses_);
  // Nothing listens on that port, so each try fails to connect. The pauses between tries go to
  // pauses_ and cost no time.
  st = qiz::NewRequestBuilder(closed).WithURL("/x").WithMethod("GET").Do();
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_TRUE(st.error().message().starts_with("execute http request failed! Retried 3 times"));
}

// A client of another make that reports success for whatever it received.
class CannedClient final : public qiz::Client {
 public:
  explicit CannedClient(int status) : status_(status) {}
  std::shared_ptr<qiz::QizClientConfiguration> GetQizClientConfig() const override {
    return nullptr;
  }
  // Keeps a copy of the request, builds an answer with the fixed status and parses it, so that for
  // 409 the response holds a service error. It then returns success all the same, which leaves the
  // builder to look at the response itself.
  util::Status SendRequest(qiz::QizRequest& request, qiz::QizResponse& response) const override {
    seen = request;
    qiz::http::HttpResponse hr;
    hr.StatusCode = status_;
    hr.Status = std::to_string(status_) + " Canned";
    hr.Body = testsupport::NewStringBody(R"({"code":"Canned"})");
    response.SetHttpResponse(qiz::http::Response(std::move(hr), {}));
    response.ParseResponse();
    return {};
  }
  // This and the V2 variant fail on purpose: a builder that sent a request without a body through
  // either of them would break the test below.
  util::Status SendRequestFromBytes(qiz::QizRequest&, qiz::QizResponse&,
                                    std::string_view) const override {
    return util::Fail("unused");
  }
  util::Status SendRequestV2(qiz::QizRequest&, qiz::QizResponse&) const override {
    return util::Fail("unused");
  }
  // Mutable because SendRequest is const, yet has to record what it was given.
  mutable qiz::QizRequest seen;

 private:
  int status_;
};

TEST(Builder, AFailedStatusIsAnErrorEvenWhenTheSendReportsNone) {
  // The builder gets a plain pointer here, so the client has to outlive the chain. As a local
  // declared first, it does.
  CannedClient client(409);
  auto st = qiz::NewRequestBuilder(&client).WithURL("/x").WithMethod("PUT").Do();
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->Code, "Canned");

  CannedClient ok(200);
  EXPECT_TRUE(qiz::NewRequestBuilder(&ok)
                  .WithURL("/y")
                  .WithMethod("PUT")
                  .WithHeader("A", "1")
                  .WithHeader("A", "2")
                  .Do());
  EXPECT_EQ(ok.seen.Uri(), "/y");
  EXPECT_EQ(ok.seen.Method(), "PUT");
  EXPECT_EQ(ok.seen.Header("A"), "2");  // the last value of a name wins
  // Without WithBody the request has no body object at all, not an empty one, and its length is 0.
  EXPECT_EQ(ok.seen.Body(), nullptr);
  EXPECT_EQ(ok.seen.Length(), 0);
}

}  // namespace
