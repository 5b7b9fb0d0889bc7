// Operations on existing objects, the form upload and presigned URLs, against a recording fake.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/object_manage.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"
#include "support/signature_checker.hpp"
#include "util/encoding.hpp"

namespace {

using namespace kvq_ops_test::names;

// Checks object operations, form uploads and presigned URLs by the requests they produce and the
// replies they read. Requests and refusals are listed in tables of calls with their expected
// outcome, which RunCases and RunRefused work through. Tests of replies queue an answer before the
// call that consumes it. Form uploads are taken apart again by FormParts, and FromUrl turns a
// presigned URL back into a request whose signature can be verified without sending anything.
class ObjectManageTest : public OperationTest {};

TEST_F(ObjectManageTest, OperationsSendTheirRequests) {
  const auto& cli = *client;
  api::PutSymlinkArgs link;
  link.ForbidOverwrite = "true";
  link.StorageClass = "COLD";
  link.UserMeta = {{"MyKey", "v"}};
  link.SymlinkBucket = "other";
  // This type must not reach the wire: the symlink row below expects the JSON content type even
  // with it set.
  link.ContentType = "text/plain";
  api::PutObjectTagArgs tags;
  // One tag set holding one list of two tags, which gives the nested tagSet and tagInfo arrays
  // expected in the "tags put" row.
  tags.ObjectTags = {{{{"k1", "v1"}, {"k2", "v2"}}}};
  const std::string deleteBody = R"({"objects":[{"key":"a"}]})";

  // A row holds a name, the call, and the expected method, path, query, headers and body. The
  // calls capture by reference, so link, tags and deleteBody have to live until RunCases has
  // returned.
  std::vector<OpCase> cases = {
      {"delete without a version",
       [&] { return Done(api::DeleteObject(cli, "bkt", "dir/k", "", nullptr)); },
       {"DELETE", "/bkt/dir/k", {}, {}, ""}},
      {"delete of a version",
       [&] { return Done(api::DeleteObject(cli, "bkt", "k", "v1", nullptr)); },
       {"DELETE", "/bkt/k", {{"versionId", "v1"}}, {}, ""}},
      {"multiple delete posts the list with its own content type",
       [&] { return Done(api::DeleteMultipleObjects(cli, "bkt", BodyOf(deleteBody), nullptr)); },
       {"POST",
        "/bkt",
        {{"delete", ""}},
        {{"Content-Type", "application/json; charset=utf-8"}},
        deleteBody}},
      {"canned object ACL",
       [&] {
         return Done(api::PutObjectAcl(cli, "bkt", "k", "private", {}, {}, nullptr, nullptr));
       },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-acl", "private"}}, ""}},
      {"an unknown canned ACL counts but is not sent",
       [&] {
         // The upper-case name is enough to pass the check for exactly one ACL method, whereas an
         // empty one in its place is refused as no ACL at all. The request then goes out without
         // the header.
         return Done(api::PutObjectAcl(cli, "bkt", "k", "PRIVATE", {}, {}, nullptr, nullptr));
       },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-acl", kAbsent}}, ""}},
      {"grant-read ids are quoted and joined",
       [&] {
         // The first list is grant-read and the second, used in the next row, full control. Only
         // one may be filled per call.
         return Done(api::PutObjectAcl(cli, "bkt", "k", "", {"a", "b"}, {}, nullptr, nullptr));
       },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-grant-read", R"(id="a",id="b")"}}, ""}},
      {"grant-full-control ids",
       [&] { return Done(api::PutObjectAcl(cli, "bkt", "k", "", {}, {"c"}, nullptr, nullptr)); },
       {"PUT", "/bkt/k", {{"acl", ""}}, {{"x-qiz-grant-full-control", R"(id="c")"}}, ""}},
      {"an ACL body",
       [&] {
         // With no canned ACL and both lists empty, the body is the single ACL method of this
         // call.
         return Done(api::PutObjectAcl(cli, "bkt", "k", "", {}, {},
                                       BodyOf(R"({"accessControlList":[]})"), nullptr));
       },
       {"PUT",
        "/bkt/k",
        {{"acl", ""}},
        {{"Content-Type", kJsonType}},
        R"({"accessControlList":[]})"}},
      {"ACL delete",
       [&] { return Done(api::DeleteObjectAcl(cli, "bkt", "k", nullptr)); },
       {"DELETE", "/bkt/k", {{"acl", ""}}, {}, ""}},
      {"restore sends days and tier",
       [&] { return Done(api::RestoreObject(cli, "bkt", "k", "Expedited", 3, nullptr)); },
       {"POST",
        "/bkt/k",
        {{"restore", ""}},
        {{"x-qiz-restore-days", "3"}, {"x-qiz-restore-tier", "Expedited"}},
        ""}},
      {"symlink with every argument",
       [&] {
         // The target comes before the link's own name in the arguments. The path is made from the
         // link, and the target goes only into a header.
         return Done(api::PutObjectSymlink(cli, "bkt", "dir/target", "link", &link, nullptr));
       },
       {"PUT",
        "/bkt/link",
        {{"symlink", ""}},
        {{"x-qiz-symlink-target", "dir/target"},
         {"x-qiz-forbid-overwrite", "true"},
         {"x-qiz-storage-class", "COLD"},
         {"x-qiz-meta-mykey", "v"},
         {"x-qiz-symlink-bucket", "other"},
         {"Content-Type", kJsonType}},
        ""}},
      {"symlink without arguments names the target only",
       [&] { return Done(api::PutObjectSymlink(cli, "bkt", "t", "link", nullptr, nullptr)); },
       {"PUT",
        "/bkt/link",
        {{"symlink", ""}},
        {{"x-qiz-symlink-target", "t"},
         {"x-qiz-symlink-bucket", kAbsent},
         {"x-qiz-forbid-overwrite", kAbsent}},
        ""}},
      {"tags put",
       [&] { return Done(api::PutObjectTag(cli, "bkt", "k", &tags, nullptr)); },
       {"PUT",
        "/bkt/k",
        {{"tagging", ""}},
        {{"Content-Type", kJsonType}},
        R"({"tagSet":[{"tagInfo":[{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}]}]})"}},
      {"tags put without a record sends null",
       [&] { return Done(api::PutObjectTag(cli, "bkt", "k", nullptr, nullptr)); },
       {"PUT", "/bkt/k", {{"tagging", ""}}, {}, "null"}},
      {"tags delete",
       [&] { return Done(api::DeleteObjectTag(cli, "bkt", "k", nullptr)); },
       {"DELETE", "/bkt/k", {{"tagging", ""}}, {}, ""}},
  };
  kvq_ops_test::RunCases(server, cases);

  // The tier travels even when empty.
  server.Clear();
  ASSERT_TRUE(api::RestoreObject(cli, "bkt", "k", "", 1, nullptr));
  auto got = server.LastRequest();
  // Header also gives an empty string for a header that is absent, so HasHeader is needed to prove
  // that the empty tier was sent.
  EXPECT_TRUE(got.HasHeader("x-qiz-restore-tier"));
  EXPECT_EQ(got.Header("x-qiz-restore-tier"), "");
}

TEST_F(ObjectManageTest, RepliesAreRead) {
  // A 200 without a body means that every key was deleted: the result is valid and its error list
  // empty.
  server.Enqueue(FakeResponse::Status(200));
  auto none = api::DeleteMultipleObjects(*client, "bkt", BodyOf("{}"), nullptr);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->Errors.empty());
  EXPECT_EQ(none->StatusCode, 200);

  // Keys that could not be deleted do not fail the call; a caller has to look at Errors. The
  // entries keep the order of the reply, here "b" before "a".
  server.Enqueue(FakeResponse::Json(200, R"({"errors":[{"key":"b","code":"NoSuchKey"},
      {"key":"a","code":"AccessDenied","message":"no"}]})"));
  auto some = api::DeleteMultipleObjects(*client, "bkt", BodyOf("{}"), nullptr);
  ASSERT_TRUE(some) << some.error().message();
  ASSERT_EQ(some->Errors.size(), 2u);
  EXPECT_EQ(some->Errors[0].Key, "b");
  EXPECT_EQ(some->Errors[1].Message, "no");

  server.Enqueue(FakeResponse::Status(200)
                     .WithHeader("x-qiz-symlink-target", "dir/t")
                     .WithHeader("x-qiz-symlink-bucket", "other"));
  auto across = api::GetObjectSymlink(*client, "bkt", "link", nullptr);
  ASSERT_TRUE(across) << across.error().message();
  EXPECT_EQ(*across, "kvq://other/dir/t");
  EXPECT_EQ(server.LastRequest().QueryParams(),
            (std::map<std::string, std::string>{{"symlink", ""}}));
  server.Enqueue(FakeResponse::Status(200).WithHeader("x-qiz-symlink-target", "dir/t"));
  auto same = api::GetObjectSymlink(*client, "bkt", "link", nullptr);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "dir/t");

  // A reply without a body means no tags, not an error. The broken JSON further down, by contrast,
  // must fail.
  server.Enqueue(FakeResponse::Status(200));
  auto untagged = api::GetObjectTag(*client, "bkt", "k", nullptr);
  ASSERT_TRUE(untagged) << untagged.error().message();
  EXPECT_TRUE(untagged->empty());
  // Only the first entry of tagSet is read, so the result has the two tags k1 and n and nothing
  // from the second entry.
  server.Enqueue(FakeResponse::Json(
      200, R"({"tagSet":[{"tagInfo":{"k1":"v1","n":2}},{"tagInfo":{"ignored":"x"}}]})"));
  auto tagged = api::GetObjectTag(*client, "bkt", "k", nullptr);
  ASSERT_TRUE(tagged) << tagged.error().message();
  ASSERT_EQ(tagged->size(), 2u);
  EXPECT_EQ(tagged->at("k1").as_string(), "v1");
  // Tag values keep their JSON type; the number is not turned into text.
  EXPECT_TRUE(tagged->at("n").is_number());
  server.Enqueue(FakeResponse::Json(200, "{oops"));
  EXPECT_FALSE(api::GetObjectTag(*client, "bkt", "k", nullptr));

  server.Enqueue(FakeResponse::Json(200, R"({"accessControlList":[{"grantee":[{"id":"u"}],
      "permission":["FULL_CONTROL"]}]})"));
  auto acl = api::GetObjectAcl(*client, "bkt", "k", nullptr);
  ASSERT_TRUE(acl) << acl.error().message();
  ASSERT_EQ(acl->AccessControlList.size(), 1u);
  EXPECT_EQ(acl->AccessControlList[0].Permission.at(0), "FULL_CONTROL");

  // An error status with a JSON body becomes a service error that keeps the HTTP status.
  server.Enqueue(FakeResponse::Json(404, R"({"code":"NoSuchKey","message":"m"})"));
  auto denied = api::GetObjectAcl(*client, "bkt", "k", nullptr);
  ASSERT_FALSE(denied);
  ASSERT_NE(denied.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(denied.error().As<qiz::QizServiceError>()->StatusCode, 404);
}

