// Bucket and account operations against a recording fake service: what each one sends, what it
// makes of the reply, and what it refuses before sending anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/bucket.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"

namespace {

using namespace kvq_ops_test::names;

// Drives bucket and account operations against in-process fake servers and compares the recorded
// requests, decoded replies and errors with literal expectations. Table tests pair a lambda with
// the request or error message it should produce, and a shared runner executes the rows. Reply
// tests queue a response first and then make the call that consumes it, so each queued reply has
// to match the call that follows. Later tests cover calls that bypass the usual pipeline, one
// record encoded without a server, and a share-link operation that talks to a second fake server.
class BucketOpsTest : public OperationTest {};

// Each row holds a call and the method, path, query, headers and body expected from it. Rows whose
// operation returns a string, such as the location, also give that string and the reply that
// produces it, while Done adapts results whose value is not examined here.
TEST_F(BucketOpsTest, BasicOperationsSendTheirRequests) {
  const auto& cli = *client;
  // MaxKeys is left unset here, so the row using it expects the same maxKeys=1000 as a call with
  // null arguments. The row that sets MaxKeys to 5 expects 5.
  api::ListObjectsArgs prefixOnly;
  prefixOnly.Prefix = "dir/";
  api::ListObjectsArgs full;
  full.Delimiter = "/";
  full.Marker = "m1";
  full.MaxKeys = 5;
  full.Prefix = "p";
  // This is set so that the plain listing has something to leave out: its expected query holds
  // delimiter, marker, maxKeys and prefix, with no versionIdMarker.
  full.VersionIdMarker = "ignored";
  // A copy keeps the two listings identical apart from the version marker. Overwriting it with v7
  // does not touch the original, whose marker must still be dropped by the plain listing.
  api::ListObjectsArgs versions = full;
  versions.VersionIdMarker = "v7";
  // An empty argument object differs from a null pointer: null produces no body at all, while this
  // one produces {"enableMultiAz":false}, because the switch is written even when it is false.
  api::PutBucketArgs empty;
  api::PutBucketArgs tagged;
  // The two fields travel by different routes. The tag list becomes the x-qiz-tag-list header, and
  // the location becomes lccLocation in the JSON body, so a tag list appearing in the body would
  // fail the row.
  tagged.TagList = "k1=v1";
  tagged.LccLocation = "zone-a";

  // In the expected query, an empty value stands for a bare sub-resource such as acl or location.
  // A header paired with kAbsent must not be sent, which is how the rows show that "Private" is
  // dropped: the accepted names are case sensitive, and an unknown one is not an error.
  std::vector<OpCase> cases = {
      {"list buckets goes to the service root",
       [&] { return Done(api::ListBuckets(cli, nullptr)); },
       {"GET", "/", {}, {{"Content-Type", kJsonType}}, ""}},
      {"list objects without arguments asks for 1000 keys",
       [&] { return Done(api::ListObjects(cli, "bkt", nullptr, nullptr)); },
       {"GET", "/bkt", {{"maxKeys", "1000"}}, {}, ""}},
      {"list objects with a prefix and no maximum",
       [&] { return Done(api::ListObjects(cli, "bkt", &prefixOnly, nullptr)); },
       {"GET", "/bkt", {{"prefix", "dir/"}, {"maxKeys", "1000"}}, {}, ""}},
      {"list objects sends every argument but the version marker",
       [&] { return Done(api::ListObjects(cli, "bkt", &full, nullptr)); },
       {"GET",
        "/bkt",
        {{"delimiter", "/"}, {"marker", "m1"}, {"maxKeys", "5"}, {"prefix", "p"}},
        {},
        ""}},
      {"list versions adds the bare sub-resource and the version marker",
       [&] { return Done(api::ListObjectsVersions(cli, "bkt", &versions, nullptr)); },
       {"GET",
        "/bkt",
        {{"versions", ""},
         {"delimiter", "/"},
         {"marker", "m1"},
         {"maxKeys", "5"},
         {"prefix", "p"},
         {"versionIdMarker", "v7"}},
        {},
        ""}},
      {"create without arguments sends no body",
       [&] { return api::PutBucket(cli, "bkt", nullptr, nullptr); },
       {"PUT", "/bkt", {}, {{"x-qiz-tag-list", kAbsent}, {"Content-Type", kJsonType}}, ""},
       "/bkt-location",
       FakeResponse::Status(200).WithHeader("Location", "/bkt-location")},
      {"create with empty arguments writes the multi-zone switch alone",
       [&] { return api::PutBucket(cli, "bkt", &empty, nullptr); },
       {"PUT", "/bkt", {}, {{"x-qiz-tag-list", kAbsent}}, R"({"enableMultiAz":false})"}},
      {"create with a tag list sends it as a header, not in the body",
       [&] { return api::PutBucket(cli, "bkt", &tagged, nullptr); },
       {"PUT",
        "/bkt",
        {},
        {{"x-qiz-tag-list", "k1=v1"}},
        R"({"enableMultiAz":false,"lccLocation":"zone-a"})"}},
      {"delete",
       [&] { return Done(api::DeleteBucket(cli, "bkt", nullptr)); },
       {"DELETE", "/bkt", {}, {}, ""}},
      {"location returns the constraint",
       [&] { return api::GetBucketLocation(cli, "bkt", nullptr); },
       {"GET", "/bkt", {{"location", ""}}, {}, ""},
       "bj",
       FakeResponse::Json(200, R"({"locationConstraint":"bj"})")},
      {"canned ACL goes in its header",
       [&] { return Done(api::PutBucketAcl(cli, "bkt", "public-read", nullptr, nullptr)); },
       {"PUT", "/bkt", {{"acl", ""}}, {{"x-qiz-acl", "public-read"}}, ""}},
      {"a canned ACL outside the three names is not sent",
       [&] { return Done(api::PutBucketAcl(cli, "bkt", "Private", nullptr, nullptr)); },
       {"PUT", "/bkt", {{"acl", ""}}, {{"x-qiz-acl", kAbsent}}, ""}},
      {"a grants body is sent unchanged with the JSON type",
       [&] {
         // The empty canned ACL is what makes the grants body acceptable. Passing a non-empty name
         // together with a body is refused before sending, as the argument check test shows.
         return Done(
             api::PutBucketAcl(cli, "bkt", "", BodyOf(R"({"accessControlList":[]})"), nullptr));
       },
       {"PUT",
        "/bkt",
        {{"acl", ""}},
        {{"x-qiz-acl", kAbsent}, {"Content-Type", kJsonType}},
        R"({"accessControlList":[]})"}},
  };
  // The lambdas run only here and capture by reference, so the argument objects above must stay in
  // scope and unchanged until this call returns.
  kvq_ops_test::RunCases(server, cases);
}

// Checks that one result object gathers data from three places: fields from the JSON body, ids
// from the response headers and the status code from the reply itself.
TEST_F(BucketOpsTest, RepliesAreDecodedWithTheirIds) {
  // The second bucket carries only a name, so decoding must accept records with missing fields.
  // The ids are placed in headers and not in the body, which proves where RequestId and DebugId
  // are read from.
  server.Enqueue(FakeResponse::Json(200, R"({"owner":{"id":"o1","displayName":"me"},
      "buckets":[{"name":"a","location":"bj","creationDate":"2024-01-01T00:00:00Z",
                  "enableMultiAz":true},{"name":"b"}]})")
                     .WithHeader("x-qiz-request-id", "rid-1")
                     .WithHeader("x-qiz-debug-id", "did-1"));
  auto buckets = api::ListBuckets(*client, nullptr);
  // ASSERT is used instead of EXPECT because it leaves the test on failure, and the lines below
  // dereference the result. The size check before indexing serves the same purpose.
  ASSERT_TRUE(buckets) << buckets.error().message();
  EXPECT_EQ(buckets->Owner.DisplayName, "me");
  ASSERT_EQ(buckets->Buckets.size(), 2u);
  EXPECT_TRUE(buckets->Buckets[0].EnableMultiAz);
  EXPECT_EQ(buckets->Buckets[1].Name, "b");
  EXPECT_EQ(buckets->RequestId, "rid-1");
  EXPECT_EQ(buckets->DebugId, "did-1");
  EXPECT_EQ(buckets->StatusCode, 200);

