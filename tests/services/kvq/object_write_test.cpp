// Object writes: put, append, fetch and copy, as the fake service receives them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/object_write.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "util/checksum.hpp"
#include "util/crypto.hpp"

namespace {

namespace api = services::kvq::api;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Sends put, append, fetch and copy calls to a fake server and checks the headers, query and body
// that arrive as well as the result or error that comes back. The fixture gives each test its own
// server, client and context, together with helpers that build a body and collect headers of the
// last request. Tests prepare a reply before the call where the default will not do, because
// results are built from reply headers, the reply body or both, depending on the operation.
// Argument faults are checked for their message, their error type and, in several tests, for the
// absence of any request.
class ObjectWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A region host puts the bucket in the host name, so requests go to "bkt." plus this host and
    // the path holds the key alone.
    core = kvqtest::CoreClient(kvqtest::RegionHost(server), api::NewKvqRetryPolicy(0, 0, 0));
    ASSERT_TRUE(core);
    ctx = kvqtest::Context();
  }

  std::shared_ptr<qiz::Body> Bytes(const std::string& data) {
    // The false leaves out the body's MD5, so puts made with this helper carry no Content-Md5. A
    // test that needs the MD5 builds its body itself with true.
    auto b = qiz::NewBodyFromBytesV2(data, false);
    // gtest's ASSERT macros return without a value and so cannot be used in a function that
    // returns one; EXPECT only records the failure.
    EXPECT_TRUE(b);
    return *b;
  }

  // The headers of the last request whose names are in `names` (a missing one maps to "").
  std::map<std::string, std::string> Sent(const std::vector<std::string>& names) {
    auto got = server.LastRequest();
    std::map<std::string, std::string> out;
    for (const auto& n : names) out[n] = got.Header(n);
    return out;
  }

  // Declared before the client, and therefore destroyed after it.
  FakeServer server;
  std::shared_ptr<qiz::QizClient> core;
  api::KvqContext ctx;
};

TEST_F(ObjectWriteTest, PutSendsTheBodyWithTypeLengthAndChecksum) {
  const std::string data = "zip bytes";
  // The crc64 has to be the real one of the data: put compares it with its own and fails when they
  // differ.
  server.SetDefault(FakeResponse::Status(200)
                        .WithHeader("ETag", "\"etag-1\"")
                        .WithHeader("x-qiz-content-crc64ecma", std::to_string(util::Crc64Xz(data)))
                        .WithHeader("x-qiz-version-id", "ver-1")
                        .WithHeader("x-qiz-storage-class", "STANDARD"));
  auto put =
      api::PutObject(*core, "bkt", "vokt/tempfile/42/42.zip", Bytes(data), nullptr, &ctx, {});
  ASSERT_TRUE(put) << put.error().message();
  // The result is a pair: the unquoted ETag, then a record with the other values taken from the
  // reply headers.
  EXPECT_EQ(put->first, "etag-1");
  EXPECT_EQ(put->second.VersionId, "ver-1");
  EXPECT_EQ(put->second.StorageClass, "STANDARD");
  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.Header("Host"), "bkt." + kvqtest::RegionHost(server));
  EXPECT_EQ(got.rawPath, "/vokt/tempfile/42/42.zip");
  EXPECT_EQ(got.rawQuery, "");
  // No type was given, so it follows from the key's ".zip" ending.
  EXPECT_EQ(got.Header("Content-Type"), "application/zip");
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(data.size()));
  EXPECT_FALSE(got.HasHeader("Content-Md5"));
  EXPECT_FALSE(got.HasHeader("Expect"));
  EXPECT_FALSE(got.HasHeader("x-qiz-request-id"));
  EXPECT_EQ(got.body, data);
  EXPECT_TRUE(kvqtest::Signed(got));
}