TEST_F(ObjectManageTest, ArgumentsAreCheckedBeforeSending) {
  const auto& cli = *client;
  api::PutSymlinkArgs archive;
  // ARCHIVE is refused for symlinks with a message of its own, while lower-case "cold" below
  // counts as an unknown class.
  archive.StorageClass = "ARCHIVE";
  api::PutSymlinkArgs lowerClass;
  lowerClass.StorageClass = "cold";
  api::PutSymlinkArgs upperSwitch;
  // The switch is compared by case too: "true" is accepted in the request table above, "TRUE" is
  // not.
  upperSwitch.ForbidOverwrite = "TRUE";
  const std::string oneAcl = "KVQ only support one acl setting method at the same time";
  // A row holds a name, the call and the full error text. As above, the calls refer to the locals
  // by reference.
  std::vector<RefusedCase> cases = {
      {"no ACL at all",
       [&] { return Done(api::PutObjectAcl(cli, "bkt", "k", "", {}, {}, nullptr, nullptr)); },
       oneAcl},
      {"canned ACL and a grant list",
       [&] {
         return Done(api::PutObjectAcl(cli, "bkt", "k", "private", {"a"}, {}, nullptr, nullptr));
       },
       oneAcl},
      {"two ACL options",
       [&] {
         // The grant list alone would be a valid call. The clash arises from the options, which is
         // why the message carries the prefix for errors in applying them.
         return Done(api::PutObjectAcl(
             cli, "bkt", "k", "", {"a"}, {}, nullptr, nullptr,
             {api::CannedAcl("private"), api::setHeader("x-qiz-grant-full-control", "id=\"b\"")}));
       },
       "Handle options occur error: " + oneAcl},
      {"multiple delete without a body",
       [&] { return Done(api::DeleteMultipleObjects(cli, "bkt", nullptr, nullptr)); },
       "DeleteMultipleObjects body should not be emtpy"},
      {"symlink to archive storage",
       [&] { return Done(api::PutObjectSymlink(cli, "bkt", "t", "l", &archive, nullptr)); },
       "archive storage class not support"},
      {"symlink with an unknown storage class",
       [&] { return Done(api::PutObjectSymlink(cli, "bkt", "t", "l", &lowerClass, nullptr)); },
       "invalid storage class val,cold"},
      {"symlink with an upper-case switch",
       [&] { return Done(api::PutObjectSymlink(cli, "bkt", "t", "l", &upperSwitch, nullptr)); },
       "invalid forbid overwrite val,TRUE"},
      {"object key with a parent segment",
       [&] { return Done(api::DeleteObject(cli, "bkt", "a/../b", "", nullptr)); },
       "invalid object key: a/../b"},
      {"form upload without arguments",
       [&] { return Done(api::PostObject(cli, "bkt", "k", "data", nullptr, nullptr)); },
       "post object argument is nil."},
  };
  kvq_ops_test::RunRefused(server, cases);
}

