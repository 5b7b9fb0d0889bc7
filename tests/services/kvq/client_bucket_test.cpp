// Bucket wrappers of the object storage client: what they make of their arguments, the two
// probe interpretations, and how option failures are reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/client_test_support.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace {

using namespace kvqtest::client_names;

// Drives the bucket wrappers against the fixture's fake server and compares what goes out, or the
// error that comes back, with literal expectations. Table rows pair a lambda holding the call with
// the expected request or message, and the shared runners take the server and the table. The two
// probe tests queue an answer, make the call and read the result instead. They call Clear
// beforehand, so that a request count taken later covers just the calls made since.
class ClientBucketTest : public ClientTest {};

TEST_F(ClientBucketTest, WrappersBuildTheirBodies) {
  const auto& c = *client;
  // Serves as argument, expected body and input of the expected MD5. It lacks the permission and
  // condition members that the record row shows, so parsing and rewriting the text would change
  // the bytes and fail the row.
  const std::string aclText = R"({"accessControlList":[{"grantee":[{"id":"u"}]}]})";
  // A directory of this run's own, removed at the end: concurrent runs never share the file.
  const testsupport::TempDir tmp("kvq-bucket");
  const std::filesystem::path& dir = tmp.path();
  const auto corsFile = (dir / "cors.json").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the client opens it.
  std::ofstream(corsFile) << R"({"corsConfiguration":[]})";
  api::PutBucketAclArgs acl;
  // One default entry: the expected JSON still spells out its empty parts, as [] for grantee and
  // permission and {} inside condition.
  acl.AccessControlList.emplace_back();
  api::PutBucketCorsArgs cors;
  // The two empty lists in the middle must vanish from the JSON, unlike the empty ACL parts, while
  // 60 comes out as maxAgeSeconds.
  cors.CorsConfiguration.push_back({{"*"}, {"GET"}, {}, {}, 60});

  // The lambdas capture by reference and run no earlier than RunCases, so the records, the texts
  // and the temporary directory must live until it returns.
  std::vector<OpCase> cases = {
      {"simple listing without values is the plain listing",
       [&] { return Done(c.SimpleListObjects("bkt", "", 0, "", "")); },
       {"GET", "/bkt", {{"maxKeys", "1000"}}, {}, ""}},
      {"simple listing takes prefix and maximum before marker and delimiter",
       [&] { return Done(c.SimpleListObjects("bkt", "p/", 7, "m", "/")); },
       {"GET",
        "/bkt",
        {{"prefix", "p/"}, {"maxKeys", "7"}, {"marker", "m"}, {"delimiter", "/"}},
        {},
        ""}},
      {"object versions",
       [&] { return Done(c.ListObjectVersions("bkt")); },
       {"GET", "/bkt", {{"versions", ""}, {"maxKeys", "1000"}}, {}, ""}},
      {"canned ACL sends no body",
       [&] { return Done(c.PutBucketAclFromCanned("bkt", "public-read-write")); },
       {"PUT", "/bkt", {{"acl", ""}}, {{"x-qiz-acl", "public-read-write"}}, ""}},
      {"ACL text is sent unchanged",
       [&] { return Done(c.PutBucketAclFromString("bkt", aclText)); },
       {"PUT",
        "/bkt",
        {{"acl", ""}},
        {{"x-qiz-acl", kAbsent}, {"Content-Md5", kvq_ops_test::Base64Md5(aclText)}},
        aclText}},
      {"ACL record",
       [&] { return Done(c.PutBucketAclFromStruct("bkt", acl)); },
       {"PUT",
        "/bkt",
        {{"acl", ""}},
        {},
        R"({"accessControlList":[{"grantee":[],"permission":[],)"
        R"("condition":{"referer":{},"currentTime":{},"userAgent":{}}}]})"}},
      {"CORS from a file",
       [&] { return Done(c.PutBucketCorsFromFile("bkt", corsFile)); },
       {"PUT", "/bkt", {{"cors", ""}}, {}, R"({"corsConfiguration":[]})"}},
      {"CORS record",
       [&] { return Done(c.PutBucketCorsFromStruct("bkt", cors)); },
       {"PUT",
        "/bkt",
        {{"cors", ""}},
        {},
        R"({"corsConfiguration":[{"allowedOrigins":["*"],"allowedMethods":["GET"],)"
        R"("maxAgeSeconds":60}]})"}},
      {"simple static website",
       [&] { return Done(c.SimplePutBucketStaticWebsite("bkt", "index.html", "404.html")); },
       {"PUT", "/bkt", {{"website", ""}}, {}, R"({"index":"index.html","notFound":"404.html"})"}},
      {"logging record",
       [&] {
         // The braces fill the record by position: "logs" becomes targetBucket and "bkt/" becomes
         // targetPrefix.
         return Done(c.PutBucketLoggingFromStruct("bkt", {"logs", "bkt/"}));
       },
       {"PUT", "/bkt", {{"logging", ""}}, {}, R"({"targetBucket":"logs","targetPrefix":"bkt/"})"}},
      {"replication text with a rule id",
       [&] { return Done(c.PutBucketReplicationFromString("bkt", R"({"id":"r"})", "r")); },
       {"PUT", "/bkt", {{"replication", ""}, {"id", "r"}}, {}, R"({"id":"r"})"}},
      {"copyright protection of several resources",
       [&] {
         return Done(c.PutBucketCopyrightProtection("bkt", {"bkt/a", "bkt/b"}));
       },
       {"PUT", "/bkt", {{"copyrightProtection", ""}}, {}, R"({"resource":["bkt/a","bkt/b"]})"}},
      {"create with arguments",
       [&] {
         api::PutBucketArgs args;
         // The expected body holds this one member, so anything left at its default must not be
         // serialised.
         args.EnableMultiAz = true;
         return c.PutBucketWithArgs("bkt", args);
       },
       {"PUT", "/bkt", {}, {}, R"({"enableMultiAz":true})"}},
  };
  kvq_ops_test::RunCases(server, cases);
}