  // The listing mixes a nested array of objects, a numeric size and a truncation flag with its
  // next marker, so one reply covers the main kinds of conversion. The prefix d/ arrives in its
  // own list and is not counted among the contents, which therefore hold one entry.
  server.Enqueue(FakeResponse::Json(200, R"({"name":"bkt","maxKeys":2,"isTruncated":true,
      "nextMarker":"k2","contents":[{"key":"k1","eTag":"e1","size":12,"owner":{"id":"o"}}],
      "commonPrefixes":[{"prefix":"d/"}]})"));
  auto listing = api::ListObjects(*client, "bkt", nullptr, nullptr);
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_TRUE(listing->IsTruncated);
  EXPECT_EQ(listing->NextMarker, "k2");
  ASSERT_EQ(listing->Contents.size(), 1u);
  EXPECT_EQ(listing->Contents[0].Size, 12);
  EXPECT_EQ(listing->CommonPrefixes.at(0).Prefix, "d/");

  server.Enqueue(FakeResponse::Json(200, R"({"owner":{"id":"o"},"accessControlList":[
      {"grantee":[{"id":"u1"}],"permission":["READ"],"condition":{"ipAddress":["1.2.3.4"]}}]})"));
  auto acl = api::GetBucketAcl(*client, "bkt", nullptr);
  ASSERT_TRUE(acl) << acl.error().message();
  ASSERT_EQ(acl->AccessControlList.size(), 1u);
  // Unlike operator[], at() throws when the list is empty, so a grantee or address that was not
  // decoded shows up as a test failure instead of an undefined read.
  EXPECT_EQ(acl->AccessControlList[0].Grantee.at(0).Id, "u1");
  EXPECT_EQ(acl->AccessControlList[0].Condition.IpAddress.at(0), "1.2.3.4");
  EXPECT_EQ(acl->Owner.Id, "o");

  // A 200 status alone does not make a call succeed: a body that cannot be parsed as JSON must
  // come back as an error, not as an empty ACL.
  server.Enqueue(FakeResponse::Json(200, "not json"));
  EXPECT_FALSE(api::GetBucketAcl(*client, "bkt", nullptr));
}