// The parts of a multipart form, in order: name and value.
std::vector<std::pair<std::string, std::string>> FormParts(const std::string& body,
                                                           const std::string& contentType) {
  // Walks from delimiter to delimiter. With boundary B the delimiter is "--B": a part starting at
  // 0 has its headers from 5 on, after the three delimiter characters and CRLF. The value runs
  // from behind the blank line to the CRLF before the next "--B".
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string marker = "boundary=";
  const auto at = contentType.find(marker);
  // A content type without a boundary gives an empty list, which the callers' checks then report.
  if (at == std::string::npos) return parts;
  // Everything after "boundary=" is taken, so the boundary has to be the last parameter and
  // unquoted.
  const std::string delimiter = "--" + contentType.substr(at + marker.size());
  size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    pos += delimiter.size();
    // Two dashes right after the delimiter mark the end of the form.
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF
    const auto headersEnd = body.find("\r\n\r\n", pos);
    const std::string headers = body.substr(pos, headersEnd - pos);
    // The CRLF before a delimiter belongs to the delimiter, not to the value. Searching from
    // headersEnd also finds it when the value is empty, and the length below then comes to 0.
    const auto next = body.find("\r\n" + delimiter, headersEnd);
    // The 6 is the length of name=" and moves on to the first character of the name itself.
    const auto nameAt = headers.find("name=\"") + 6;
    parts.emplace_back(headers.substr(nameAt, headers.find('"', nameAt) - nameAt),
                       body.substr(headersEnd + 4, next - headersEnd - 4));
    // Skips the CRLF only, so that pos stands on the delimiter again, as the top of the loop
    // expects.
    pos = next + 2;
  }
  return parts;
}