// A 403 counts as existing, since access can be refused to a bucket that is there. A 404 is a
// successful answer of false, whereas a 500 must surface as an error and not pass for a missing
// bucket.
TEST_F(ClientBucketTest, BucketExistenceFromTheProbe) {
  struct Case {
    FakeResponse answer;
    bool exists;
    // When set, the row's exists value is not looked at.
    bool fails;
  };
  const std::vector<Case> cases = {
      {FakeResponse::Status(200), true, false},
      {FakeResponse::Status(403), true, false},
      {FakeResponse::Status(404), false, false},
      {FakeResponse::Status(500), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    server.Clear();
    server.Enqueue(c.answer);
    auto exists = client->DoesBucketExist("bkt");
    // Checked ahead of the branch, so the failing row must have probed with HEAD too.
    EXPECT_EQ(server.LastRequest().method, "HEAD");
    if (c.fails) {
      ASSERT_FALSE(exists);
      // Must be an ASSERT, because the next line dereferences the same pointer.
      ASSERT_NE(exists.error().As<qiz::QizServiceError>(), nullptr);
      EXPECT_EQ(exists.error().As<qiz::QizServiceError>()->StatusCode, c.answer.status);
    } else {
      ASSERT_TRUE(exists) << exists.error().message();
      EXPECT_EQ(*exists, c.exists);
    }
  }
}

// The header name matches in any case but its value does not: "Namespace" is refused. A 403
// carrying the header still counts, while a 404 gives false even with it.
TEST_F(ClientBucketTest, NamespaceBucketFromTheProbe) {
  struct Case {
    FakeResponse answer;
    bool ns;
  };
  const std::vector<Case> cases = {
      {FakeResponse::Status(200).WithHeader("x-qiz-bucket-type", "namespace"), true},
      {FakeResponse::Status(403).WithHeader("X-Qiz-Bucket-Type", "namespace"), true},
      {FakeResponse::Status(200).WithHeader("x-qiz-bucket-type", "Namespace"), false},
      {FakeResponse::Status(200), false},
      {FakeResponse::Status(404).WithHeader("x-qiz-bucket-type", "namespace"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.status);
    server.Clear();
    server.Enqueue(c.answer);
    EXPECT_EQ(client->IsNsBucket("bkt"), c.ns);
  }

  // An option that fails only where the client applies it: the probe still goes out.
  server.Clear();
  server.Enqueue(FakeResponse::Status(200).WithHeader("x-qiz-bucket-type", "namespace"));
  // Shared through a pointer because copying the option copies the lambda, and the copies must
  // count on the same integer.
  auto calls = std::make_shared<int>(0);
  api::Option failsOnce = [calls](api::OptionMap&) -> util::Status {
    // Compares the old value: call 0 fails, and later calls return an empty status, which is
    // success.
    if ((*calls)++ == 0) return util::Fail("first time");
    return {};
  };
  EXPECT_TRUE(client->IsNsBucket("bkt", {failsOnce}));
  // Together with the true result, this shows that the failed first application neither stopped
  // the probe nor caused a second one.
  EXPECT_EQ(server.RequestCount(), 1u);

  // Nobody listens on the closed port.
  auto unreachable = ClientOn("127.0.0.1:" + std::to_string(testsupport::ClosedPort()));
  // The result is a plain bool, so a connection failure can show itself only as false.
  EXPECT_FALSE(unreachable->IsNsBucket("bkt"));
}

TEST_F(ClientBucketTest, OptionFailuresAndBodyFailures) {
  const auto& c = *client;
  // The expected texts tell where a failure is wrapped. The same "bad option" arrives with the
  // client's prefix, with the context's prefix alone, or with the operation's own prefix, so
  // moving option handling between layers changes the message.
  std::vector<RefusedCase> cases = {
      {"client-option wrapper", [&] { return Done(c.GetBucketLocation("bkt", {Failing()})); },
       "Handle kvq client options failed: KvqContext Options: bad option"},
      {"copyright protection returns the failure itself",
       [&] {
         return Done(c.PutBucketCopyrightProtectionWithOptions("bkt", {"bkt/a"}, {Failing()}));
       },
       "KvqContext Options: bad option"},
      {"direct wrapper: the operation reports it",
       [&] { return Done(c.GetBucketCors("bkt", {Failing()})); },
       "Handle options occur error: bad option"},
      {"copyright protection of nothing",
       [&] { return Done(c.PutBucketCopyrightProtection("bkt", {})); },
       "the resource to set copyright protection is empty"},
      {"probe with a failing option", [&] { return Done(c.DoesBucketExist("bkt", {Failing()})); },
       "Handle kvq client options failed: KvqContext Options: bad option"},
  };
  kvq_ops_test::RunRefused(server, cases);

  server.Clear();
  // Not being able to read the file must end the call before a request is made; the message text
  // is left open here.
  auto missing = c.PutBucketAclFromFile("bkt", "/nonexistent/acl.json");
  EXPECT_FALSE(missing);
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
