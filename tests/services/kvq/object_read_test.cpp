// Object reads: downloads with ranges and overrides, metadata, select and preflight.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/object_read.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"
#include "util/io.hpp"

namespace {

namespace api = services::kvq::api;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Drives the object read calls against a fake server and checks both ends: the request that
// arrived and the result handed back. gtest builds a new fixture for each test, so the server,
// client and context are never shared between tests. A test that needs a special reply queues it
// or sets it as the default before the call, then looks at server.LastRequest() and at the
// returned value or error.
class ObjectReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the plain HostPort the bucket travels in the path, which is why the tests expect
    // "/bkt/dir/obj". The write tests pass a region host instead and find the bucket in the Host
    // header.
    core = kvqtest::CoreClient(server.HostPort(), api::NewKvqRetryPolicy(0, 0, 0));
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can dereference core
    // unchecked.
    ASSERT_TRUE(core);
    ctx = kvqtest::Context();
  }
  // Members are destroyed in reverse order, so the client goes away before the server it talks to.
  FakeServer server;
  std::shared_ptr<qiz::QizClient> core;
  api::KvqContext ctx;
};

TEST_F(ObjectReadTest, RangesAndResponseOverrides) {
  struct Case {
    std::vector<int64_t> ranges;
    std::string range;
  };
  // No number sends no Range, a single one is an open-ended start, and two are first and last
  // byte. The third number in {1, 9, 20} has no effect: the header is still "bytes=1-9".
  for (const Case& c : std::vector<Case>{{{}, ""}, {{5}, "bytes=5-"}, {{1, 9, 20}, "bytes=1-9"}}) {
    server.Clear();
    // Override names are matched by exact spelling. "ContentType" becomes the query parameter
    // responseContentType and a lower-case "x-qiz-" name passes unchanged, while the hyphenated
    // "Content-Type" and the capitalised "X-Qiz-Bar" are left out.
    const std::map<std::string, std::string> overrides = {{"ContentType", "text/plain"},
                                                          {"x-qiz-foo", "1"},
                                                          {"Content-Type", "dropped"},
                                                          {"X-Qiz-Bar", "dropped"}};
    auto got = api::GetObject(*core, "bkt", "dir/obj", &ctx, &overrides, c.ranges);
    ASSERT_TRUE(got) << got.error().message();
    if (got->Body) (void)got->Body->Close();
    auto req = server.LastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.rawPath, "/bkt/dir/obj");
    EXPECT_EQ(req.Header("Range"), c.range);
    // Header() gives "" for a missing header as well, so presence needs a check of its own.
    EXPECT_EQ(req.HasHeader("Range"), !c.range.empty());
    EXPECT_EQ(req.QueryParams(), (std::map<std::string, std::string>{
                                     {"responseContentType", "text/plain"}, {"x-qiz-foo", "1"}}));
    EXPECT_TRUE(kvqtest::Signed(req));
  }
}

TEST_F(ObjectReadTest, DownloadHandsOverTheStreamAndMetadata) {
  server.Enqueue(FakeResponse::Status(206, "partial content")
                     .WithHeader("ETag", "\"e-1\"")
                     .WithHeader("Content-Range", "bytes 0-14/100")
                     .WithHeader("x-qiz-meta-owner", "me")
                     .WithHeader("x-qiz-request-id", "r-get"));
  // Both ends of a range are inclusive: 0 to 14 is 15 bytes, the length of "partial content".
  auto got = api::GetObject(*core, "bkt", "obj", &ctx, nullptr, {0, 14});
  ASSERT_TRUE(got) << got.error().message();
  // The quotes around the header's value are stripped.
  EXPECT_EQ(got->ETag, "e-1");
  EXPECT_EQ(got->ContentLength, 15);
  EXPECT_EQ(got->ContentRange, "bytes 0-14/100");
  // The key loses its "x-qiz-meta-" prefix and comes back capitalised, "owner" as "Owner".
  EXPECT_EQ(got->UserMeta, (std::map<std::string, std::string>{{"Owner", "me"}}));
  EXPECT_EQ(got->RequestId, "r-get");
  EXPECT_EQ(got->StatusCode, 206);
  ASSERT_NE(got->Body, nullptr);
  auto data = got->Body->ReadAllAndClose();
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, "partial content");

  // An empty key is refused with a plain error that does not carry a QizClientError.
  auto empty = api::GetObject(*core, "bkt", "", &ctx, nullptr, {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "get object don't accept \"\" as a parameter");
  EXPECT_EQ(empty.error().As<qiz::QizClientError>(), nullptr);

  // An error status makes the call itself fail, with the HTTP status kept in the QizServiceError;
  // there is no result whose Body could be read.
  server.Enqueue(FakeResponse::Json(404, R"({"code":"NoSuchKey"})"));
  auto missing = api::GetObject(*core, "bkt", "gone", &ctx, nullptr, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().As<qiz::QizServiceError>()->StatusCode, 404);
}

