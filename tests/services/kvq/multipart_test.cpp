// Multipart operations as the fake service receives them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/multipart.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"

namespace {

namespace api = services::kvq::api;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using Query = std::map<std::string, std::string>;

// Runs the multipart upload calls through a real signing core client against a local fake server,
// then compares what the server recorded and what the caller got back. SetUp points core at the
// server's port with a policy that makes no retries and builds the per-call ctx. A test queues or
// sets its reply first, makes the call, and then reads LastRequest. Where a call must be refused
// before sending, RequestCount must not have moved.
class MultipartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without retries one call makes one request, so a queued reply serves exactly one call and
    // the request counts below stay exact.
    core = kvqtest::CoreClient(server.HostPort(), api::NewKvqRetryPolicy(0, 0, 0));
    ASSERT_TRUE(core);
    ctx = kvqtest::Context();
  }
  std::shared_ptr<qiz::Body> Bytes(const std::string& data) {
    auto b = qiz::NewBodyFromBytesV2(data, false);
    EXPECT_TRUE(b);
    return *b;
  }
  FakeServer server;
  std::shared_ptr<qiz::QizClient> core;
  api::KvqContext ctx;
};

TEST_F(MultipartTest, InitiateSendsItsHeadersAndReadsTheUploadId) {
  server.Enqueue(FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","uploadId":"up-1"})"));
  api::InitiateMultipartUploadArgs args;
  args.GrantRead = {"u1", "u2"};
  args.StorageClass = "COLD";
  // The blank must arrive as %20 while the slashes stay, since they separate bucket and key in the
  // header.
  args.CopySource = "/src/a b";
  args.IfMatch = "not sent here";
  args.TaggingDirective = "merge";  // dropped
  auto got = api::InitiateMultipartUpload(*core, "bkt", "k", "", &args, &ctx, {});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->UploadId, "up-1");
  auto req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.rawQuery, "uploads");
  // args names no content type, so this is the default one.
  EXPECT_EQ(req.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(req.Header("x-qiz-grant-read"), R"(id="u1",id="u2")");
  EXPECT_EQ(req.Header("x-qiz-storage-class"), "COLD");
  EXPECT_EQ(req.Header("x-qiz-copy-source"), "/src/a%20b");
  EXPECT_FALSE(req.HasHeader("If-Match"));
  EXPECT_FALSE(req.HasHeader("x-qiz-tagging-directive"));
  EXPECT_TRUE(kvqtest::Signed(req));

  // Values are compared by case: "COLD" passed above, "standard" does not.
  api::InitiateMultipartUploadArgs bad;
  bad.StorageClass = "standard";
  auto cls = api::InitiateMultipartUpload(*core, "bkt", "k", "", &bad, &ctx, {});
  ASSERT_FALSE(cls);
  EXPECT_EQ(cls.error().message(), "invalid storage class value: standard");
  // Resetting the record drops the bad storage class, so the next refusal can come from the ACL
  // alone.
  bad = {};
  bad.CannedAcl = "Private";
  auto acl = api::InitiateMultipartUpload(*core, "bkt", "k", "", &bad, &ctx, {});
  ASSERT_FALSE(acl);
  EXPECT_EQ(acl.error().message(), "invalid canned acl value: Private");
  // The one request is the successful call at the top; neither refused call reached the server.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(MultipartTest, PartUploadsCarryTheirNumberChecksumsAndExpect) {
  // A default reply, not a queued one, because several uploads below need the same answer.
  server.SetDefault(FakeResponse::Status(200).WithHeader("ETag", "\"part-etag\""));
  api::UploadPartArgs args;
  args.ContentCrc32 = "123";
  args.ContentCrc32cFlag = true;
  // One byte below 1 MiB and exactly 1 MiB: Expect is left out at 1048575 and sent from 1048576
  // on.
  for (size_t size : {size_t(1048575), size_t(1048576)}) {
    // Clear drops the recorded requests but leaves the default reply in force, as the ETag still
    // comes back.
    server.Clear();
    auto etag = api::UploadPart(*core, "bkt", "k", "up-1", 3, Bytes(std::string(size, 'p')), &args,
                                &ctx, {});
    ASSERT_TRUE(etag) << etag.error().message();
    // The quotes around the header's ETag are taken off.
    EXPECT_EQ(*etag, "part-etag");
    auto req = server.LastRequest();
    EXPECT_EQ(req.method, "PUT");
    EXPECT_EQ(req.QueryParams(), (Query{{"uploadId", "up-1"}, {"partNumber", "3"}}));
    EXPECT_EQ(req.Header("Expect"), size >= 1048576 ? "100-continue" : "");
    EXPECT_EQ(req.Header("x-qiz-content-crc32"), "123");
    EXPECT_EQ(req.Header("x-qiz-content-crc32c-flag"), "true");
    EXPECT_EQ(req.body.size(), size);
  }

  // One above the upper limit of 838860800. The client error type shows that the refusal is made
  // on this side, not by the service.
  args.TrafficLimit = 838860801;
  auto slow = api::UploadPart(*core, "bkt", "k", "up-1", 1, Bytes("x"), &args, &ctx, {});
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_EQ(slow.error().message(),
            "TrafficLimit must between 819200 ~ 838860800, current value:838860801");
  auto none = api::UploadPart(*core, "bkt", "k", "up-1", 1, nullptr, nullptr, &ctx, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "upload part content should not be empty");

  server.Clear();
  // The content goes in by pointer so that empty and absent differ: an empty string uploads a part
  // of zero bytes, a null pointer is refused.
  const std::string empty;
  ASSERT_TRUE(api::UploadPartFromBytes(*core, "bkt", "k", "up-1", 2, &empty, nullptr, &ctx, {}));
  EXPECT_EQ(server.LastRequest().body, "");
  auto absent = api::UploadPartFromBytes(*core, "bkt", "k", "up-1", 2, nullptr, nullptr, &ctx, {});
  ASSERT_FALSE(absent);
  // Counted since the last Clear: the empty part arrived, the absent one did not.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(MultipartTest, PartCopyEncodesTheSourceAndRejectsABodyCode) {
  // The reply gives a request id both in its body and in a header, and the header's must win.
  server.Enqueue(FakeResponse::Json(200, R"({"eTag":"c1","requestId":"body-id"})")
                     .WithHeader("x-qiz-request-id", "header-id"));
  api::UploadPartCopyArgs args;
  args.SourceRange = "bytes=0-99";
  auto copied = api::UploadPartCopy(*core, "bkt", "k", "/src/b/c.txt", "up-1", 1, &args, &ctx, {});
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(copied->ETag, "c1");
  EXPECT_EQ(copied->RequestId, "header-id");
  auto req = server.LastRequest();
  EXPECT_EQ(req.Header("x-qiz-copy-source"), "/src/b/c.txt");
  EXPECT_EQ(req.Header("x-qiz-copy-source-range"), "bytes=0-99");
  EXPECT_EQ(req.body, "");

  // A copy can fail after the service has answered 200. A code in the body therefore turns the
  // reply into a service error, reported with status 500 instead of the 200 received.
  server.Enqueue(FakeResponse::Json(200, R"({"code":"InvalidRange","message":"bad range"})"));
  auto failed = api::UploadPartCopy(*core, "bkt", "k", "/src/b", "up-1", 1, nullptr, &ctx, {});
  ASSERT_FALSE(failed);
  const auto* se = failed.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, "InvalidRange");
  EXPECT_EQ(se->StatusCode, 500);
}