TEST_F(ObjectManageTest, FormUploadSignsItsPolicy) {
  server.Enqueue(FakeResponse::Status(200)
                     .WithHeader("Etag", "\"etag-1\"")
                     .WithHeader("Content-Md5", "md5-1")
                     .WithHeader("x-qiz-content-crc32", "123"));
  // Lifetime of the policy, then the smallest and largest content length. The last two return as 1
  // and 100 in the policy's content-length-range.
  api::PostObjectArgs args{std::chrono::hours(1), 1, 100};
  const std::string data = "the object's bytes";
  // The caller's own "policy" field must lose against the computed one, while the metadata field
  // is passed on.
  auto result = api::PostObject(
      *client, "bkt", "dir/k", data, &args, nullptr,
      {api::SetPostField("policy", "caller's"), api::SetPostField("x-qiz-meta-a", "b")});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->ETag, "etag-1");
  EXPECT_EQ(result->ContentMD5, "md5-1");
  EXPECT_EQ(result->ContentCrc32, "123");

  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.DecodedPath(), "/bkt");
  EXPECT_TRUE(kvqtest::Signed(got));
  // The MD5 covers the object's bytes only, but the Content-Length on the next line counts the
  // whole form.
  EXPECT_EQ(got.Header("Content-Md5"), kvq_ops_test::Base64Md5(data));
  EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
  EXPECT_FALSE(got.HasHeader("Expect"));
  auto parts = FormParts(got.body, got.Header("Content-Type"));
  // Access key, key, metadata, policy, signature and file. A seventh part would mean that the
  // caller's policy was sent as well.
  ASSERT_EQ(parts.size(), 6u) << got.body;
  EXPECT_EQ(parts.back(), (std::pair<std::string, std::string>{"file", data}));
  // The file was checked as the last part just above and is left out of the map of fields.
  std::map<std::string, std::string> fields(parts.begin(), parts.end() - 1);
  EXPECT_EQ(fields["accessKey"], kvqtest::kAk);
  EXPECT_EQ(fields["key"], "dir/k");
  EXPECT_EQ(fields["x-qiz-meta-a"], "b");
  auto policy = util::Base64Decode(fields["policy"]);
  ASSERT_TRUE(policy);
  // The policy is compared only up to the expiration, whose value depends on the time of the call.
  const std::string start =
      R"({"conditions":[{"bucket":"bkt"},{"key":"dir/k"},["content-length-range",1,100]],)"
      R"("expiration":")";
  EXPECT_EQ(policy->substr(0, start.size()), start);
  // The signature is made over the Base64 text as sent, not over the decoded JSON.
  EXPECT_EQ(fields["signature"], util::HmacSha256Hex(kvqtest::kSk, fields["policy"]));
}