TEST_F(ObjectReadTest, GetWithArgsAddsConditions) {
  api::GetObjectArgs args;
  args.Params = {{"CacheControl", "no-cache"}};
  args.Ranges = {10};
  args.IfMatch = "e1";
  args.IfModifiedSince = "2024-01-01T00:00:00Z";  // not an HTTP date: left out
  args.IfUnModifiedSince = "Mon, 01 Jan 2024 00:00:00 GMT";
  // The caller's option and args both set If-Match. The value in args wins, so "e1" arrives and
  // "caller" does not.
  auto got = api::GetObjectWithArgs(*core, "bkt", "obj", &ctx, &args, {api::IfMatch("caller")});
  ASSERT_TRUE(got) << got.error().message();
  (void)got->Body->Close();
  auto req = server.LastRequest();
  EXPECT_EQ(req.Header("If-Match"), "e1");
  EXPECT_FALSE(req.HasHeader("If-Modified-Since"));
  EXPECT_EQ(req.Header("If-Unmodified-Since"), "Mon, 01 Jan 2024 00:00:00 GMT");
  EXPECT_EQ(req.Header("Range"), "bytes=10-");
  // Comparing the whole raw query also proves that none of the conditions leaked into it.
  EXPECT_EQ(req.rawQuery, "responseCacheControl=no-cache");
}

TEST_F(ObjectReadTest, MetaIsAHeadRequest) {
  server.Enqueue(FakeResponse::Status(200)
                     .WithHeader("x-qiz-storage-class", "COLD")
                     .WithHeader("x-qiz-next-append-offset", "12"));
  auto meta = api::GetObjectMeta(*core, "bkt", "obj", &ctx, {});
  ASSERT_TRUE(meta) << meta.error().message();
  EXPECT_EQ(server.LastRequest().method, "HEAD");
  EXPECT_EQ(meta->StorageClass, "COLD");
  // The offset stays text here, whereas AppendObject returns it as a number.
  EXPECT_EQ(meta->NextAppendOffset, "12");
  EXPECT_EQ(meta->StatusCode, 200);

  auto bad = api::GetObjectMeta(*core, "bkt", "", &ctx, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid object key: ");
  // Still one request, the successful HEAD above: the empty key was refused before anything was
  // sent.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ObjectReadTest, SelectSendsTheRecordAsJson) {
  // A default reply rather than a queued one, since both select calls below use it.
  server.SetDefault(FakeResponse::Status(200, "raw-frames"));
  api::SelectObjectArgs none;
  none.SelectType = "csv";
  auto first = api::SelectObject(*core, "bkt", "t.csv", &none, &ctx, {});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first->Body->ReadAllAndClose(), "raw-frames");
  auto req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.QueryParams(),
            (std::map<std::string, std::string>{{"select", ""}, {"type", "csv"}}));
  // A request that was never set is written as an explicit null; the key is not left out.
  EXPECT_EQ(req.body, R"({"selectRequest":null})");
  EXPECT_FALSE(req.Header("Content-Md5").empty());

  api::SelectObjectArgs full;
  full.SelectRequest.emplace();
  full.SelectRequest->Expression = "c2VsZWN0";
  full.SelectRequest->ExpressionType = "SQL";
  full.SelectRequest->InputSerialization.emplace();
  // The map is sorted by key, so "fieldDelimiter" is written before "quote" whatever the order
  // here.
  full.SelectRequest->InputSerialization->CsvParams =
      std::map<std::string, std::string>{{"quote", "\""}, {"fieldDelimiter", ","}};
  auto second = api::SelectObject(*core, "bkt", "t.csv", &full, &ctx, {});
  ASSERT_TRUE(second);
  (void)second->Body->Close();
  // The body is compared byte for byte, so key order and the treatment of unset parts both count:
  // unset records become null, while the unset compressionType becomes an empty string.
  EXPECT_EQ(
      server.LastRequest().body,
      R"({"selectRequest":{"expression":"c2VsZWN0","expressionType":"SQL",)"
      R"("inputSerialization":{"compressionType":"","csv":{"fieldDelimiter":",","quote":"\""},"json":null},)"
      R"("outputSerialization":null,"requestProgress":null}})");
  EXPECT_EQ(server.LastRequest().rawQuery, "select&type");  // an empty type travels bare
}

TEST_F(ObjectReadTest, OptionsPreflight) {
  server.Enqueue(FakeResponse::Status(200)
                     .WithHeader("Access-Control-Allow-Credentials", "true")
                     .WithHeader("Access-Control-Allow-Methods", "GET, PUT")
                     .WithHeader("Access-Control-Allow-Origin", "https://a.example"));
  api::OptionsObjectArgs args{"https://a.example", "PUT", {"x-a", "x-b"}};
  auto got = api::OptionsObject(*core, "bkt", "obj", &args, &ctx, {});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(got->AllowCredentials);
  // The list is split at the comma alone, so the second entry keeps its leading space.
  EXPECT_EQ(got->AllowMethods, (std::vector<std::string>{"GET", " PUT"}));
  EXPECT_EQ(got->AllowOrigin, "https://a.example");
  // The reply has no max-age header, which reads as 0 and not as an error.
  EXPECT_EQ(got->MaxAge, 0);
  auto req = server.LastRequest();
  EXPECT_EQ(req.method, "OPTIONS");
  EXPECT_EQ(req.Header("Origin"), "https://a.example");
  EXPECT_EQ(req.Header("Access-Control-Request-Method"), "PUT");
  // The requested headers are joined with a bare comma into one header.
  EXPECT_EQ(req.Header("Access-Control-Request-Headers"), "x-a,x-b");
}

}  // namespace
