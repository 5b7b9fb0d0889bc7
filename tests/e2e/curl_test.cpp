// `vokt curl` as a user runs it: the built binary, a profile whose region points at a fake
// platform, and a server that checks what arrives, signature included.
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/signature_checker.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::RunResult;
using testsupport::Sandbox;
using testsupport::SignatureChecker;

constexpr const char* kAK = "AKCURLTEST";
constexpr const char* kSK = "SKcurl-secret-9f8e7d";
constexpr const char* kNoEndpoint =
    "URL中未包含host且配置文件中无有效endpoint，请在URL中指定完整地址或配置region\n";

// "YYYY-MM-DDTHH:MM:SSZ".
bool IsUtcDate(const std::string& s) {
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

class Curl : public ::testing::Test {
 protected:
  Curl() {
    sb.PointEverythingAt(server.HostPort());
    sb.WriteDefaultProfile("cn-bjtest", kAK, kSK);
  }

  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), "curl");
    RunResult r = sb.Run(args);
    // Whatever happened, the secret key never reaches the console.
    EXPECT_EQ(r.out.find(kSK), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kSK), std::string::npos) << r.err;
    return r;
  }

  // The one request the run sent, with its signature checked. The transport adds the body
  // length itself, so that header may arrive without being signed.
  RecordedRequest OnlyRequest() {
    EXPECT_EQ(server.RequestCount(), 1u);
    RecordedRequest req = server.LastRequest();
    SignatureChecker::Options opts;
    opts.mayArriveUnsigned = {"content-length"};
    auto check = SignatureChecker::ForKey(kAK, kSK, opts).Verify(req);
    EXPECT_TRUE(check) << check.canonicalRequest;
    EXPECT_EQ(check.accessKeyId, kAK);
    EXPECT_EQ(check.expireSeconds, 1800);
    // The date header and the signature name the same second.
    EXPECT_EQ(check.signingDate, req.Header("x-qiz-date"));
    return req;
  }

  FakeServer server;
  Sandbox sb;
};

TEST_F(Curl, PathOnlyGoesSignedToTheProfileEndpoint) {
  server.Enqueue(FakeResponse::Json(200, R"({"ok":true})").WithHeader("x-qiz-request-id", "rid-1"));
  auto r = Run({"-H", "version: v2", "/?action=DescribeDatasets"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "HTTP Status: 200 OK\nRequestId: rid-1\n---\n{\n  \"ok\": true\n}\n");
  EXPECT_EQ(r.err, "");

  auto req = OnlyRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.rawPath, "/");
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{{"action", "DescribeDatasets"}}));
  EXPECT_EQ(req.Header("Host"), server.HostPort());
  EXPECT_EQ(req.HeaderCount("Host"), 1u);
  EXPECT_EQ(req.Header("User-Agent"), "vokt-cli/curl");
  EXPECT_EQ(req.Header("version"), "v2");
  EXPECT_EQ(req.Header("Content-Type"), "application/json;charset=utf-8");
  EXPECT_TRUE(IsUtcDate(req.Header("x-qiz-date"))) << req.Header("x-qiz-date");
  EXPECT_TRUE(req.Header("Authorization").starts_with(std::string("qiz-auth-v1/") + kAK + "/"));
  // The request core's extras stay out: no request id, no Expect, no Accept, no body.
  for (const char* absent :
       {"x-qiz-request-id", "Expect", "Accept", "Content-Length", "Transfer-Encoding"}) {
    EXPECT_FALSE(req.HasHeader(absent)) << absent;
  }
  EXPECT_EQ(req.body, "");
}

