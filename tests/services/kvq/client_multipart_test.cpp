// Multipart, presigned-URL, ACL, restore and remaining wrappers of the object storage client.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/client_test_support.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/io.hpp"

namespace {

using namespace kvqtest::client_names;

// Checks table-driven calls against the fake server, and presigned URLs by rebuilding the request
// that a URL stands for and verifying its signature. The fixture supplies a reply with an ETag,
// which the part uploads hand back as their result. CheckUrl serves the presigning test, which
// stands outside the fixture because it reads the returned strings and sends nothing.
class ClientMultipartTest : public ClientTest {
 protected:
  FakeResponse DefaultReply() const override {
    // The header value includes quotes, yet the tests expect part-etag without them, so the client
    // has to strip them. The "{}" gives calls that parse a JSON answer something valid to read.
    return FakeResponse::Json(200, "{}").WithHeader("Etag", "\"part-etag\"");
  }
};

TEST_F(ClientMultipartTest, PartUploadsAndCopies) {
  const auto& c = *client;
  std::string content;
  // The letters repeat every 26 bytes, so a wrong offset shows in the body: the section at 100
  // starts with W (100 % 26 = 22), while reading from the file's position 7 would start with H.
  for (int i = 0; i < 300; ++i) content.push_back(static_cast<char>('A' + i % 26));
  const auto path = (std::filesystem::path(::testing::TempDir()) / "kvq_section_part.bin").string();
  std::ofstream(path, std::ios::binary) << content;
  auto opened = util::File::Open(path, O_RDONLY);
  ASSERT_TRUE(opened);
  // Both section rows read through this one handle, so the second also has to work after the first
  // has used it.
  auto file = std::make_shared<util::File>(std::move(*opened));
  // The file's own position is somewhere else; the part must not care.
  ASSERT_TRUE(file->Seek(7, util::Whence::Start));
  // The 50 bytes from offset 100 up to and including 149, which are the expected body and the
  // input of the expected MD5.
  const std::string section = content.substr(100, 50);
  api::CompleteMultipartUploadArgs complete;
  // Part number first, then ETag; the body must keep this order.
  complete.Parts = {{1, "e1"}, {2, "e2"}};
  complete.UserMeta = {{"owner", "me"}};

  // The part upload rows end with the ETag the call must return. Rows wrapped in Done state no
  // result and describe the request alone.
  std::vector<OpCase> cases = {
      {"a section of an open file",
       [&] { return c.UploadPartFromSectionFile("bkt", "big", "up1", 3, file, 100, 50); },
       {"PUT",
        "/bkt/big",
        {{"uploadId", "up1"}, {"partNumber", "3"}},
        {{"Content-Md5", kAbsent}},
        section},
       "part-etag"},
      {"a section with its MD5 switched on",
       [&] {
         // The nullptr fills the argument record's place so that the option can follow. The MD5
         // expected is that of the section, not of the whole 300-byte file.
         return c.UploadPartFromSectionFile("bkt", "big", "up1", 3, file, 100, 50, nullptr,
                                            {api::SetEnableCalcMd5(true)});
       },
       {"PUT",
        "/bkt/big",
        {{"uploadId", "up1"}, {"partNumber", "3"}},
        {{"Content-Md5", kvq_ops_test::Base64Md5(section)}},
        section},
       "part-etag"},
      {"part copy names its source unencoded",
       [&] { return Done(c.BasicUploadPartCopy("bkt", "big", "a", "b/c.txt", "up1", 2)); },
       {"PUT",
        "/bkt/big",
        {{"uploadId", "up1"}, {"partNumber", "2"}},
        {{"x-qiz-copy-source", "/a/b/c.txt"}},
        ""}},
      {"completion from a record: parts in the body, metadata in headers",
       [&] { return Done(c.CompleteMultipartUploadFromStruct("bkt", "big", "up1", complete)); },
       {"POST",
        "/bkt/big",
        {{"uploadId", "up1"}},
        {{"x-qiz-meta-owner", "me"}},
        R"({"parts":[{"partNumber":1,"eTag":"e1"},{"partNumber":2,"eTag":"e2"}]})"}},
      {"abort",
       [&] { return Done(c.AbortMultipartUpload("bkt", "big", "up1")); },
       {"DELETE", "/bkt/big", {{"uploadId", "up1"}}, {}, ""}},
      {"initiate without a type",
       [&] { return Done(c.BasicInitiateMultipartUpload("bkt", "big")); },
       {"POST", "/bkt/big", {{"uploads", ""}}, {}, ""}},
      {"upload listing",
       [&] { return Done(c.BasicListMultipartUploads("bkt")); },
       {"GET", "/bkt", {{"uploads", ""}}, {}, ""}},
      {"part listing",
       [&] { return Done(c.BasicListParts("bkt", "big", "up1")); },
       {"GET", "/bkt/big", {{"uploadId", "up1"}}, {}, ""}},
  };
  kvq_ops_test::RunCases(server, cases);
}

TEST_F(ClientMultipartTest, UploadPartWithArgsIsUploadPart) {
  api::UploadPartArgs args;
  args.ContentCrc32 = "12345";
  std::vector<testsupport::RecordedRequest> seen;
  // Runs the same upload through both entry points and keeps what the server saw for comparison.
  for (int variant = 0; variant < 2; ++variant) {
    server.Clear();
    // Made anew in each round, so the second upload does not depend on a body the first has
    // already read.
    auto body = qiz::NewBodyFromString("part data");
    ASSERT_TRUE(body);
    auto etag = variant == 0 ? client->UploadPart("bkt", "k", "u", 1, *body, &args)
                             : client->UploadPartWithArgs("bkt", "k", "u", 1, *body, &args);
    ASSERT_TRUE(etag) << etag.error().message();
    EXPECT_EQ(*etag, "part-etag");
    // Stored by value before the next round clears the server.
    seen.push_back(server.LastRequest());
  }
  EXPECT_EQ(seen[0].method, seen[1].method);
  EXPECT_EQ(seen[0].target, seen[1].target);
  EXPECT_EQ(seen[0].body, seen[1].body);
  // Comparing the two requests with each other would also pass if both had lost the checksum, so
  // its value is pinned in each.
  EXPECT_EQ(seen[0].Header("x-qiz-content-crc32"), "12345");
  EXPECT_EQ(seen[1].Header("x-qiz-content-crc32"), "12345");
}

TEST_F(ClientMultipartTest, AclAndRemainingWrappers) {
  const auto& c = *client;
  api::PutObjectAclArgs acl;
  acl.AccessControlList.emplace_back();
  // Fills just the permission list: the expected JSON has READ there, and the untouched grantee
  // and condition parts still appear empty.
  acl.AccessControlList[0].Permission = {"READ"};
  api::PutSymlinkArgs link;
  link.SymlinkBucket = "other";
  api::UserQuotaArgs quota;
  // The capacity stays unset but is expected in the body as maxCapacityMegaBytes 0, so a zero is
  // written out here, not dropped.
  quota.MaxBucketCount = 9;
  std::vector<OpCase> cases = {
      {"grant read to two ids",
       [&] {
         // Both ids share a single header, each quoted and joined by a comma without a space.
         return Done(c.PutObjectAclGrantRead("bkt", "k", {"u1", "u2"}));
       },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-grant-read", R"(id="u1",id="u2")"}}, ""}},
      {"full control",
       [&] { return Done(c.PutObjectAclGrantFullControlWithOptions("bkt", "k", {"u3"})); },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-grant-full-control", R"(id="u3")"}}, ""}},
      {"canned",
       [&] { return Done(c.PutObjectAclFromCanned("bkt", "k", "public-read")); },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-acl", "public-read"}}, ""}},
      {"ACL record",
       [&] { return Done(c.PutObjectAclFromStruct("bkt", "k", acl)); },
       {"PUT",
        "/bkt/k",
        {{"acl", ""}},
        {{"x-qiz-acl", kAbsent}},
        R"({"accessControlList":[{"grantee":[],"permission":["READ"],)"
        R"("condition":{"referer":{},"currentTime":{},"userAgent":{}}}]})"}},
      {"restore with a valid tier",
       [&] { return Done(c.RestoreObject("bkt", "k", 2, "LowCost")); },
       {"POST",
        "/bkt/k",
        {{"restore", ""}},
        {{"x-qiz-restore-days", "2"}, {"x-qiz-restore-tier", "LowCost"}},
        ""}},
      {"symlink",
       [&] { return Done(c.PutSymlink("bkt", "t", "l", &link)); },
       {"PUT",
        "/bkt/l",
        {{"symlink", ""}},
        {{"x-qiz-symlink-target", "t"}, {"x-qiz-symlink-bucket", "other"}},
        ""}},
      {"user quota",
       [&] { return Done(c.PutUserQuota(quota)); },
       {"PUT", "/", {{"userQuota", ""}}, {}, R"({"maxBucketCount":9,"maxCapacityMegaBytes":0})"}},
      {"object lock completion",
       [&] { return Done(c.CompleteBucketObjectLock("bkt")); },
       {"POST", "/bkt", {{"completeobjectlock", ""}}, {}, ""}},
      {"trash",
       [&] { return Done(c.PutBucketTrash("bkt", {".t/"})); },
       {"PUT", "/bkt", {{"trash", ""}}, {}, R"({"trashDir":".t/"})"}},
  };
  kvq_ops_test::RunCases(server, cases);
}

TEST_F(ClientMultipartTest, FailuresBeforeSending) {
  const auto& c = *client;
  // The restore rows fix the order of the checks. "standard" fails on its case, "Standard" passes
  // and lets the 0 days be reported, and "Slow" with 0 days reports the tier, so the tier must be
  // checked first.
  std::vector<RefusedCase> cases = {
      {"restore tier in lower case",
       [&] { return Done(c.RestoreObject("bkt", "k", 1, "standard")); }, "invalid restore tier"},
      {"restore for no days", [&] { return Done(c.RestoreObject("bkt", "k", 0, "Standard")); },
       "invalid restore days"},
      {"both wrong: the tier is reported",
       [&] { return Done(c.RestoreObject("bkt", "k", 0, "Slow")); }, "invalid restore tier"},
      {"part upload with a failing option",
       [&] {
         auto body = qiz::NewBodyFromString("x");
         // The nullptr stands for the argument record; the failing option comes after it and must
         // stop the upload.
         return Done(c.UploadPart("bkt", "k", "u", 1, *body, nullptr, {Failing()}));
       },
       "Handle kvq client options failed: KvqContext Options: bad option"},
      {"grant with options returns the failure itself",
       [&] { return Done(c.PutObjectAclGrantReadWithOptions("bkt", "k", {"u"}, {Failing()})); },
       "KvqContext Options: bad option"},
      {"share code of four characters",
       [&] { return Done(c.KvqShareLinkGet("bkt", "p/", "abcd", 600)); },
       "shareCode length must be 0 or 6"},
  };
  kvq_ops_test::RunRefused(server, cases);
  // An empty ETag, not a half result, comes with the failure.
  auto body = qiz::NewBodyFromString("x");
  auto etag = c.UploadPart("bkt", "k", "u", 1, *body, nullptr, {Failing()});
  EXPECT_FALSE(etag);
}

// The query's authorization, decoded, and its parts.
testsupport::SignatureCheck CheckUrl(const std::string& url, const std::string& method) {
  // Rebuilds the request as a server would receive it. The URL must have a scheme, a path and a
  // query: with a part missing, find returns npos and the cuts below go wrong, so the empty string
  // returned for a refused name must not come here.
  testsupport::ReceivedRequest req;
  req.method = method;
  const auto hostAt = url.find("://") + 3;
  const auto pathAt = url.find('/', hostAt);
  const auto queryAt = url.find('?', pathAt);
  req.rawPath = url.substr(pathAt, queryAt - pathAt);
  req.rawQuery = url.substr(queryAt + 1);
  // Taken from the URL itself, so the bucket is part of the host in one addressing style and part
  // of the path in the other.
  req.headers = {{"Host", url.substr(hostAt, pathAt - hostAt)}};
  for (const auto& piece : kvq_ops_test::QueryPieces(req.rawQuery)) {
    // A match at position 0 is a prefix test; "authorization=" has 14 characters, hence the
    // substr(14) below. The checker gets the decoded value as a header, while the piece also stays
    // in rawQuery.
    if (piece.rfind("authorization=", 0) == 0) {
      req.headers.emplace_back("Authorization",
                               testsupport::PercentDecode(piece.substr(14), false));
    }
  }
  // Uses the same key pair that the presigning test gives its client.
  return testsupport::SignatureChecker::ForKey(kvqtest::kAk, kvqtest::kSk).Verify(req);
}

TEST(ClientPresignTest, ExpiryAndAddressing) {
  auto client =
      kvq::NewClient(kvqtest::kAk, kvqtest::kSk, "bj.kvq.localhost", *kvqtest::Settings());
  // Must stop the test on failure, since the client is dereferenced from here on.
  ASSERT_TRUE(client);
  auto defaultExpiry = (*client)->BasicGeneratePresignedUrl("bkt", "k", 0);
  auto check = CheckUrl(defaultExpiry, "GET");
  EXPECT_TRUE(check.ok()) << check.mismatch;
  // An expiry of 0 asks for the default, which must be signed into the URL as 1800 seconds; the
  // 600 further down must be kept as given.
  EXPECT_EQ(check.expireSeconds, 1800);
  // The bucket moves into the host name, leaving just the key in the path.
  EXPECT_EQ(defaultExpiry.rfind("http://bkt.bj.kvq.localhost/k?", 0), 0u) << defaultExpiry;
  auto shorter = (*client)->GeneratePresignedUrl("bkt", "k", 600, "GET", nullptr, nullptr);
  EXPECT_EQ(CheckUrl(shorter, "GET").expireSeconds, 600);

  // The client's own path-style switch does not reach presigned URLs.
  auto pathClient = ClientOn("bj.kvq.localhost", true);
  // Signed for PUT, so it has to be verified as PUT as well.
  auto virtualUrl = pathClient->GeneratePresignedUrl("bkt", "k", 0, "PUT", nullptr, nullptr);
  EXPECT_EQ(virtualUrl.rfind("http://bkt.bj.kvq.localhost/k?", 0), 0u) << virtualUrl;
  EXPECT_TRUE(CheckUrl(virtualUrl, "PUT"));
  // The empty method must behave as GET, which the signature check below confirms. Here the bucket
  // goes into the path and the host stays bare.
  auto pathUrl = pathClient->GeneratePresignedUrlPathStyle("bkt", "k", 0, "", nullptr, nullptr);
  EXPECT_EQ(pathUrl.rfind("http://bj.kvq.localhost/bkt/k?", 0), 0u) << pathUrl;
  EXPECT_TRUE(CheckUrl(pathUrl, "GET"));

  // The function returns a plain string, so an empty one is how a refused bucket name shows.
  EXPECT_EQ((*client)->BasicGeneratePresignedUrl("Bad_Name", "k", 0), "");
}

}  // namespace
