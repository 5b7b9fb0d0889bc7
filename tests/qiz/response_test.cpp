// Parsing of received responses into status, ids and service errors, and decoding of bodies.
#include "qiz/response.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "support/string_body.hpp"

namespace {

using namespace std::chrono_literals;

// Builds a received response by hand and parses it, as a client would after a send. An empty id
// leaves its header out altogether, so a test can tell a missing header from a present one. The
// two id headers are spelled in different case on purpose, since lookup must not depend on it.
qiz::QizResponse Parsed(int status, std::string statusText, std::string body,
                        std::string requestId = "hdr-req", std::string debugId = "hdr-dbg") {
  qiz::http::HttpResponse hr;
  hr.StatusCode = status;
  hr.Status = std::move(statusText);
  hr.Proto = "HTTP/1.1";
  if (!requestId.empty()) hr.Headers.Add("X-Qiz-Request-Id", requestId);
  if (!debugId.empty()) hr.Headers.Add("x-qiz-debug-id", debugId);
  hr.Headers.Add("Content-Type", "application/json");
  hr.Body = testsupport::NewStringBody(std::move(body));
  qiz::QizResponse r;
  // The response has to be set before it is parsed, because parsing reads its status, headers and
  // body. The 12ms are the elapsed time that a later test reads back.
  r.SetHttpResponse(qiz::http::Response(std::move(hr), 12ms));
  r.ParseResponse();
  return r;
}

// The body was consumed (read to its end, or closed).
bool NothingLeft(const qiz::QizResponse& r) {
  char buf[8];
  auto n = r.Body()->Read(std::span<char>(buf));
  // A failed read counts as nothing left too, since a closed body may answer with an error instead
  // of zero bytes.
  return !n || *n == 0;
}

// Shows how a service error is put together. An empty body takes its code from the status and its
// message from the status text. A JSON body supplies the code, and its message and request id
// replace the status text and the header's id when present. A body that cannot be decoded gives
// MalformedJSON.
TEST(CoreResponse, ParseTable) {
  struct Case {
    std::string name;
    int status;
    std::string statusText;
    std::string body;
    std::string wantCode, wantMessage, wantRequestId;
  };
  const std::vector<Case> cases = {
      {"404 without body", 404, "404 Not Found", "", "NotFound", "404 Not Found", "hdr-req"},
      {"403 without body", 403, "403 Forbidden", "", "AccessDenied", "403 Forbidden", "hdr-req"},
      {"412 without body", 412, "412 Precondition Failed", "", "PreconditionFailed",
       "412 Precondition Failed", "hdr-req"},
      {"400 without body", 400, "400 Bad Request", "", "InvalidHTTPRequest", "400 Bad Request",
       "hdr-req"},
      {"500 without body", 500, "500 Internal Server Error", "", "InternalError",
       "500 Internal Server Error", "hdr-req"},
      {"other status: the reason phrase without blanks", 418, "418 I'm a teapot", "", "I'mateapot",
       "418 I'm a teapot", "hdr-req"},
      {"a status text without reason phrase", 599, "599", "", "", "599", "hdr-req"},
      {"plain text body", 500, "500 Internal Server Error", "upstream exploded", "MalformedJSON",
       "Service json error message decode failed", "hdr-req"},
      {"a field of the wrong kind", 500, "500 Internal Server Error",
       R"({"code":"X","statusCode":"five hundred"})", "MalformedJSON",
       "Service json error message decode failed", "hdr-req"},
      {"only blanks are not an empty body", 502, "502 Bad Gateway", "  \n", "MalformedJSON",
       "Service json error message decode failed", "hdr-req"},
      {"only a code keeps the status text and the header's id", 400, "400 Bad Request",
       R"({"code":"Http400"})", "Http400", "400 Bad Request", "hdr-req"},
      {"all three fields", 409, "409 Conflict",
       R"({"code":"Conflict","message":"exists","requestId":"body-req"})", "Conflict", "exists",
       "body-req"},
      {"keys in any case, unknown keys skipped, trailing text ignored", 404, "404 Not Found",
       R"({"CODE":"NoSuchJob","Message":"gone","extra":{"a":[1,2]}} trailing junk)", "NoSuchJob",
       "gone", "hdr-req"},
      {"null leaves the preset", 503, "503 Service Unavailable", R"({"message":null})", "",
       "503 Service Unavailable", "hdr-req"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Parsed(c.status, c.statusText, c.body);
    EXPECT_EQ(r.StatusCode(), c.status);
    EXPECT_EQ(r.StatusText(), c.statusText);
    EXPECT_EQ(r.RequestId(), "hdr-req");  // always the header's
    EXPECT_EQ(r.DebugId(), "hdr-dbg");
    EXPECT_TRUE(r.IsFail());
    // An ASSERT, because the next line dereferences the optional. A failure here ends the whole
    // test, so the rows after it do not run.
    ASSERT_TRUE(r.ServiceError().has_value());
    const auto& se = *r.ServiceError();
    EXPECT_EQ(se.Code, c.wantCode);
    EXPECT_EQ(se.Message, c.wantMessage);
    EXPECT_EQ(se.RequestId, c.wantRequestId);
    EXPECT_EQ(se.StatusCode, c.status);
    // The body was read whole and closed: nothing is left for the caller.
    EXPECT_TRUE(NothingLeft(r));
  }
}

// A 2xx answer gets no service error and its body is not touched by parsing, so the caller can
// still read all of it.
TEST(CoreResponse, SuccessLeavesTheBodyForTheCaller) {
  auto r = Parsed(200, "200 OK", R"({"a":1})", "", "");
  EXPECT_FALSE(r.ServiceError().has_value());
  EXPECT_EQ(r.RequestId(), "");
  EXPECT_EQ(r.DebugId(), "");
  // The header was added as "Content-Type" and is found in lower case. A header that is absent
  // reads as an empty string, not as an error.
  EXPECT_EQ(r.Header("content-type"), "application/json");
  EXPECT_EQ(r.Header("missing"), "");
  EXPECT_EQ(r.Headers().at("Content-Type"), "application/json");
  EXPECT_EQ(r.ElapsedTime(), 12ms);
  auto body = r.Body()->ReadAllAndClose();
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, R"({"a":1})");
}

// Redirects and 304 follow the same rules as the failures from 400 up: without a body, "301 Moved
// Permanently" gives the code "MovedPermanently", and with one the JSON fields win. The last two
// checks show that 204 and 299 still count as success.
TEST(CoreResponse, AnAnswerOutside2xxCarriesAServiceError) {
  struct Case {
    int status;
    std::string statusText, body, wantCode, wantMessage;
  };
  const std::vector<Case> cases = {
      {301, "301 Moved Permanently", "", "MovedPermanently", "301 Moved Permanently"},
      {304, "304 Not Modified", "", "NotModified", "304 Not Modified"},
      {307, "307 Temporary Redirect", R"({"code":"TemporaryRedirect","message":"go"})",
       "TemporaryRedirect", "go"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusText);
    auto r = Parsed(c.status, c.statusText, c.body);
    ASSERT_TRUE(r.ServiceError().has_value());
    EXPECT_EQ(r.ServiceError()->Code, c.wantCode);
    EXPECT_EQ(r.ServiceError()->Message, c.wantMessage);
    EXPECT_EQ(r.ServiceError()->RequestId, "hdr-req");
    EXPECT_EQ(r.ServiceError()->StatusCode, c.status);
    EXPECT_TRUE(NothingLeft(r));
  }
  EXPECT_FALSE(Parsed(204, "204 No Content", "").ServiceError().has_value());
  EXPECT_FALSE(Parsed(299, "299 Odd", "").ServiceError().has_value());
}

// The limit lies between 399 and 400. An answer such as 301 carries a service error without being
// a failure by this test, so IsFail and ServiceError are not interchangeable.
TEST(CoreResponse, IsFailAtFourHundred) {
  EXPECT_FALSE(Parsed(399, "399 Odd", "").IsFail());
  EXPECT_TRUE(Parsed(400, "400 Bad Request", "").IsFail());
  // A response that never received anything has status 0, which is below the limit and so is no
  // failure.
  EXPECT_FALSE(qiz::QizResponse().IsFail());
  EXPECT_EQ(qiz::QizResponse().StatusCode(), 0);
}

TEST(CoreResponse, ServiceErrorText) {
  // Empty fields keep their labels in the text. The status code is not part of it and can only be
  // read from the typed detail.
  EXPECT_EQ(qiz::NewQizServiceError("", "", "", 500).Error(), "[Code: ; Message: ; RequestId: ]");
  const auto se = qiz::NewQizServiceError("NotFound", "404 Not Found", "r-1", 404);
  EXPECT_EQ(se.Error(), "[Code: NotFound; Message: 404 Not Found; RequestId: r-1]");
  // The conversion keeps both the text and the typed record, so callers can print the error or ask
  // for its StatusCode.
  const util::Error e = se.ToError();
  EXPECT_EQ(e.message(), se.Error());
  ASSERT_NE(e.As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(e.As<qiz::QizServiceError>()->StatusCode, 404);
  // Asking for another error type gives null, which is how callers tell an answer of the service
  // from a failure in the client.
  EXPECT_EQ(e.As<qiz::QizClientError>(), nullptr);
  // Wrapped by a caller, the detail is still found.
  const util::Error wrapped = util::Wrapf(e, "failed to get service details: {}", e.message());
  // Wrapping changes the message, but the search for the detail goes through to the wrapped error.
  ASSERT_NE(wrapped.As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(wrapped.As<qiz::QizServiceError>()->Code, "NotFound");

  const auto ce = qiz::NewQizClientError("unexpected reader");
  EXPECT_EQ(ce.Error(), "unexpected reader");
  EXPECT_EQ(ce.ToError().message(), "unexpected reader");
  EXPECT_NE(ce.ToError().As<qiz::QizClientError>(), nullptr);
}

// The target of decoding. Replicas is a number so that a string in its place can provoke a type
// error.
struct Job {
  std::string Name;
  int32_t Replicas = 0;
  std::string Queue;
};
// clang-format off
VOKT_RECORD(Job, VOKT_FIELD(Name, "name"), VOKT_FIELD(Replicas, "replicas"),
            VOKT_FIELD(Queue, "queue"));
// clang-format on

TEST(CoreResponse, ParseJsonBody) {
  {
    // Key "NAME" fills the field "name", because case is ignored, and "unknown" is skipped.
    auto r = Parsed(200, "200 OK", R"({"NAME":"j","replicas":2,"unknown":true})");
    Job job;
    job.Queue = "kept";  // a field the body leaves out keeps its value
    ASSERT_TRUE(r.ParseJsonBody(job));
    EXPECT_EQ(job.Name, "j");
    EXPECT_EQ(job.Replicas, 2);
    EXPECT_EQ(job.Queue, "kept");
    EXPECT_TRUE(NothingLeft(r));  // closed
  }
  {
    // An empty body is not taken for an empty record: a caller that asks for a result gets an
    // error even though the status is 200.
    auto r = Parsed(200, "200 OK", "");
    Job job;
    auto st = r.ParseJsonBody(job);
    ASSERT_FALSE(st);
    ASSERT_NE(st.error().As<codec::json::DecodeError>(), nullptr);
    EXPECT_EQ(st.error().As<codec::json::DecodeError>()->kind,
              codec::json::DecodeError::Kind::EndOfInput);
  }
  {
    // Here the decoder's own error reaches the caller with its kind. The same mistake in the body
    // of a failed answer turns into a MalformedJSON service error instead.
    auto r = Parsed(200, "200 OK", R"({"replicas":"two"})");
    Job job;
    auto st = r.ParseJsonBody(job);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().As<codec::json::DecodeError>()->kind,
              codec::json::DecodeError::Kind::Type);
  }
  {
    qiz::QizResponse none;  // no response at all: the decoder's end-of-input error
    Job job;
    EXPECT_FALSE(none.ParseJsonBody(job));
  }
}

}  // namespace