TEST_F(Curl, TargetsAndQueryDecoding) {
  FakeServer other;  // named by full URLs only; the profile points at `server`
  const std::string full = "http://" + other.HostPort();
  struct Case {
    std::string arg;
    bool toOther;
    std::string decodedPath;
    std::map<std::string, std::string> query;
  };
  const std::vector<Case> cases = {
      {"/v1/jobs?name=a+b&x=%2F%E4%B8%AD&empty&=anon",
       false,
       "/v1/jobs",
       {{"name", "a b"}, {"x", "/中"}, {"empty", ""}, {"", "anon"}}},
      // A query alone; a repeated name keeps its first value.
      {"?a=1&a=2", false, "/", {{"a", "1"}}},
      {"", false, "/", {}},
      // A path is taken as written: its escapes are sent as characters of the path.
      {"/raw%20path", false, "/raw%20path", {}},
      // A "://" inside the query does not make the argument a URL.
      {"/p?next=http://elsewhere.example/x", false, "/p", {{"next", "http://elsewhere.example/x"}}},
      {"relative/x", false, "relative/x", {}},
      {full, true, "/", {}},
      {full + "?x=1", true, "/", {{"x", "1"}}},
      // A full URL's path is decoded; pairs that do not decode are dropped without an error.
      {full + "/a%20b/c?q=1&bad=%zz&q=2&k=v+w#frag", true, "/a b/c", {{"q", "1"}, {"k", "v w"}}},
      {"HTTP://" + other.HostPort() + "/up", true, "/up", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    server.Clear();
    other.Clear();
    auto r = Run({c.arg});
    ASSERT_EQ(r.status, 0) << r.out;
    FakeServer& hit = c.toOther ? other : server;
    FakeServer& missed = c.toOther ? server : other;
    EXPECT_EQ(missed.RequestCount(), 0u);
    ASSERT_EQ(hit.RequestCount(), 1u);
    auto req = hit.LastRequest();
    // What a server decodes from the wire path: the path as the command meant it.
    std::string expectPath = c.decodedPath.starts_with('/') ? c.decodedPath : "/" + c.decodedPath;
    EXPECT_EQ(req.DecodedPath(), expectPath);
    EXPECT_EQ(req.QueryParams(), c.query);
    EXPECT_EQ(req.Header("Host"), hit.HostPort());
    SignatureChecker::Options opts;
    auto check = SignatureChecker::ForKey(kAK, kSK, opts).Verify(req);
    EXPECT_TRUE(check) << check.canonicalRequest;
  }
}

TEST_F(Curl, FullUrlWorksWithoutAProfileEndpoint) {
  // A region the table lacks gives no endpoint: a path has nowhere to go, a full URL does.
  sb.WriteDefaultProfile("cn-mars", kAK, kSK);
  auto r = Run({"/?action=DescribeDatasets"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kNoEndpoint);
  EXPECT_EQ(server.RequestCount(), 0u);

  r = Run({"http://" + server.HostPort() + "/?action=DescribeDatasets"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(OnlyRequest().Header("Host"), server.HostPort());
}

TEST_F(Curl, ArgumentsThatFailBeforeSending) {
  const std::string hp = server.HostPort();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"/?a=%zz"}, "query字符串解析失败: invalid URL escape \"%zz\"\n"},
      {{"/?ok=1&b=%4"}, "query字符串解析失败: invalid URL escape \"%4\"\n"},
      {{"/?a%g=1"}, "query字符串解析失败: invalid URL escape \"%g\"\n"},
      {{"http://127.0.0.1:8x/"},
       "URL解析失败: parse \"http://127.0.0.1:8x/\": invalid port \":8x\" after host\n"},
      {{"http://[::1/x"}, "URL解析失败: parse \"http://[::1/x\": missing ']' in host\n"},
      {{"http://" + hp + "/a%zzb"},
       "URL解析失败: parse \"http://" + hp + "/a%zzb\": invalid URL escape \"%zz\"\n"},
      {{"http://bad host/"},
       "URL解析失败: parse \"http://bad host/\": invalid character \" \" in host name\n"},
      {{"http://" + hp + "/a\tb"},
       "URL解析失败: parse \"http://" + hp +
           "/a\\tb\": net/url: invalid control character in URL\n"},
      {{"http://us er@" + hp + "/"},
       "URL解析失败: parse \"http://us er@" + hp + "/\": net/url: invalid userinfo\n"},
      {{"http:///" + hp + "/x"}, "请求失败: http: no Host in request URL\n"},
      {{}, "accepts 1 arg(s), received 0\n"},
      {{"/a", "/b"}, "accepts 1 arg(s), received 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(Curl, HeaderRules) {
  auto r = Run({"-X", "post", "-H", "Accept: a, b", "-H", "  X-Mixed-Case  :  padded value  ", "-H",
                "no colon here", "-H", "X-Twice: first", "-H", "X-Twice: second", "-H",
                "X-Url: http://h:1/x", "-H", "x-qiz-extra: signed", "/x"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto req = OnlyRequest();
  EXPECT_EQ(req.method, "POST");
  // The list is read like a CSV line: " b" is an item of its own without ":" and is skipped.
  EXPECT_EQ(req.Header("Accept"), "a");
  EXPECT_EQ(req.HeaderCount("Accept"), 1u);
  EXPECT_EQ(req.Header("X-Mixed-Case"), "padded value");
  EXPECT_EQ(req.Header("X-Twice"), "second");
  EXPECT_EQ(req.HeaderCount("X-Twice"), 1u);
  EXPECT_EQ(req.Header("X-Url"), "http://h:1/x");
  // Names go out as written.
  auto names = req.HeaderNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "X-Mixed-Case"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "x-qiz-extra"), names.end());
  for (const auto& n : names) EXPECT_NE(n, "no colon here");
  auto check = SignatureChecker::ForKey(kAK, kSK).Verify(req);
  EXPECT_NE(check.signedHeaders.find("x-qiz-extra"), std::string::npos) << check.signedHeaders;

  // A quoted item may hold a comma.
  server.Clear();
  r = Run({"-H", "\"Accept: a, b\",X-Other: o", "/x"});
  ASSERT_EQ(r.status, 0) << r.out;
  req = OnlyRequest();
  EXPECT_EQ(req.Header("Accept"), "a, b");
  EXPECT_EQ(req.Header("X-Other"), "o");
}

TEST_F(Curl, LineBreaksInMethodOrHeadersAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"-X", "GET\r\nX-Injected: 1", "/"},
      {"-X", "GET\n", "/"},
      {"-H", "X-A: a\rInjected: 1", "/"},
      {"-H", "X-A: a\nInjected: 1", "/"},
      {"-H", "X\nB: v", "/"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    auto r = Run(args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out.find("Injected: 1\n"), std::string::npos) << r.out;
  }
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(Curl, ControlBytesInAHeaderValueAreRefusedBeforeSending) {
  struct Case {
    std::string header, name;
  };
  const Case cases[] = {
      {"X-A: a\x01"
       "b",
       "X-A"},
      {"X-Colour: \x1b[31mred", "X-Colour"},
      {"version: v2\x7f", "version"},
      {"X-Unit: a\x1f"
       "b",
       "X-Unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Run({"-H", c.header, "/api/v1/aijobs"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "请求失败: net/http: invalid header field value for \"" + c.name + "\"\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(server.ConnectionCount(), 0);

  // Tabs, blanks and bytes from 0x80 up (UTF-8 text) are a value's own.
  const std::string value = "a\tb c \xe4\xbd\xa0\xe5\xa5\xbd";
  auto r = Run({"-H", "X-Text: " + value, "/api/v1/aijobs"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(OnlyRequest().Header("X-Text"), value);
}

TEST_F(Curl, ContentTypeRules) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> contentTypes;  // every Content-Type line, any case, in arrival order
    std::string body;
  };
  const std::vector<Case> cases = {
      {{"/"}, {"application/json;charset=utf-8"}, ""},
      {{"-d", R"({"a":1})", "/"}, {"application/json"}, R"({"a":1})"},
      {{"-H", "Content-Type: text/plain", "-d", "hello", "/"}, {"text/plain"}, "hello"},
      {{"-H", "CONTENT-TYPE: text/plain", "-d", "hello", "/"}, {"text/plain"}, "hello"},
      {{"-H", "Content-Type: text/plain", "/"}, {"text/plain"}, ""},
      // Without a body only the exact name counts, so the default joins the lower-case item.
      {{"-H", "content-type: text/plain", "/"},
       {"text/plain", "application/json;charset=utf-8"},
       ""},
      {{"-H", "Content-Type:", "/"}, {"application/json;charset=utf-8"}, ""},
      // The method does not matter: a GET with data carries it.
      {{"-X", "GET", "-d", "payload", "/"}, {"application/json"}, "payload"},
      {{"-X", "DELETE", "/"}, {"application/json;charset=utf-8"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    server.Clear();
    auto r = Run(c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    auto req = OnlyRequest();
    std::vector<std::string> got;
    for (const auto& [name, value] : req.headers) {
      if (name.size() == 12 && strncasecmp(name.c_str(), "content-type", 12) == 0) {
        got.push_back(value);
      }
    }
    std::sort(got.begin(), got.end());
    auto want = c.contentTypes;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(req.body, c.body);
    if (!c.body.empty()) {
      EXPECT_EQ(req.Header("Content-Length"), std::to_string(c.body.size()));
    }
  }
}

TEST_F(Curl, OutputOfEveryAnswer) {
  struct Case {
    FakeResponse answer;
    std::string out;
  };
  const std::vector<Case> cases = {
      // JSON is re-indented with its key order, number text and escapes kept.
      {FakeResponse::Json(200, R"({"z":1.50,"a":[1,{},[]],"s":"\u003c\n","n":null})")
           .WithHeader("X-Qiz-Request-Id", "req-42"),
       "HTTP Status: 200 OK\nRequestId: req-42\n---\n"
       "{\n  \"z\": 1.50,\n  \"a\": [\n    1,\n    {},\n    []\n  ],\n"
       "  \"s\": \"\\u003c\\n\",\n  \"n\": null\n}\n"},
      {FakeResponse::Status(404, "not json {").WithHeader("x-qiz-request-id", "r404"),
       "HTTP Status: 404 Not Found\nRequestId: r404\n---\nnot json {\n"},
      {FakeResponse::Status(204), "HTTP Status: 204 No Content\nRequestId: \n---\n\n"},
      {FakeResponse::Json(400, R"({"code":"InvalidParameter"})"),
       "HTTP Status: 400 Bad Request\nRequestId: \n---\n{\n  \"code\": \"InvalidParameter\"\n}\n"},
      {[] {
         FakeResponse f = FakeResponse::Status(418, "[1,2] trailing");
         f.reason = "Short And Stout";
         return f;
       }(),
       "HTTP Status: 418 Short And Stout\nRequestId: \n---\n[1,2] trailing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    server.Clear();
    server.Enqueue(c.answer);
    auto r = Run({"/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Deeply nested answers: beyond the depth the decoders accept the body is printed as it came,
// below it the indented form (which grows with the depth) is written out as it is produced.
// The run is bounded in memory and time, as an answer that runs away would be.
TEST_F(Curl, DeeplyNestedAnswersUnderAMemoryBound) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto boundedRun = [&] {
    testsupport::RunOptions o;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string bound = "";  // a sanitizer reserves more address space than any bound
#else
    const std::string bound = "ulimit -v 1048576 && ";
#endif
    o.args = {"-c", bound + "exec \"$0\" \"$@\"", VOKT_BINARY, "curl", "/"};
    o.cwd = sb.work();
    o.timeout = std::chrono::seconds(30);
    std::map<std::string, std::string> env = {{"HOME", sb.home().string()},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"VOKT_SETTINGS", sb.settings_path().string()},
                                              {"LANG", "C.UTF-8"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
    return testsupport::RunProgram("/bin/sh", o, env);
  };
  const std::string head = "HTTP Status: 200 OK\nRequestId: \n---\n";
  for (size_t depth : {size_t{100000}, size_t{1001}}) {
    SCOPED_TRACE(depth);
    server.Clear();
    server.Enqueue(FakeResponse::Json(200, nested(depth)));
    RunResult r = boundedRun();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_TRUE(r.out == head + nested(depth) + "\n") << r.out.substr(0, 300);
  }
  // At the limit: indented, the innermost [] at 999 levels.
  server.Clear();
  server.Enqueue(FakeResponse::Json(200, nested(1000)));
  RunResult r = boundedRun();
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_TRUE(r.out.starts_with(head + "[\n  [\n    [\n")) << r.out.substr(0, 300);
  EXPECT_NE(r.out.find("\n" + std::string(2 * 999, ' ') + "[]\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n  ]\n]\n"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 + 1998 + 1);
}

TEST_F(Curl, SendsOnceWithoutRetrying) {
  // Statuses the request core would retry are printed after the one try.
  for (int status : {500, 502, 503}) {
    server.Clear();
    server.SetDefault(FakeResponse::Status(status, "busy"));
    auto r = Run({"/?action=X"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("HTTP Status: " + std::to_string(status) + " ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("---\nbusy\n")) << r.out;
    OnlyRequest();
  }
  // A connection dropped without an answer is a failure, also not retried.
  server.Clear();
  server.SetDefault(FakeResponse::Dropped());
  auto r = Run({"-d", "body", "/?action=X"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("请求失败: ")) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_EQ(r.out.find("Authorization"), std::string::npos) << r.out;
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(Curl, NoServerIsARequestFailure) {
  auto r = Run({"http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("请求失败: ")) << r.out;
}

TEST_F(Curl, ProfileKeysAreRequired) {
  struct Case {
    std::string ak, sk, out;
  };
  const std::vector<Case> cases = {
      {"", kSK, "创建认证信息失败: accessKeyId should not be empty\n"},
      {kAK, "", "创建认证信息失败: secretKey should not be empty\n"},
  };
  for (const auto& c : cases) {
    sb.WriteFile(sb.home() / ".vokt" / "config",
                 "region: cn-bjtest\ncredentials:\n    accesskey: \"" + c.ak +
                     "\"\n    secretkey: \"" + c.sk + "\"\n");
    auto r = Run({"/"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(Curl, HelpShowsUsageAndFlags) {
  auto r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* piece : {"Usage:\n  vokt curl <URL> [flags]\n", "-X, --request string",
                            "(default \"GET\")", "-H, --header strings", "-d, --data string",
                            "-H \"version: v2\" \"/?action=DescribeDatasets\""}) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  }
}

TEST_F(Curl, InterruptEndsAWaitingRequest) {
  FakeResponse slow = FakeResponse::Status(200, "late");
  slow.delay = std::chrono::seconds(120);
  server.SetDefault(slow);
  RunResult r = testsupport::RunAndInterrupt(sb, {"curl", "/"}, server);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with("请求失败: ")) << r.out;
  EXPECT_NE(r.out.find("context canceled"), std::string::npos) << r.out;
  EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