TEST_F(MultipartTest, CompleteSendsThePartListAndChecksCrc32c) {
  api::CompleteMultipartUploadArgs args;
  args.Parts = {{1, "e1"}, {2, "e2"}};
  // The checksum and the metadata travel as headers, so the encoded JSON below holds the parts
  // alone.
  args.ContentCrc32c = "5";
  args.UserMeta = {{"K", "v"}};
  auto json = codec::json::Encode(args);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"parts":[{"partNumber":1,"eTag":"e1"},{"partNumber":2,"eTag":"e2"}]})");
  auto body = qiz::NewBodyFromBytes(*json);
  ASSERT_TRUE(body);
  // The reply has no crc32c header, so the client's 5 is compared with nothing and the call fails
  // although the service answered 200.
  server.Enqueue(FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","eTag":"final"})"));
  auto done = api::CompleteMultipartUpload(*core, "bkt", "k", "up-1", *body, &args, &ctx, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "crc32 is inconsistence, client: 5, server: ");
  EXPECT_NE(done.error().As<qiz::QizClientError>(), nullptr);
  // The same error yields both the client error and the parsed result, so a caller can still learn
  // the ETag of the object that was completed.
  const auto* result = done.error().As<api::CompleteMultipartUploadResult>();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->ETag, "final");
  auto req = server.LastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.rawQuery, "uploadId=up-1");
  EXPECT_EQ(req.body, *json);
  EXPECT_EQ(req.Header("x-qiz-meta-k"), "v");
  EXPECT_EQ(req.Header("x-qiz-content-crc32c"), "5");
  EXPECT_FALSE(req.Header("Content-Md5").empty());

  auto body2 = qiz::NewBodyFromBytes(*json);
  // With the checksum echoed as 5 the same call succeeds, which leaves the missing header as the
  // cause of the failure above.
  server.Enqueue(
      FakeResponse::Json(200, R"({"eTag":"final"})").WithHeader("x-qiz-content-crc32c", "5"));
  auto ok = api::CompleteMultipartUpload(*core, "bkt", "k", "up-1", *body2, &args, &ctx, {});
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->ContentCrc32c, "5");
}