TEST_F(ObjectWriteTest, ExpectContinueFromOneMebibyte) {
  // One byte below 1 MiB (1024 * 1024 = 1048576) and exactly 1 MiB. The bound is inclusive, so
  // only the second size sends Expect.
  for (size_t size : {size_t(1048575), size_t(1048576)}) {
    server.Clear();
    auto put =
        api::PutObject(*core, "bkt", "big", Bytes(std::string(size, 'x')), nullptr, &ctx, {});
    ASSERT_TRUE(put) << put.error().message();
    auto got = server.LastRequest();
    EXPECT_EQ(got.Header("Expect"), size >= 1048576 ? "100-continue" : "") << size;
    EXPECT_EQ(got.body.size(), size);
    // The key "big" has no extension to derive a type from, so the generic one is used.
    EXPECT_EQ(got.Header("Content-Type"), "application/octet-stream");
  }
}

TEST_F(ObjectWriteTest, PutArgumentsBecomeHeaders) {
  api::PutObjectArgs args;
  args.CacheControl = "no-cache";
  args.ContentType = "text/plain";
  args.UserMeta = {{"Owner", "me"}};
  // Storage classes are matched by exact case; "cold" would fail the call, as
  // PutArgumentFaultsSendNothing shows.
  args.StorageClass = "COLD";
  args.CannedAcl = "everyone";   // not a canned ACL: dropped
  args.ObjectTagging = "a=b&c";  // rejected: dropped
  // The lowest limit accepted; 819199 is refused.
  args.TrafficLimit = 819200;
  args.ContentCrc32cFlag = true;
  args.ForbidOverwrite = false;  // "false" is never sent
  args.ObjectExpires = 3;
  args.IfMatch = "m";
  args.Encryption.ServerSideEncryption = "AES256";
  // Both options collide with fields of args, so if the order of precedence were swapped,
  // "ARCHIVE" and "caller" would show up below.
  auto put = api::PutObject(*core, "bkt", "k.txt", Bytes("abc"), &args, &ctx,
                            {api::StorageClass("ARCHIVE"), api::IfMatch("caller")});
  ASSERT_TRUE(put) << put.error().message();
  EXPECT_EQ(Sent({"Cache-Control", "Content-Type", "x-qiz-meta-owner", "x-qiz-storage-class",
                  "x-qiz-acl", "x-qiz-tagging", "x-qiz-traffic-limit", "x-qiz-content-crc32c-flag",
                  "x-qiz-forbid-overwrite", "x-qiz-object-expires", "If-Match",
                  "x-qiz-server-side-encryption"}),
            (std::map<std::string, std::string>{{"Cache-Control", "no-cache"},
                                                {"Content-Type", "text/plain"},
                                                {"x-qiz-meta-owner", "me"},
                                                // the record's options come after the caller's
                                                {"x-qiz-storage-class", "COLD"},
                                                {"x-qiz-acl", ""},
                                                {"x-qiz-tagging", ""},
                                                {"x-qiz-traffic-limit", "819200"},
                                                {"x-qiz-content-crc32c-flag", "true"},
                                                {"x-qiz-forbid-overwrite", ""},
                                                {"x-qiz-object-expires", "3"},
                                                {"If-Match", "m"},
                                                {"x-qiz-server-side-encryption", "AES256"}}));
  // Sent() maps a missing header and an empty one alike to "", so only this check proves that the
  // header is absent.
  EXPECT_FALSE(server.LastRequest().HasHeader("x-qiz-forbid-overwrite"));
  EXPECT_TRUE(kvqtest::Signed(server.LastRequest()));
}