TEST(PostPolicyTest, ExpirationIsUtcWholeSeconds) {
  // 1700000000 seconds are 19675 whole days and 80000 seconds, and 80000 seconds are 22:13:20. The
  // quote in the key must be escaped to keep the policy valid JSON.
  EXPECT_EQ(api::PostPolicyJson("b", "k\"q", 0, 5, 1700000000),
            R"({"conditions":[{"bucket":"b"},{"key":"k\"q"},["content-length-range",0,5]],)"
            R"("expiration":"2023-11-14T22:13:20Z"})");
}

TEST_F(ObjectManageTest, FormUploadOfAnAnonymousClientHasNoAccessKey) {
  // A client of its own, because removing the credentials changes its configuration and the
  // fixture's client has to go on signing.
  auto anonymous = kvqtest::CoreClient(server.HostPort());
  anonymous->Config->Credentials = nullptr;
  api::PostObjectArgs args{std::chrono::minutes(5), 0, 10};
  ASSERT_TRUE(api::PostObject(*anonymous, "bkt", "k", "x", &args, nullptr));
  auto got = server.LastRequest();
  EXPECT_FALSE(got.HasHeader("Authorization"));
  auto parts = FormParts(got.body, got.Header("Content-Type"));
  std::map<std::string, std::string> fields(parts.begin(), parts.end());
  EXPECT_FALSE(fields.contains("accessKey"));
  // The signature field is still sent and still covers the policy text, although the access key is
  // gone.
  EXPECT_EQ(fields["signature"], util::HmacSha256Hex("", fields["policy"]));
}