TEST_F(BucketOpsTest, FailedRepliesAreServiceErrors) {
  // The error object combines two sources, the HTTP status (404) and the code field of the JSON
  // body (NoSuchBucket). Callers can therefore branch on either one.
  server.Enqueue(FakeResponse::Json(404, R"({"code":"NoSuchBucket","message":"gone",
      "requestId":"r404"})"));
  auto r = api::GetBucketLocation(*client, "bkt", nullptr);
  ASSERT_FALSE(r);
  // The pointer is checked for null before use because the general error has to hold a service
  // error for the status and code to be readable.
  const auto* se = r.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->StatusCode, 404);
  EXPECT_EQ(se->Code, "NoSuchBucket");

  // The probe hands back the reply as well, so a caller can read its status.
  server.Enqueue(FakeResponse::Status(404));
  // Despite its name, err converts to true on success and false on failure, like the other results
  // here. The 404 has no body, yet it must still yield a service error alongside the response.
  auto head = api::HeadBucket(*client, "bkt", nullptr);
  ASSERT_FALSE(head.err);
  ASSERT_NE(head.response, nullptr);
  EXPECT_EQ(head.response->StatusCode(), 404);
  ASSERT_NE(head.err.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(server.LastRequest().method, "HEAD");

  // The bucket type is read from the raw response, which is why a successful probe has to hand
  // back the response and not just an outcome.
  server.Enqueue(FakeResponse::Status(200).WithHeader("x-qiz-bucket-type", "namespace"));
  auto ok = api::HeadBucket(*client, "bkt", nullptr);
  ASSERT_TRUE(ok.err) << ok.err.error().message();
  EXPECT_EQ(ok.response->Header("x-qiz-bucket-type"), "namespace");
}

// Each row gives a call with one bad argument, or a conflicting pair, and the exact message
// expected. No replies are queued, since these calls should end before any request goes out.
TEST_F(BucketOpsTest, ArgumentsAreCheckedBeforeSending) {
  const auto& cli = *client;
  std::vector<RefusedCase> cases = {
      {"canned ACL and grants body together",
       [&] { return Done(api::PutBucketAcl(cli, "bkt", "public-read", BodyOf("{}"), nullptr)); },
       "KVQ does not support cannedAcl and acl file at the same time"},
      {"logging without a body",
       [&] { return Done(api::PutBucketLogging(cli, "bkt", nullptr, nullptr)); },
       "logging config is nil"},
      {"lifecycle without a body",
       [&] { return Done(api::PutBucketLifecycle(cli, "bkt", nullptr, nullptr)); },
       "lifecycle config is nil"},
      {"copyright protection of nothing",
       [&] { return Done(api::PutBucketCopyrightProtectionWithOptions(cli, nullptr, "bkt", {})); },
       "the resource to set copyright protection is empty"},
      {"bucket name with a capital", [&] { return Done(api::DeleteBucket(cli, "Ab1", nullptr)); },
       "invalid bucket name: Ab1"},
      {"two ways of setting an ACL through options",
       [&] {
         // The conflict lies entirely within the options: one sets a canned ACL and the other sets
         // a grant header by name. The canned ACL argument is empty and the body is null, so
         // neither contributes. The message carries the option-handling prefix, which sets it
         // apart from the check on direct arguments.
         return Done(api::PutBucketAcl(
             cli, "bkt", "", nullptr, nullptr,
             {api::CannedAcl("private"), api::setHeader("x-qiz-grant-read", "id=\"u\"")}));
       },
       "Handle options occur error: KVQ only support one acl setting method at the same time"},
  };
  kvq_ops_test::RunRefused(server, cases);
}