// Every text of put's, append's and copy's records that goes out as a header of its own, each
// with a value of its own: the header it arrives under, and nothing under another operation's.
TEST_F(ObjectWriteTest, EachOptionalHeaderOfAWriteCarriesItsOwnField) {
  // Gives a field a value of its own and notes the header it must arrive as.
  struct Expect {
    // Filled while the record is being filled, so the expectation cannot drift from what was set.
    std::map<std::string, std::string> headers;
    void Text(std::string& field, const std::string& header) {
      // The value names its own header, e.g. CacheControl becomes "Cache-Control!". When two
      // fields are swapped, the failure shows which one landed where.
      field = header + "!";
      headers[header] = field;
    }
    // A flag can only arrive as "true", so flags are told apart by the header name and not by the
    // value.
    void Flag(bool& field, const std::string& header) {
      field = true;
      headers[header] = "true";
    }
    // The headers of all three operations: those noted with their values, the rest absent.
    std::map<std::string, std::string> Of(const std::vector<std::string>& names) const {
      std::map<std::string, std::string> out;
      // A name this operation did not note is expected as "", so a header that belongs to another
      // operation fails the comparison.
      for (const auto& n : names) out[n] = headers.contains(n) ? headers.at(n) : "";
      return out;
    }
  };
  // What the three records share; put's and copy's have the server-side encryption as well.
  auto shared = [](auto& args, Expect& e) {
    e.Text(args.CacheControl, "Cache-Control");
    e.Text(args.ContentDisposition, "Content-Disposition");
    e.Text(args.ContentEncoding, "Content-Encoding");
    e.Text(args.ContentType, "Content-Type");
    e.Text(args.Expires, "Expires");
    e.Text(args.ContentSha256, "x-qiz-content-sha256");
    e.Text(args.ContentCrc32c, "x-qiz-content-crc32c");
    e.Flag(args.ContentCrc32cFlag, "x-qiz-content-crc32c-flag");
    e.Text(args.ContentCrc64ECMA, "x-qiz-content-crc64ecma");
    // Decided at compile time for each record type. Append's record has no Encryption member, and
    // the branch is discarded for it; a plain if would not compile.
    if constexpr (requires { args.Encryption; }) {
      e.Text(args.Encryption.ServerSideEncryption, "x-qiz-server-side-encryption");
      e.Text(args.Encryption.SSECKey, "x-qiz-server-side-encryption-customer-key");
      e.Text(args.Encryption.SSEKmsKeyId, "x-qiz-server-side-encryption-kvq-kms-key-id");
      e.Text(args.Encryption.SSECKeyMD5, "x-qiz-server-side-encryption-customer-key-md5");
    }
  };
  // Must hold each header noted in any of the cases. One that is noted but not listed here is
  // neither collected nor compared, and a mistake in it would pass unseen.
  const std::vector<std::string> every = {
      "Cache-Control",
      "Content-Disposition",
      "Content-Encoding",
      "Content-Type",
      "Expires",
      "x-qiz-content-sha256",
      "x-qiz-content-crc32c",
      "x-qiz-content-crc32c-flag",
      "x-qiz-content-crc64ecma",
      "x-qiz-server-side-encryption",
      "x-qiz-server-side-encryption-customer-key",
      "x-qiz-server-side-encryption-kvq-kms-key-id",
      "x-qiz-server-side-encryption-customer-key-md5",
      "x-qiz-content-crc32",
      "x-qiz-forbid-overwrite",
      "Content-Md5",
      "Content-Range",
      "Last-Modified",
      "Etag",
      "x-qiz-object-type",
      "x-qiz-next-append-offset",
      "x-qiz-copy-source-if-match",
      "x-qiz-copy-source-if-none-match",
      "x-qiz-copy-source-if-modified-since",
      "x-qiz-copy-source-if-unmodified-since",
  };

  struct Case {
    const char* name;
    // The three operations return different result types; StatusOf reduces them to one status so
    // that they fit a single signature.
    std::function<util::Status(Expect&)> write;  // fills its record and sends it
  };
  const Case cases[] = {
      {"put",
       [&](Expect& e) {
         api::PutObjectArgs args;
         shared(args, e);
         // Noted here and for append but not in the shared list, since copy does not set it.
         e.Text(args.ContentCrc32, "x-qiz-content-crc32");
         e.Flag(args.ForbidOverwrite, "x-qiz-forbid-overwrite");
         return testsupport::StatusOf(
             api::PutObject(*core, "bkt", "k", Bytes("abc"), &args, &ctx, {}));
       }},
      {"append",
       [&](Expect& e) {
         api::AppendObjectArgs args;
         shared(args, e);
         e.Text(args.ContentMD5, "Content-Md5");
         e.Text(args.ContentCrc32, "x-qiz-content-crc32");
         return testsupport::StatusOf(
             api::AppendObject(*core, "bkt", "k", Bytes("abc"), &args, &ctx, {}));
       }},
      {"copy",
       [&](Expect& e) {
         api::CopyObjectArgs args;
         shared(args, e);
         e.Text(args.ContentRange, "Content-Range");
         e.Text(args.LastModified, "Last-Modified");
         e.Text(args.ETag, "Etag");
         e.Text(args.ContentMD5, "Content-Md5");
         e.Text(args.ObjectType, "x-qiz-object-type");
         e.Text(args.NextAppendOffset, "x-qiz-next-append-offset");
         // Copy's conditions concern the source object, so they go out under x-qiz-copy-source-*
         // names and not as the plain If-Match that put sends.
         e.Text(args.IfMatch, "x-qiz-copy-source-if-match");
         e.Text(args.IfNoneMatch, "x-qiz-copy-source-if-none-match");
         // This value is no HTTP date and still has to arrive unchanged. The conditions of
         // GetObjectWithArgs differ: there such a value is left out.
         e.Text(args.IfModifiedSince, "x-qiz-copy-source-if-modified-since");
         e.Text(args.IfUnmodifiedSince, "x-qiz-copy-source-if-unmodified-since");
         // Copy reads its result from the JSON body of the reply, so it gets one with an eTag. It
         // is queued just before the call and so is used by this case.
         server.Enqueue(FakeResponse::Json(200, R"({"eTag":"e"})"));
         return testsupport::StatusOf(
             api::CopyObject(*core, "bkt", "dst", "/s/k", &args, &ctx, {}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new one for each case; otherwise headers noted for put would also be expected of append
    // and copy.
    Expect e;
    auto st = c.write(e);
    ASSERT_TRUE(st) << st.error().message();
    // Compares the full list at once, covering both the headers that must be there and those that
    // must not.
    EXPECT_EQ(Sent(every), e.Of(every));
  }
}

TEST_F(ObjectWriteTest, PutArgumentFaultsSendNothing) {
  struct Case {
    const char* name;
    api::PutObjectArgs args;
    std::string message;
    // Whether the error carries a QizClientError. The length and metadata faults do, while a bad
    // traffic limit or storage class comes back as a plain error.
    bool clientError;
  };
  std::vector<Case> cases(4);
  cases[0] = {"length above size", {}, "ContentLength 12 is bigger than body size 11", true};
  // One more than the 11 bytes of "hello world" sent by the loop below.
  cases[0].args.ContentLength = 12;
  cases[1] = {"traffic limit low",
              {},
              "TrafficLimit must between 819200 ~ 838860800, current value:819199",
              false};
  // One below the lower bound of 819200.
  cases[1].args.TrafficLimit = 819199;
  cases[2] = {"storage class", {}, "invalid storage class value: cold", false};
  // Only the case differs from the accepted "COLD". An unknown storage class fails the call,
  // whereas an unknown canned ACL is silently dropped.
  cases[2].args.StorageClass = "cold";
  cases[3] = {"metadata", {}, "MetadataTooLarge", true};
  // A single value of 32 KiB is enough to go over the metadata limit, and the client finds that
  // out itself before sending.
  cases[3].args.UserMeta = {{"k", std::string(32768, 'v')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto put = api::PutObject(*core, "bkt", "k", Bytes("hello world"), &c.args, &ctx, {});
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().message(), c.message);
    EXPECT_EQ(put.error().As<qiz::QizClientError>() != nullptr, c.clientError);
  }
  // A null body is refused even though args are optional and may be null.
  auto none = api::PutObject(*core, "bkt", "k", nullptr, nullptr, &ctx, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "PutObject body should not be emtpy");
  // Counted once at the end, which covers the four cases and the null body together.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(ObjectWriteTest, ContentLengthSendsOnlyTheLeadingBytes) {
  api::PutObjectArgs args;
  // Smaller than the body, so this cuts it: of the 11 bytes only the first 5, "hello", go out, and
  // Content-Length says 5. A value above the size is an error instead.
  args.ContentLength = 5;
  auto body = qiz::NewBodyFromBytesV2("hello world", true);  // its MD5 covers all 11 bytes
  ASSERT_TRUE(body);
  auto put = api::PutObject(*core, "bkt", "k", *body, &args, &ctx, {});
  ASSERT_TRUE(put) << put.error().message();
  auto got = server.LastRequest();
  EXPECT_EQ(got.body, "hello");
  EXPECT_EQ(got.Header("Content-Length"), "5");
  // An MD5 over all 11 bytes would not match the 5 bytes sent, so it must not travel with them.
  EXPECT_FALSE(got.HasHeader("Content-Md5"));

  server.Clear();
  args.ContentLength = 11;  // equal to the size: unchanged
  ASSERT_TRUE(api::PutObject(*core, "bkt", "k", Bytes("hello world"), &args, &ctx, {}));
  EXPECT_EQ(server.LastRequest().body, "hello world");
}

TEST_F(ObjectWriteTest, CallbackProcessDecodesTheReplyBody) {
  // Both puts get this same reply, so the different results below come from Process alone.
  server.SetDefault(FakeResponse::Json(200, R"({"callback":{"result":"done"}})"));
  api::PutObjectArgs args;
  // Starts with "callback", which makes put decode the reply body into Callback. The text itself
  // is sent unchanged as x-qiz-process.
  args.Process = "callback/url,u_aHR0cA";
  auto put = api::PutObject(*core, "bkt", "k", Bytes("x"), &args, &ctx, {});
  ASSERT_TRUE(put) << put.error().message();
  EXPECT_EQ(put->second.Callback.Result, "done");
  EXPECT_EQ(server.LastRequest().Header("x-qiz-process"), "callback/url,u_aHR0cA");

  // The match is case-sensitive: with a capital C the put still succeeds, but the body is not
  // decoded and Callback.Result stays empty.
  args.Process = "Callback/url";
  auto other = api::PutObject(*core, "bkt", "k", Bytes("x"), &args, &ctx, {});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->second.Callback.Result, "");
}

TEST_F(ObjectWriteTest, Crc64MismatchAndServiceErrors) {
  // The status is 200, so the failure can only come from comparing the two checksums.
  server.Enqueue(FakeResponse::Status(200).WithHeader("x-qiz-content-crc64ecma", "12345"));
  auto bad = api::PutObject(*core, "bkt", "k", Bytes("data"), nullptr, &ctx, {});
  ASSERT_FALSE(bad);
  // The message names both sums, the client's own being computed over the body it sent.
  EXPECT_EQ(bad.error().message(), "crc64 is not consistent, client: " +
                                       std::to_string(util::Crc64Xz("data")) + ", server: 12345");

  server.Enqueue(
      FakeResponse::Json(409, R"({"code":"ObjectExists","message":"exists","requestId":"r9"})"));
  // A refusal by the service arrives as a QizServiceError, with the code taken from the JSON body
  // and the status from the reply.
  auto refused = api::PutObject(*core, "bkt", "k", Bytes("data"), nullptr, &ctx, {});
  ASSERT_FALSE(refused);
  const auto* se = refused.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, "ObjectExists");
  EXPECT_EQ(se->StatusCode, 409);
}

TEST_F(ObjectWriteTest, AppendOffsetsAndNextOffset) {
  // The header agrees with the request: offset 100 plus the 5 bytes of "hello" is 105.
  server.Enqueue(FakeResponse::Status(200)
                     .WithHeader("x-qiz-next-append-offset", "105")
                     .WithHeader("ETag", "\"e\"")
                     .WithHeader("x-qiz-request-id", "r-a"));
  api::AppendObjectArgs args;
  args.Offset = 100;
  auto first = api::AppendObject(*core, "bkt", "log", Bytes("hello"), &args, &ctx, {});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->NextAppendOffset, 105);
  EXPECT_EQ(first->ETag, "e");
  EXPECT_EQ(first->RequestId, "r-a");
  EXPECT_EQ(first->StatusCode, 200);
  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "POST");
  // "append" is a bare key that selects the operation; the offset is a parameter next to it.
  EXPECT_EQ(got.QueryParams(),
            (std::map<std::string, std::string>{{"append", ""}, {"offset", "100"}}));
  EXPECT_EQ(got.body, "hello");
  EXPECT_TRUE(kvqtest::Signed(got));

  // Offset 0 is not sent at all, so the query is just "append".
  args.Offset = 0;
  auto second = api::AppendObject(*core, "bkt", "log", Bytes("abc"), &args, &ctx, {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->NextAppendOffset, 3);  // no header: the size sent
  EXPECT_EQ(server.LastRequest().rawQuery, "append");
  // From an offset the next one lies past it: the offset sent plus the bytes appended.
  args.Offset = 100;
  auto third = api::AppendObject(*core, "bkt", "log", Bytes("hello"), &args, &ctx, {});
  ASSERT_TRUE(third);
  // The same 105 as in the first call, but here the client works it out, because the queued reply
  // with the header has been used up.
  EXPECT_EQ(third->NextAppendOffset, 105);
  // Null args behave like offset 0, so the next offset is simply the 2 bytes sent.
  auto bare = api::AppendObject(*core, "bkt", "log", Bytes("xy"), nullptr, &ctx, {});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->NextAppendOffset, 2);

  args.Offset = -1;
  auto bad = api::AppendObject(*core, "bkt", "log", Bytes("abc"), &args, &ctx, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid append offset value: -1");
  // Put back to a valid value, so that the traffic limit is the only fault left.
  args.Offset = 0;
  args.TrafficLimit = 1;
  auto slow = api::AppendObject(*core, "bkt", "log", Bytes("abc"), &args, &ctx, {});
  ASSERT_FALSE(slow);
  // Append reports a bad traffic limit as a QizClientError, while put returns a plain error for
  // it.
  EXPECT_NE(slow.error().As<qiz::QizClientError>(), nullptr);
}

TEST_F(ObjectWriteTest, FetchChecksItsModeAndDecodesTheJob) {
  // The request id is given twice with different values to show which one counts: the body's wins
  // over the header's.
  server.SetDefault(FakeResponse::Json(200, R"({"jobId":"j1","requestId":"from-body"})")
                        .WithHeader("x-qiz-request-id", "from-header"));
  api::FetchObjectArgs args;
  args.FetchMode = "async";
  args.FetchCallBackAddress = "http://cb";
  // The source address goes into its header as it stands, query string included and without
  // escaping.
  auto fetched = api::FetchObject(*core, "bkt", "k", "http://src/x?y=1", &args, &ctx, {});
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(fetched->JobId, "j1");
  EXPECT_EQ(fetched->RequestId, "from-body");
  EXPECT_EQ(fetched->StatusCode, 200);
  EXPECT_EQ(Sent({"x-qiz-fetch-source", "x-qiz-fetch-mode", "x-qiz-callback-address"}),
            (std::map<std::string, std::string>{{"x-qiz-fetch-source", "http://src/x?y=1"},
                                                {"x-qiz-fetch-mode", "async"},
                                                {"x-qiz-callback-address", "http://cb"}}));
  EXPECT_EQ(server.LastRequest().rawQuery, "fetch");

  // Modes are matched by exact case, so upper case is refused. The source is valid here, which
  // leaves the mode as the only fault.
  args.FetchMode = "SYNC";
  auto bad = api::FetchObject(*core, "bkt", "k", "http://src", &args, &ctx, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid fetch mode value: SYNC");
  // Without args no mode is checked, and the empty source alone causes the error.
  auto empty = api::FetchObject(*core, "bkt", "k", "", nullptr, &ctx, {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "invalid fetch source value: ");
}

TEST_F(ObjectWriteTest, CopyEncodesTheSourceAndTurnsABodyCodeIntoAnError) {
  // Copy puts its result together from two places: the ETag from the JSON body, the version id and
  // request id from the headers.
  server.Enqueue(FakeResponse::Json(200, R"({"eTag":"e2","lastModified":"t"})")
                     .WithHeader("x-qiz-version-id", "v9")
                     .WithHeader("x-qiz-request-id", "r-c"));
  api::CopyObjectArgs args;
  // Joined to the source as "?versionId=v1" before escaping, so the question mark and equals sign
  // arrive as %3F and %3D. The slashes of the path stay, and its space becomes %20.
  args.SrcVersionId = "v1";
  args.MetadataDirective = "replace";
  args.TaggingDirective = "COPY";  // not a directive: dropped
  // Tags are escaped in query style: the space turns into "+", unlike the %20 in the source, while
  // the "=" between key and value is kept.
  args.ObjectTagging = "a=b c";
  args.ContentType = "text/plain";
  args.ContentCrc64ECMA = "77";
  auto copied = api::CopyObject(*core, "bkt", "dst", "/src-b/dir/src k", &args, &ctx, {});
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(copied->ETag, "e2");
  EXPECT_EQ(copied->VersionId, "v9");
  EXPECT_EQ(copied->RequestId, "r-c");
  EXPECT_EQ(Sent({"x-qiz-copy-source", "x-qiz-metadata-directive", "x-qiz-tagging-directive",
                  "x-qiz-tagging", "Content-Type", "x-qiz-content-crc64ecma"}),
            (std::map<std::string, std::string>{
                {"x-qiz-copy-source", "/src-b/dir/src%20k%3FversionId%3Dv1"},
                {"x-qiz-metadata-directive", "replace"},
                {"x-qiz-tagging-directive", ""},
                {"x-qiz-tagging", "a=b+c"},
                {"Content-Type", "text/plain"},
                {"x-qiz-content-crc64ecma", "77"}}));
  // The data is named by the x-qiz-copy-source header, so the request has no body.
  EXPECT_EQ(server.LastRequest().body, "");
  EXPECT_TRUE(kvqtest::Signed(server.LastRequest()));

  // A copy can fail after the 200 status has been sent, so a "code" in the body has to be treated
  // as an error despite that status.
  server.Enqueue(FakeResponse::Json(200, R"({"code":"InternalError","message":"copy failed"})")
                     .WithHeader("x-qiz-request-id", "r-x"));
  auto failed = api::CopyObject(*core, "bkt", "dst", "/s/k", nullptr, &ctx, {});
  ASSERT_FALSE(failed);
  const auto* se = failed.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->Code, "InternalError");
  EXPECT_EQ(se->Message, "copy failed");
  // The body has no requestId, so this one comes from the reply header.
  EXPECT_EQ(se->RequestId, "r-x");
  // The error reports 500 although the HTTP status was 200, so callers that check the status do
  // not take it for a success.
  EXPECT_EQ(se->StatusCode, 500);

  // An unknown metadata directive fails the call, whereas an unknown tagging directive is only
  // dropped, as in the first copy.
  args.MetadataDirective = "merge";
  auto bad = api::CopyObject(*core, "bkt", "dst", "/s/k", &args, &ctx, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid metadata directive value: merge");
  auto none = api::CopyObject(*core, "bkt", "dst", "", nullptr, &ctx, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "copy source should not be null");
}

TEST_F(ObjectWriteTest, OptionFailureIsWrapped) {
  // An option is a function that edits the option map and can fail; this one fails without
  // touching the map.
  api::Option failing = [](api::OptionMap&) -> util::Status { return util::Fail("bad option"); };
  auto put = api::PutObject(*core, "bkt", "k", Bytes("x"), nullptr, &ctx, {failing});
  ASSERT_FALSE(put);
  // The option's own message is kept behind a fixed prefix, and the wrapped error is a
  // QizClientError even though the option returned a plain one.
  EXPECT_EQ(put.error().message(), "Handle options occur error: bad option");
  EXPECT_NE(put.error().As<qiz::QizClientError>(), nullptr);
  // Options are applied before anything is sent, so a failing one costs no request.
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