TEST_F(ObjectManageTest, FormUploadExpectsContinueFromOneMebibyteOfForm) {
  // The upper limit of 2 MiB leaves room for the largest upload below.
  api::PostObjectArgs args{std::chrono::minutes(5), 0, 1 << 21};
  ASSERT_TRUE(api::PostObject(*client, "bkt", "k", "x", &args, nullptr));
  // The form around one byte of data. It keeps its size for longer data, as key and arguments stay
  // the same and the expiration has a fixed width; the ASSERT on the body size confirms it.
  const size_t overhead = server.LastRequest().body.size() - 1;
  for (size_t form : {size_t{1048575}, size_t{1048576}}) {
    server.Clear();
    // With an overhead of, say, 900 bytes the data would be 1047675 and then 1047676 bytes, which
    // brings the whole form to just below and exactly 1 MiB.
    ASSERT_TRUE(
        api::PostObject(*client, "bkt", "k", std::string(form - overhead, 'd'), &args, nullptr));
    auto got = server.LastRequest();
    ASSERT_EQ(got.body.size(), form);
    // The limit applies to the whole form: here the data alone is still smaller than 1 MiB when
    // Expect appears.
    EXPECT_EQ(got.HasHeader("Expect"), form == 1048576) << form;
  }
}

// What a service sees of a presigned URL, for the signature check: the query's authorization
// stands in for the header.
testsupport::ReceivedRequest FromUrl(const std::string& url, const std::string& method) {
  testsupport::ReceivedRequest req;
  req.method = method;
  const auto hostAt = url.find("://") + 3;
  const auto pathAt = url.find('/', hostAt);
  const auto queryAt = url.find('?', pathAt);
  const std::string host = url.substr(hostAt, pathAt - hostAt);
  req.rawPath = url.substr(pathAt, queryAt - pathAt);
  req.rawQuery = url.substr(queryAt + 1);
  req.headers = {{"Host", host}};
  // The query stays undecoded in rawQuery, authorization included; only the copy made for the
  // header is decoded.
  for (const auto& piece : kvq_ops_test::QueryPieces(req.rawQuery)) {
    if (piece.rfind("authorization=", 0) == 0) {
      // The 14 is the length of "authorization=". The value was percent-encoded for the URL and
      // must be plain text in a header.
      req.headers.emplace_back("Authorization",
                               testsupport::PercentDecode(piece.substr(14), false));
    }
  }
  return req;
}