// Most of these operations differ only in their sub-resource and JSON body, so the exact body text
// matters: key spelling, key order and whether empty fields are written are all part of the
// expectation.
TEST_F(BucketOpsTest, ConfigurationOperationsSendTheirRequests) {
  const auto& cli = *client;
  api::PutBucketTrashReq trash{".trash/"};
  api::PutBucketNotificationReq notification;
  // Only the id is filled in, so the expected body shows how defaults are written: empty strings
  // for name, appId and status, empty arrays for the lists, and {} for encryption, contentType and
  // quota.
  notification.Notifications.emplace_back();
  notification.Notifications[0].Id = "n1";
  api::PutBucketMirrorArgs mirror;
  mirror.BucketMirroringConfiguration.emplace_back();
  mirror.BucketMirroringConfiguration[0].SourceUrl = "http://src";
  // The wire name is passQuerystring with a lowercase s, unlike the member's spelling. The
  // untouched mirror fields are still expected in the body as empty strings and arrays.
  mirror.BucketMirroringConfiguration[0].PassQueryString = true;
  api::PutBucketTagArgs tags;
  // The pair fills TagKey and TagValue and is written as tagKey and tagValue inside tags. Replies
  // use other names, tag with tag_key and tag_value, so one key mapping cannot serve both
  // directions.
  tags.Tags = {{"k", "v"}};
  api::BucketVersioningArgs versioning;
  versioning.Status = "enabled";
  api::PutBucketInventoryArgs inventory;
  // The rule id is sent twice, as the id query parameter and inside the body. The body is the rule
  // itself, without an enclosing rule key.
  inventory.Rule.Id = "inv1";
  inventory.Rule.Status = "enabled";
  inventory.Rule.Resource = {"bkt/*"};
  inventory.Rule.Schedule = "Weekly";
  // The second destination field is deliberately empty and is missing from the expected JSON,
  // which goes straight from targetBucket to format. Empty fields are thus omitted here, while the
  // mirror record writes them.
  inventory.Rule.Destination = {"dst", "", "CSV"};
  api::BucketQuotaArgs quota;
  quota.MaxObjectCount = 10;
  quota.MaxCapacityMegaBytes = 20;
  api::RequestPaymentArgs payment;
  payment.RequestPayment = "Requester";
  api::UserQuotaArgs userQuota;
  userQuota.MaxBucketCount = 3;
  userQuota.MaxCapacityMegaBytes = 4;
  // This digest belongs to text that no request here sends, so it cannot match a body by accident.
  // Whichever value ends up in Content-Md5 therefore shows whether the option or the body's own
  // digest won.
  const std::string staleMd5 = kvq_ops_test::Base64Md5("something else");

  // Empty ids are treated differently by family: replication drops the id parameter when it is
  // empty, whereas inventory get still sends id with an empty value. User quota rows use the path
  // / because they act on the account and name no bucket.
  std::vector<OpCase> cases = {
      {"logging put sends the given body",
       [&] {
         return Done(api::PutBucketLogging(cli, "bkt", BodyOf(R"({"targetBucket":"t"})"), nullptr));
       },
       {"PUT",
        "/bkt",
        {{"logging", ""}},
        {{"Content-Type", kJsonType}},
        R"({"targetBucket":"t"})"}},
      {"logging delete",
       [&] { return Done(api::DeleteBucketLogging(cli, "bkt", nullptr)); },
       {"DELETE", "/bkt", {{"logging", ""}}, {}, ""}},
      {"lifecycle put",
       [&] { return Done(api::PutBucketLifecycle(cli, "bkt", BodyOf(R"({"rule":[]})"), nullptr)); },
       {"PUT", "/bkt", {{"lifecycle", ""}}, {}, R"({"rule":[]})"}},
      {"storage class put wraps the name",
       [&] { return Done(api::PutBucketStorageclass(cli, "bkt", "COLD", nullptr)); },
       {"PUT", "/bkt", {{"storageClass", ""}}, {}, R"({"storageClass":"COLD"})"}},
      {"storage class get returns the name",
       [&] { return api::GetBucketStorageclass(cli, "bkt", nullptr); },
       {"GET", "/bkt", {{"storageClass", ""}}, {}, ""},
       "STANDARD_IA",
       FakeResponse::Json(200, R"({"storageClass":"STANDARD_IA"})")},
      {"replication put without id or body",
       [&] { return Done(api::PutBucketReplication(cli, "bkt", nullptr, "", nullptr)); },
       {"PUT", "/bkt", {{"replication", ""}}, {{"Content-Type", kJsonType}}, ""}},
      {"replication put with id and body",
       [&] {
         // The two r1 values are independent: the query id comes from the argument, and the body
         // is passed through as given.
         return Done(
             api::PutBucketReplication(cli, "bkt", BodyOf(R"({"id":"r1"})"), "r1", nullptr));
       },
       {"PUT",
        "/bkt",
        {{"replication", ""}, {"id", "r1"}},
        {{"Content-Type", kJsonType}},
        R"({"id":"r1"})"}},
      {"replication get with id",
       [&] { return Done(api::GetBucketReplication(cli, "bkt", "r1", nullptr)); },
       {"GET", "/bkt", {{"replication", ""}, {"id", "r1"}}, {}, ""}},
      {"replication delete without id",
       [&] { return Done(api::DeleteBucketReplication(cli, "bkt", "", nullptr)); },
       {"DELETE", "/bkt", {{"replication", ""}}, {}, ""}},
      {"replication progress",
       [&] { return Done(api::GetBucketReplicationProgress(cli, "bkt", "r2", nullptr)); },
       {"GET", "/bkt", {{"replicationProgress", ""}, {"id", "r2"}}, {}, ""}},
      {"encryption put",
       [&] { return Done(api::PutBucketEncryption(cli, "bkt", "AES256", nullptr)); },
       {"PUT",
        "/bkt",
        {{"encryption", ""}},
        {{"Content-Type", kJsonType}},
        R"({"encryptionAlgorithm":"AES256"})"}},
      {"encryption get returns the algorithm",
       [&] { return api::GetBucketEncryption(cli, "bkt", nullptr); },
       {"GET", "/bkt", {{"encryption", ""}}, {}, ""},
       "SM4",
       FakeResponse::Json(200, R"({"encryptionAlgorithm":"SM4"})")},
      {"website put without a body",
       [&] { return Done(api::PutBucketStaticWebsite(cli, "bkt", nullptr, nullptr)); },
       {"PUT", "/bkt", {{"website", ""}}, {}, ""}},
      {"cors delete",
       [&] { return Done(api::DeleteBucketCors(cli, "bkt", nullptr)); },
       {"DELETE", "/bkt", {{"cors", ""}}, {}, ""}},
      {"copyright protection put",
       [&] {
         // This operation takes the context before the bucket name, unlike its neighbours, so the
         // nullptr here is the context. The resource list keeps its order in the JSON array.
         return Done(api::PutBucketCopyrightProtectionWithOptions(cli, nullptr, "bkt",
                                                                  {"bkt/a/*", "bkt/b"}));
       },
       {"PUT",
        "/bkt",
        {{"copyrightProtection", ""}},
        {{"Content-Type", kJsonType}},
        R"({"resource":["bkt/a/*","bkt/b"]})"}},
      {"trash put",
       [&] { return Done(api::PutBucketTrash(cli, "bkt", trash, nullptr)); },
       {"PUT", "/bkt", {{"trash", ""}}, {}, R"({"trashDir":".trash/"})"}},
      {"notification put writes empty nested records as objects",
       [&] { return Done(api::PutBucketNotification(cli, "bkt", notification, nullptr)); },
       {"PUT",
        "/bkt",
        {{"notification", ""}},
        {},
        R"({"notifications":[{"id":"n1","name":"","appId":"","status":"","encryption":{},)"
        R"("resources":[],"events":[],"apps":[],"contentType":{},"quota":{}}]})"}},
      {"mirror put",
       [&] { return Done(api::PutBucketMirror(cli, "bkt", mirror, nullptr)); },
       {"PUT",
        "/bkt",
        {{"mirroring", ""}},
        {},
        R"({"bucketMirroringConfiguration":[{"sourceUrl":"http://src","passQuerystring":true,)"
        R"("mode":"","storageClass":"","passHeaders":[],"ignoreHeaders":[],"customHeaders":[],)"
        R"("backSourceUrl":"","resource":"","suffix":"","fixedKey":"","prefixReplace":"",)"
        R"("version":""}]})"}},
      {"bucket tag put uses tagKey and tagValue",
       [&] { return Done(api::PutBucketTag(cli, "bkt", tags, nullptr)); },
       {"PUT", "/bkt", {{"tagging", ""}}, {}, R"({"tags":[{"tagKey":"k","tagValue":"v"}]})"}},
      {"an MD5 option replaces the body's for a bucket tag put",
       [&] {
         // For tags the caller's option is applied last, so the stale digest is expected in the
         // header even though it does not describe the body.
         return Done(api::PutBucketTag(cli, "bkt", tags, nullptr, {api::ContentMD5(staleMd5)}));
       },
       {"PUT",
        "/bkt",
        {{"tagging", ""}},
        {{"Content-Md5", staleMd5}},
        R"({"tags":[{"tagKey":"k","tagValue":"v"}]})"}},
      {"versioning put",
       [&] { return Done(api::PutBucketVersioning(cli, "bkt", versioning, nullptr)); },
       {"PUT", "/bkt", {{"versioning", ""}}, {}, R"({"status":"enabled"})"}},
      {"inventory put sends the rule alone under its id",
       [&] { return Done(api::PutBucketInventory(cli, "bkt", inventory, nullptr)); },
       {"PUT",
        "/bkt",
        {{"inventory", ""}, {"id", "inv1"}},
        {},
        R"({"id":"inv1","status":"enabled","resource":["bkt/*"],"schedule":"Weekly",)"
        R"("destination":{"targetBucket":"dst","format":"CSV"}})"}},
      {"inventory get sends the id even when empty",
       [&] { return Done(api::GetBucketInventory(cli, "bkt", "", nullptr)); },
       {"GET", "/bkt", {{"inventory", ""}, {"id", ""}}, {}, ""}},
      {"inventory list",
       [&] { return Done(api::ListBucketInventory(cli, "bkt", nullptr)); },
       {"GET", "/bkt", {{"inventory", ""}}, {}, ""}},
      {"inventory delete",
       [&] { return Done(api::DeleteBucketInventory(cli, "bkt", "inv1", nullptr)); },
       {"DELETE", "/bkt", {{"inventory", ""}, {"id", "inv1"}}, {}, ""}},
      {"the body's MD5 replaces an MD5 option for a quota put",
       [&] {
         // Quota resolves the same conflict the other way round: the digest computed from the body
         // wins over the option. Moving either operation to the other's order of steps would break
         // one of these two rows.
         return Done(api::PutBucketQuota(cli, "bkt", quota, nullptr, {api::ContentMD5(staleMd5)}));
       },
       {"PUT", "/bkt", {{"quota", ""}}, {}, R"({"maxObjectCount":10,"maxCapacityMegaBytes":20})"}},
      {"request payment put",
       [&] { return Done(api::PutBucketRequestPayment(cli, "bkt", payment, nullptr)); },
       {"PUT", "/bkt", {{"requestPayment", ""}}, {}, R"({"requestPayment":"Requester"})"}},
      {"object lock init writes RetentionDays with a capital",
       [&] { return Done(api::InitBucketObjectLock(cli, "bkt", {30}, nullptr)); },
       {"POST", "/bkt", {{"objectlock", ""}}, {}, R"({"RetentionDays":30})"}},
      {"object lock completion has no body",
       [&] { return Done(api::CompleteBucketObjectLock(cli, "bkt", nullptr)); },
       {"POST", "/bkt", {{"completeobjectlock", ""}}, {}, ""}},
      {"object lock extension",
       [&] { return Done(api::ExtendBucketObjectLock(cli, "bkt", {5}, nullptr)); },
       {"POST", "/bkt", {{"extendobjectlock", ""}}, {}, R"({"extendRetentionDays":5})"}},
      {"user quota put goes to the root",
       [&] { return Done(api::PutUserQuota(cli, userQuota, nullptr)); },
       {"PUT",
        "/",
        {{"userQuota", ""}},
        {{"Content-Type", kJsonType}},
        R"({"maxBucketCount":3,"maxCapacityMegaBytes":4})"}},
      {"user quota get",
       [&] { return Done(api::GetUserQuota(cli, nullptr)); },
       {"GET", "/", {{"userQuota", ""}}, {}, ""}},
      {"user quota delete",
       [&] { return Done(api::DeleteUserQuota(cli, nullptr)); },
       {"DELETE", "/", {{"userQuota", ""}}, {}, ""}},
  };
  kvq_ops_test::RunCases(server, cases);
}

TEST_F(BucketOpsTest, ConfigurationRepliesAreDecoded) {
  server.Enqueue(FakeResponse::Json(200, R"({"tag":[{"tag_key":"k","tag_value":"v"}]})"));
  auto tags = api::GetBucketTag(*client, "bkt", nullptr);
  ASSERT_TRUE(tags) << tags.error().message();
  ASSERT_EQ(tags->Tags.size(), 1u);
  EXPECT_EQ(tags->Tags[0].TagKey, "k");
  EXPECT_EQ(tags->Tags[0].TagValue, "v");

  // The body is a bare rule, yet it must land in the Rule member, while the request id from the
  // header goes on the enclosing result.
  server.Enqueue(FakeResponse::Json(200, R"({"id":"inv1","schedule":"Daily",
      "destination":{"targetBucket":"dst"}})")
                     .WithHeader("x-qiz-request-id", "rid-inv"));
  auto inventory = api::GetBucketInventory(*client, "bkt", "inv1", nullptr);
  ASSERT_TRUE(inventory) << inventory.error().message();
  EXPECT_EQ(inventory->Rule.Schedule, "Daily");
  EXPECT_EQ(inventory->Rule.Destination.TargetBucket, "dst");
  EXPECT_EQ(inventory->RequestId, "rid-inv");

  // The resource wrapper is removed, so the caller receives a plain vector of strings.
  server.Enqueue(FakeResponse::Json(200, R"({"resource":["bkt/x"]})"));
  auto copyright = api::GetBucketCopyrightProtection(*client, "bkt", nullptr);
  ASSERT_TRUE(copyright) << copyright.error().message();
  EXPECT_EQ(*copyright, std::vector<std::string>{"bkt/x"});

  server.Enqueue(FakeResponse::Json(200, R"({"lockStatus":"LOCKED","retentionDays":7})"));
  auto lock = api::GetBucketObjectLock(*client, "bkt", nullptr);
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(lock->LockStatus, "LOCKED");
  EXPECT_EQ(lock->RetentionDays, 7);
}

// This operation skips the pipeline the others use, so its request is inspected by hand instead of
// through a table row. Both replication and list appear as bare query keys.
TEST_F(BucketOpsTest, ReplicationListGoesStraightToTheCore) {
  server.Enqueue(FakeResponse::Json(200, R"({"rules":[{"id":"r1"},{"id":"r2"}]})"));
  auto rules = api::ListBucketReplication(*client, "bkt", nullptr);
  ASSERT_TRUE(rules) << rules.error().message();
  ASSERT_EQ(rules->Rules.size(), 2u);
  EXPECT_EQ(rules->Rules[1].Id, "r2");
  auto got = server.LastRequest();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.DecodedPath(), "/bkt");
  EXPECT_EQ(got.QueryParams(),
            (std::map<std::string, std::string>{{"replication", ""}, {"list", ""}}));
  // Unlike the pipeline, the core sends its own request id.
  EXPECT_TRUE(got.HasHeader("x-qiz-request-id"));
}

// Shows the visible effect of bypassing the pipeline when the client points at a regional host.
// The pipeline moves the bucket into the host name and requests /, while the direct call keeps the
// host and requests /bkt.
TEST(BucketAddressingTest, ReplicationListKeepsThePathWhereOthersUseTheHost) {
  testsupport::FakeServer server;
  // A default reply serves both calls without queueing. An empty JSON object is enough for each of
  // them to decode successfully.
  server.SetDefault(FakeResponse::Json(200, "{}"));
  auto client = kvqtest::CoreClient(kvqtest::RegionHost(server));
  auto ctx = kvqtest::Context();
  ASSERT_TRUE(api::GetBucketReplication(*client, "bkt", "r1", &ctx));
  auto viaPipeline = server.LastRequest();
  EXPECT_EQ(viaPipeline.Header("Host"), "bkt." + kvqtest::RegionHost(server));
  EXPECT_EQ(viaPipeline.DecodedPath(), "/");
  ASSERT_TRUE(api::ListBucketReplication(*client, "bkt", &ctx));
  auto direct = server.LastRequest();
  EXPECT_EQ(direct.Header("Host"), kvqtest::RegionHost(server));
  EXPECT_EQ(direct.DecodedPath(), "/bkt");
  EXPECT_TRUE(kvqtest::Signed(direct));
}

// A grant with an empty condition still names the three condition records.
TEST(BucketRecordsTest, EmptyGrantConditionKeepsItsRecords) {
  api::PutBucketAclArgs acl;
  acl.AccessControlList.emplace_back();
  acl.AccessControlList[0].Grantee = {{"u1"}};
  acl.AccessControlList[0].Permission = {"READ"};
  // The record is encoded directly, with no client or server involved. The expected condition
  // holds referer, currentTime and userAgent as empty objects and has no ipAddress key.
  auto text = codec::json::Encode(acl);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"accessControlList":[{"grantee":[{"id":"u1"}],"permission":["READ"],)"
                   R"("condition":{"referer":{},"currentTime":{},"userAgent":{}}}]})");
}

// Adds a second fake server for the share service beside the storage server from the base fixture,
// so a test can tell which of the two received a request.
class ShareLinkTest : public kvq_ops_test::OperationTest {
 protected:
  void SetUp() override {
    // The base setup runs first because the tests rely on the client and storage server it
    // prepares.
    OperationTest::SetUp();
    // The settings are copied before the endpoint is changed, so the object returned by the helper
    // keeps its own value. The context then carries the modified copy into each call.
    auto settings = std::make_shared<api::ServiceSettings>(*kvqtest::Settings());
    settings->ShareLinkEndpoint = share.HostPort();
    ctx = kvqtest::Context();
    ctx.Settings = settings;
  }

  testsupport::FakeServer share;
  api::KvqContext ctx;
};

// The returned JSON is rebuilt from three known keys instead of being forwarded. The extra key
// disappears, and a key missing from the reply gets its default: shareCode becomes an empty string
// here, and linkExpireTime becomes 0 in the second call.
TEST_F(ShareLinkTest, AsksTheShareServiceAndKeepsThreeKeys) {
  share.Enqueue(FakeResponse::Json(200, R"({"shareUrl":"https://s/x","linkExpireTime":99,
      "extra":"dropped"})"));
  auto link = api::GetKvqShareLink(*client, "bkt", "dir/", "", 60, &ctx);
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(*link, R"({"shareUrl":"https://s/x","linkExpireTime":99,"shareCode":""})");
  EXPECT_EQ(server.RequestCount(), 0u);
  ASSERT_EQ(share.RequestCount(), 1u);
  auto got = share.LastRequest();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.DecodedPath(), "/");
  // The raw query is compared because a parsed one would hide the detail that action is sent
  // without an equals sign.
  EXPECT_EQ(got.rawQuery, "action");
  EXPECT_TRUE(got.HasHeader("x-qiz-request-id"));
  // The body names the object storage endpoint, not the share service.
  EXPECT_EQ(got.body, R"({"bucket":"bkt","endpoint":")" + server.HostPort() +
                          R"(","prefix":"dir/","shareCode":"","durationSeconds":60})");
  EXPECT_EQ(got.Header("Content-Md5"), kvq_ops_test::Base64Md5(got.body));
  EXPECT_TRUE(kvqtest::Signed(got));

  share.Enqueue(FakeResponse::Json(200, R"({"shareUrl":"u","shareCode":"abc123"})"));
  // 64800 seconds is 18 × 60 × 60, the largest duration accepted, and the first call's 60 is the
  // smallest. The six-byte code is the one permitted non-empty length.
  link = api::GetKvqShareLink(*client, "bkt", "", "abc123", 64800, &ctx);
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(*link, R"({"shareUrl":"u","linkExpireTime":0,"shareCode":"abc123"})");
}

TEST_F(ShareLinkTest, ShareCodeAndDurationAreChecked) {
  const auto& cli = *client;
  // The durations sit one second outside each limit, 59 and 64801, and the code lengths one byte
  // either side of 6. The last row breaks both rules and fixes the order of checks: the code is
  // examined before the duration.
  std::vector<RefusedCase> cases = {
      {"code of 5 bytes", [&] { return api::GetKvqShareLink(cli, "b1c", "", "12345", 60, &ctx); },
       "shareCode length must be 0 or 6"},
      {"code of 7 bytes", [&] { return api::GetKvqShareLink(cli, "b1c", "", "1234567", 60, &ctx); },
       "shareCode length must be 0 or 6"},
      {"59 seconds", [&] { return api::GetKvqShareLink(cli, "b1c", "", "", 59, &ctx); },
       "duration must between 1 minute and 18 hours"},
      {"64801 seconds", [&] { return api::GetKvqShareLink(cli, "b1c", "", "", 64801, &ctx); },
       "duration must between 1 minute and 18 hours"},
      {"both wrong: the code is reported",
       [&] { return api::GetKvqShareLink(cli, "b1c", "", "1", 1, &ctx); },
       "shareCode length must be 0 or 6"},
  };
  kvq_ops_test::RunRefused(share, cases);

  // Without the deployment's share-link endpoint nothing goes to the storage endpoint either.
  server.Clear();
  auto bare = kvqtest::Context();
  // The empty code and 60 seconds are both valid, so the missing settings are the only reason left
  // for this call to fail.
  bare.Settings = nullptr;
  auto link = api::GetKvqShareLink(cli, "b1c", "", "", 60, &bare);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message(), "the share link service endpoint is not set");
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