TEST_F(MultipartTest, AbortAndListings) {
  ASSERT_TRUE(api::AbortMultipartUpload(*core, "bkt", "k", "up-1", &ctx, {}));
  EXPECT_EQ(server.LastRequest().method, "DELETE");
  EXPECT_EQ(server.LastRequest().rawQuery, "uploadId=up-1");

  server.Enqueue(FakeResponse::Json(
      200,
      R"({"uploadId":"up-1","maxParts":10,"isTruncated":true,"parts":[{"partNumber":1,"eTag":"e","size":5}]})"));
  api::ListPartsArgs partsArgs;
  // QueryParams is compared as a whole, so this also shows that fields left unset in the record
  // add no parameter.
  partsArgs.PartNumberMarker = "2";
  auto parts = api::ListParts(*core, "bkt", "k", "up-1", &partsArgs, &ctx, {});
  ASSERT_TRUE(parts) << parts.error().message();
  EXPECT_EQ(server.LastRequest().QueryParams(),
            (Query{{"uploadId", "up-1"}, {"partNumberMarker", "2"}}));
  ASSERT_EQ(parts->Parts.size(), 1u);
  EXPECT_EQ(parts->Parts[0].Size, 5);
  EXPECT_TRUE(parts->IsTruncated);

  server.Enqueue(
      FakeResponse::Json(200, R"({"bucket":"bkt","uploads":[{"key":"k","uploadId":"u"}]})"));
  // A listing of uploads is a bucket call: the path ends at the bucket, and null arguments leave
  // only the bare "uploads" in the query.
  auto uploads = api::ListMultipartUploads(*core, "bkt", nullptr, &ctx, {});
  ASSERT_TRUE(uploads) << uploads.error().message();
  EXPECT_EQ(server.LastRequest().rawPath, "/bkt");
  EXPECT_EQ(server.LastRequest().rawQuery, "uploads");
  ASSERT_EQ(uploads->Uploads.size(), 1u);
  EXPECT_EQ(uploads->Uploads[0].UploadId, "u");
}

TEST_F(MultipartTest, BadKeysStopEveryObjectLevelCall) {
  // The parent segment makes the key invalid. The count of zero at the end covers all four calls
  // together, so one that got through would show there.
  const std::string key = "a/../b";
  EXPECT_FALSE(api::InitiateMultipartUpload(*core, "bkt", key, "", nullptr, &ctx, {}));
  EXPECT_FALSE(api::UploadPart(*core, "bkt", key, "u", 1, Bytes("x"), nullptr, &ctx, {}));
  EXPECT_FALSE(api::AbortMultipartUpload(*core, "bkt", key, "u", &ctx, {}));
  EXPECT_FALSE(api::ListParts(*core, "bkt", key, "u", nullptr, &ctx, {}));
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