TEST(PresignedUrlTest, AddressingFollowsTheEndpoint) {
  auto settings = kvqtest::Settings();
  // Serves only as a source of configuration and credentials; nothing is sent in this test.
  auto core = kvqtest::CoreClient("127.0.0.1:9");
  qiz::auth::QizV1Signer signer;
  struct Case {
    std::string endpoint;
    bool pathStyle;
    bool cname;
    std::string prefix;  // protocol, host and path
  };
  // The bucket goes into the host for a service domain and into the path for path style or an IP
  // address. It is left out where the host already stands for it: a CNAME, even with path style
  // on, or a host under the CDN suffix from Settings. An endpoint without a protocol gets http.
  const std::vector<Case> cases = {
      {"bj.kvq.localhost", false, false, "http://bkt.bj.kvq.localhost/dir/k?"},
      {"https://bj.kvq.localhost", false, false, "https://bkt.bj.kvq.localhost/dir/k?"},
      {"bj.kvq.localhost", true, false, "http://bj.kvq.localhost/bkt/dir/k?"},
      {"127.0.0.1:8080", false, false, "http://127.0.0.1:8080/bkt/dir/k?"},
      {"files.example.com", false, true, "http://files.example.com/dir/k?"},
      {"files.example.com", true, true, "http://files.example.com/dir/k?"},
      {"img.cdn.localhost", false, false, "http://img.cdn.localhost/dir/k?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // A copy for each row, so that no endpoint or CNAME switch carries over to the next.
    auto config = *core->Config;
    config.Endpoint = c.endpoint;
    config.CnameEnabled = c.cname;
    auto url = api::GeneratePresignedUrlInternal(config, signer, "bkt", "dir/k", 0, "", nullptr,
                                                 nullptr, c.pathStyle, settings.get());
    // Only the part before the query is compared, as the signature behind it changes with the
    // time.
    EXPECT_EQ(url.substr(0, c.prefix.size()), c.prefix) << url;
  }
}

TEST(PresignedUrlTest, UrlCarriesAValidSignature) {
  auto settings = kvqtest::Settings();
  auto core = kvqtest::CoreClient("bj.kvq.localhost");
  qiz::auth::QizV1Signer signer;
  testsupport::SignatureChecker checker =
      testsupport::SignatureChecker::ForKey(kvqtest::kAk, kvqtest::kSk);
  // An expiry of 0 stands for the default of 1800 seconds; 3600 is taken as given.
  for (int expiry : {0, 3600}) {
    SCOPED_TRACE(expiry);
    // The blank in the key checks that the path is signed in the same encoding in which it appears
    // in the URL. The empty method is signed as GET.
    auto url = api::GeneratePresignedUrlInternal(*core->Config, signer, "bkt", "a b/c", expiry, "",
                                                 nullptr, nullptr, false, settings.get());
    auto check = checker.Verify(FromUrl(url, "GET"));
    EXPECT_TRUE(check.ok()) << check.mismatch << "\n" << url;
    EXPECT_EQ(check.expireSeconds, expiry == 0 ? 1800 : 3600);
  }

  const std::map<std::string, std::string> params{{"responseContentType", "text/plain"}};
  auto put = api::GeneratePresignedUrlInternal(*core->Config, signer, "bkt", "k", 60, "PUT",
                                               nullptr, &params, false, settings.get());
  // The method is part of what is signed, so the rebuilt request has to name PUT as well.
  auto req = FromUrl(put, "PUT");
  EXPECT_TRUE(checker.Verify(req));
  EXPECT_NE(req.rawQuery.find("responseContentType=text%2Fplain"), std::string::npos) << put;

  // Done last, because the credentials belong to core and each URL made from here on carries the
  // token.
  core->Config->Credentials->SessionToken = "session-token-1";
  auto temporary = api::GeneratePresignedUrlInternal(*core->Config, signer, "bkt", "k", 0, "",
                                                     nullptr, nullptr, false, settings.get());
  auto temp = FromUrl(temporary, "GET");
  EXPECT_NE(temp.rawQuery.find("x-qiz-security-token=session-token-1"), std::string::npos);
  EXPECT_NE(temp.rawQuery.find("authorization="), std::string::npos);
  EXPECT_TRUE(checker.Verify(temp));
}

TEST(PresignedUrlTest, InvalidNamesGiveNoUrl) {
  auto core = kvqtest::CoreClient("127.0.0.1:9");
  qiz::auth::QizV1Signer signer;
  // Capitals and the underscore make the bucket name invalid. The function reports this by an
  // empty string, so callers have to check for one.
  EXPECT_EQ(api::GeneratePresignedUrlInternal(*core->Config, signer, "Bad_Bucket", "k", 0, "",
                                              nullptr, nullptr, false, nullptr),
            "");
  // The reason for a refused key goes to standard output, so capturing has to start before the
  // call. The text is compared whole and has no line break at its end.
  testing::internal::CaptureStdout();
  auto url = api::GeneratePresignedUrlInternal(*core->Config, signer, "bkt", "..", 0, "", nullptr,
                                               nullptr, false, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "cannot generate presigned url: invalid object key: ..");
  EXPECT_EQ(url, "");
}

}  // namespace
