// The dataset binding against the recording fake server: method, query and exact body of each
// of the nine operations, the answers and their failures, and the client's construction.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "codec/json.hpp"
#include "qiz/errors.hpp"
#include "services/vokt/dataset/client.hpp"
#include "support/signed_client.hpp"

namespace services::vokt::dataset {
namespace {

using namespace testsupport::signed_client;

// Drives the dataset client against a fake server and checks both directions: what a call puts on
// the wire and what it makes of the answer. The fixture sets a standing success answer, so the
// request table needs none of its own, while the decoding and failure tests queue an answer just
// before the call that is to receive it. The record tests skip the server and run the JSON codec
// on the api types directly. The last tests build their own clients, to check construction and
// switching the underlying client.
class DatasetOperations : public OneClientTest<Client, &NewClient> {
 protected:
  void SetUp() override {
    OneClientTest::SetUp();
    // Any call with nothing queued gets this answer. It stays in force across server_.Clear(),
    // which the request table relies on: it clears before every case and still expects success.
    server_.SetDefault(FakeResponse::Json(200, R"({"requestId": "rid"})"));
  }
};

// Runs one table of calls through the real client and compares the recorded request field by
// field. Optional values appear both set and unset, because the rules differ by place: an empty
// dataset id drops its key from the query, whereas a zero page number is sent as "0".
TEST_F(DatasetOperations, MethodQueryAndBodyOfEachOperation) {
  struct Case {
    const char* name;
    std::function<util::Status(const Client&)> call;
    const char* method;
    Query query;
    std::string body;  // exact bytes; "" for none
  };
  const Case cases[] = {
      {"create, every field",
       [](const Client& c) {
         api::CreateDatasetRequest req{
             .Name = "imagenet",
             .StorageType = "kvq",
             .StorageInstance = "bucket-1",
             .ImportFormat = "raw",
             .Description = "<train> & val",
             .Owner = "u-1",
             .VisibilityScope = "custom",
             .VisibilityUser = std::vector<api::PermissionEntry>{{"u-2", "bob", "read"}},
             .VisibilityGroup = std::vector<api::PermissionEntry>{},
             .InitVersionEntry = {.Version = "v1",
                                  .Description = "first",
                                  .StoragePath = "/data/in",
                                  .MountPath = "/mnt/in"}};
         return StatusOf(c.CreateDataset(req));
       },
       "POST",
       {{"action", "CreateDataset"}},
       R"({"name":"imagenet","storageType":"kvq","storageInstance":"bucket-1",)"
       R"("importFormat":"raw","description":"\u003ctrain\u003e \u0026 val","owner":"u-1",)"
       R"("visibilityScope":"custom","visibilityUser":[{"id":"u-2","name":"bob",)"
       R"("permission":"read"}],"initVersionEntry":{"version":"v1","description":"first",)"
       R"("storagePath":"/data/in","mountPath":"/mnt/in"}})"},
      {"create, nothing optional",
       [](const Client& c) { return StatusOf(c.CreateDataset({})); },
       "POST",
       {{"action", "CreateDataset"}},
       R"({"name":"","storageType":"","storageInstance":"","importFormat":"",)"
       R"("visibilityScope":"","initVersionEntry":{"storagePath":"","mountPath":""}})"},
      {"delete",
       [](const Client& c) { return StatusOf(c.DeleteDataset("ds-1")); },
       "POST",
       {{"action", "DeleteDataset"}, {"datasetId", "ds-1"}},
       ""},
      {"delete without an id",
       [](const Client& c) { return StatusOf(c.DeleteDataset("")); },
       "POST",
       {{"action", "DeleteDataset"}},
       ""},
      {"modify, name only",
       [](const Client& c) { return StatusOf(c.ModifyDataset("ds-1", {.Name = "renamed"})); },
       "POST",
       {{"action", "ModifyDataset"}, {"datasetId", "ds-1"}},
       R"({"name":"renamed"})"},
      {"modify, visibility",
       [](const Client& c) {
         // Name is not set here and its key is missing from the body, while in the case before
         // only the name is written. A modify thus carries just the fields the caller filled in.
         return StatusOf(c.ModifyDataset(
             "ds-1", {.VisibilityScope = "group",
                      .VisibilityGroup = std::vector<api::PermissionEntry>{{"g-1", "ml", "rw"}}}));
       },
       "POST",
       {{"action", "ModifyDataset"}, {"datasetId", "ds-1"}},
       R"({"visibilityScope":"group","visibilityGroup":[{"id":"g-1","name":"ml","permission":"rw"}]})"},
      {"describe",
       [](const Client& c) { return StatusOf(c.DescribeDataset("ds-1")); },
       "GET",
       {{"action", "DescribeDataset"}, {"datasetId", "ds-1"}},
       ""},
      {"list, no options: zero pages still sent",
       [](const Client& c) { return StatusOf(c.DescribeDatasets({})); },
       "GET",
       {{"action", "DescribeDatasets"}, {"pageNumber", "0"}, {"pageSize", "0"}},
       ""},
      {"list, every option",
       [](const Client& c) {
         // The keyword with a space and the comma-joined instances are compared after decoding, so
         // the table fixes their values and not how they are escaped. The page number -1 is passed
         // on as "-1", without a range check.
         return StatusOf(c.DescribeDatasets({.Keyword = "img net",
                                             .StorageType = "kvq",
                                             .StorageInstances = "b1,b2",
                                             .ImportFormat = "raw",
                                             .PageNumber = -1,
                                             .PageSize = 100}));
       },
       "GET",
       {{"action", "DescribeDatasets"},
        {"keyword", "img net"},
        {"storageType", "kvq"},
        {"storageInstances", "b1,b2"},
        {"importFormat", "raw"},
        {"pageNumber", "-1"},
        {"pageSize", "100"}},
       ""},
      {"create version",
       [](const Client& c) {
         return StatusOf(c.CreateDatasetVersion("ds-1", {.StoragePath = "/p", .MountPath = "/m"}));
       },
       "POST",
       {{"action", "CreateDatasetVersion"}, {"datasetId", "ds-1"}},
       R"({"storagePath":"/p","mountPath":"/m"})"},
      {"delete version",
       [](const Client& c) { return StatusOf(c.DeleteDatasetVersion("ds-1", "v-2")); },
       "POST",
       {{"action", "DeleteDatasetVersion"}, {"datasetId", "ds-1"}, {"versionId", "v-2"}},
       ""},
      {"describe version",
       [](const Client& c) { return StatusOf(c.DescribeDatasetVersion("ds-1", "v-2")); },
       "GET",
       {{"action", "DescribeDatasetVersion"}, {"datasetId", "ds-1"}, {"versionId", "v-2"}},
       ""},
      {"describe version without ids",
       [](const Client& c) { return StatusOf(c.DescribeDatasetVersion("", "")); },
       "GET",
       {{"action", "DescribeDatasetVersion"}},
       ""},
      {"list versions",
       [](const Client& c) {
         return StatusOf(c.DescribeDatasetVersions("ds-1", {.PageNumber = 2, .PageSize = 20}));
       },
       "GET",
       {{"action", "DescribeDatasetVersions"},
        {"datasetId", "ds-1"},
        {"pageNumber", "2"},
        {"pageSize", "20"}},
       ""},
      {"list versions without an id: the zero page values still go out",
       [](const Client& c) { return StatusOf(c.DescribeDatasetVersions("", {})); },
       "GET",
       {{"action", "DescribeDatasetVersions"}, {"pageNumber", "0"}, {"pageSize", "0"}},
       ""},
  };
  // A POST without a body goes out with "Content-Length: 0", which the transport adds after
  // signing; the request core signs that header only when a body set it.
  SignatureChecker::Options bodiless;
  bodiless.mayArriveUnsigned = {"content-length"};
  // The strict checker serves requests with a body. There Content-Length is set before signing, so
  // a signature that does not cover it has to fail.
  auto checker = SignatureChecker::ForKey(kAk, kSk);
  auto lenient = SignatureChecker::ForKey(kAk, kSk, bodiless);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the requests of the earlier cases, so that the count of one below speaks for this
    // call alone.
    server_.Clear();
    auto st = c.call(*cli_);
    EXPECT_TRUE(st) << st.error().message();
    ASSERT_EQ(server_.RequestCount(), 1u);
    auto req = server_.LastRequest();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.rawPath, "/");
    // For "delete without an id" this means exactly one pair, the action: the empty id may not
    // show up as an empty datasetId.
    EXPECT_EQ(req.QueryParams(), c.query);
    EXPECT_EQ(req.HeaderValues("version"), std::vector<std::string>{"v2"});
    EXPECT_EQ(req.body, c.body);
    // The choice follows the expected body, not the method: "delete" is a POST but has no body, so
    // it takes the lenient branch together with the GETs.
    if (c.body.empty()) {
      EXPECT_TRUE(lenient.Verify(req));
    } else {
      // Length in bytes of the encoded text. For the body {"name":"renamed"} that is "18".
      EXPECT_EQ(req.Header("content-length"), std::to_string(c.body.size()));
      EXPECT_EQ(req.Header("content-type"), "application/json;charset=utf-8");
      EXPECT_TRUE(checker.Verify(req));
    }
  }
}

// Each block queues one answer and consumes it with the next call, so a call added between the two
// would take the answer meant for the other.
TEST_F(DatasetOperations, AnswersAreDecoded) {
  // The answer spells the request id key "RequestID" while the codec writes it as "requestId", so
  // keys must match whatever their letter case. The unknown key "extra" has to be skipped without
  // an error.
  server_.Enqueue(FakeResponse::Json(200, R"({"RequestID": "rid-7", "id": "ds-1",
      "name": "imagenet", "visibilityUser": [{"id": "u-2", "permission": "read"}],
      "visibilityGroup": null, "latestVersionId": "v-3",
      "latestVersionEntry": {"id": "v-3", "version": "v3", "storagePath": "/d",
        "createUserName": "alice", "createdAt": "2024-05-01 10:00:00"},
      "createdAt": "2024-05-01 09:00:00", "extra": true})"));
  auto one = cli_->DescribeDataset("ds-1");
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->RequestID, "rid-7");
  EXPECT_EQ(one->Name, "imagenet");
  ASSERT_TRUE(one->VisibilityUser.has_value());
  EXPECT_EQ(one->VisibilityUser->at(0).Permission, "read");
  EXPECT_FALSE(one->VisibilityGroup.has_value());
  ASSERT_TRUE(one->LatestVersionEntry.has_value());
  EXPECT_EQ(one->LatestVersionEntry->CreateUserName, "alice");
  // Times are text and pass through untouched.
  EXPECT_EQ(one->LatestVersionEntry->CreatedAt, "2024-05-01 10:00:00");
  EXPECT_EQ(one->CreatedAt, "2024-05-01 09:00:00");

  server_.Enqueue(FakeResponse::Json(200, R"({"requestId": "r", "totalCount": 2,
      "datasets": [{"id": "a", "ownerName": "bob"}, {"id": "b"}]})"));
  auto page = cli_->DescribeDatasets({.PageNumber = 1, .PageSize = 2});
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->TotalCount, 2);
  ASSERT_TRUE(page->Datasets.has_value());
  ASSERT_EQ(page->Datasets->size(), 2u);
  EXPECT_EQ(page->Datasets->at(0).OwnerName, "bob");

  server_.Enqueue(FakeResponse::Json(200, R"({"requestId": "r", "totalCount": 1,
      "versions": [{"id": "v-1", "version": "v1", "mountPath": "/m"}]})"));
  auto versions = cli_->DescribeDatasetVersions("ds-1", {});
  ASSERT_TRUE(versions) << versions.error().message();
  EXPECT_EQ(versions->Versions->at(0).MountPath, "/m");

  server_.Enqueue(FakeResponse::Json(200, R"({"requestId": "r", "id": "ds-1",
      "versionEntry": {"id": "v-1", "storagePath": "/s"}})"));
  auto version = cli_->DescribeDatasetVersion("ds-1", "v-1");
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(version->VersionEntry.StoragePath, "/s");

  server_.Enqueue(FakeResponse::Json(200, R"({"requestId": "r", "id": "ds-9"})"));
  auto created = cli_->CreateDataset({.Name = "n"});
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(created->ID, "ds-9");
}

// Separates two kinds of failure: a refused status becomes a QizServiceError with the server's
// code, while a 200 whose body does not fit the result type becomes some other error. Callers tell
// them apart with As, which yields null for the wrong type.
TEST_F(DatasetOperations, FailuresComeBackUnchanged) {
  server_.Enqueue(FakeResponse::Json(403, R"({"code": "AccessDenied", "message": "not yours",
                                             "requestId": "rid-403"})")
                      .WithHeader("x-qiz-request-id", "rid-403"));
  auto denied = cli_->DeleteDataset("ds-1");
  ASSERT_FALSE(denied);
  const auto* se = denied.error().As<qiz::QizServiceError>();
  ASSERT_NE(se, nullptr) << denied.error().message();
  EXPECT_EQ(se->Code, "AccessDenied");
  EXPECT_EQ(se->StatusCode, 403);
  // rfind with start position 0 can match only at the very beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(denied.error().message().rfind("[Code: AccessDenied; ", 0), 0u);

  struct Case {
    const char* body;
    const char* why;
  };
  // Each body comes with status 200, so the failure has to come from decoding. 9223372036854775808
  // is 2^63, one more than the largest int64, and must be refused rather than wrapped or clipped;
  // 2.5 must not be rounded to a whole count.
  for (const Case& c : {Case{"", "empty body"}, Case{"<html>", "not JSON"},
                        Case{R"({"totalCount": 9223372036854775808})", "beyond int64"},
                        Case{R"({"totalCount": 2.5})", "fraction"},
                        Case{R"({"datasets": {"id": "a"}})", "object for a list"}}) {
    server_.Enqueue(FakeResponse::Json(200, c.body));
    auto r = cli_->DescribeDatasets({});
    ASSERT_FALSE(r) << c.why;
    EXPECT_EQ(r.error().As<qiz::QizServiceError>(), nullptr) << c.why;
  }
}

TEST(DatasetRecords, ListsThatWereNeverFilledAreWrittenAsNull) {
  // Keys that are not left out when empty are always written: an absent list as null, a
  // filled but empty one as [], an absent optional record as null.
  api::DescribeDatasetResponse full;
  // emplace creates the list without elements. VisibilityUser is left alone, so one record shows
  // both forms: [] for the present but empty list and null for the absent one.
  full.VisibilityGroup.emplace();
  auto text = codec::json::Encode(full);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("visibilityUser":null,"visibilityGroup":[],)"), std::string::npos)
      << *text;
  EXPECT_NE(text->find(R"("latestVersionEntry":null,)"), std::string::npos) << *text;

  api::DescribeDatasetVersionResponse version;
  auto vt = codec::json::Encode(version);
  ASSERT_TRUE(vt);
  // The version answer has no visibility lists at all, and its versionEntry is an object even when
  // nothing was filled in, reduced to the two paths that are always written. The exact comparison
  // fixes the key order too.
  EXPECT_EQ(*vt, R"({"requestId":"","id":"","name":"","storageType":"","storageInstance":"",)"
                 R"("importFormat":"","description":"","owner":"","ownerName":"",)"
                 R"("visibilityScope":"","permission":"","versionEntry":{"storagePath":"",)"
                 R"("mountPath":""},"createdAt":"","updatedAt":""})");
}

// The list row and the full answer hold the same description of a dataset, each written by its
// own table: the row leaves its empty keys out, the answer writes every key after the request id.
TEST(DatasetRecords, RowAndAnswerWriteTheSharedPartByTheirOwnTables) {
  // In the empty row, id, description, both visibility lists and the latest-version keys vanish,
  // whereas name, owner and the other keys shown stay as empty strings. A field added to the
  // shared description therefore needs an entry in every table that should write it.
  auto row = codec::json::Encode(api::Dataset{});
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, R"({"name":"","storageType":"","storageInstance":"","importFormat":"",)"
                  R"("owner":"","ownerName":"","visibilityScope":"","permission":"",)"
                  R"("createdAt":"","updatedAt":""})");
  auto answer = codec::json::Encode(api::DescribeDatasetResponse{});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, R"({"requestId":"","id":"","name":"","storageType":"","storageInstance":"",)"
                     R"("importFormat":"","description":"","owner":"","ownerName":"",)"
                     R"("visibilityScope":"","visibilityUser":null,"visibilityGroup":null,)"
                     R"("permission":"","latestVersionId":"","latestVersion":"",)"
                     R"("latestVersionEntry":null,"createdAt":"","updatedAt":""})");
  api::DescribeDatasetVersionResponse version;
  ASSERT_TRUE(codec::json::Decode(
      R"({"requestId":"r","id":"d","ownerName":"o","permission":"rw","createdAt":"t"})", version));
  EXPECT_EQ(version.RequestID, "r");
  EXPECT_EQ(version.ID, "d");
  EXPECT_EQ(version.OwnerName, "o");
  EXPECT_EQ(version.Permission, "rw");
  EXPECT_EQ(version.CreatedAt, "t");
}

// ---------------------------------------------------------------------------------------------
// Construction.

TEST(DatasetClient, BuiltOnThePlatformHolder) {
  auto with = NewClient(kAk, kSk, "ds.example", kFixed);
  ASSERT_TRUE(with) << with.error().message();
  EXPECT_EQ((*with)->GetQizClient(), (*with)->DefaultClient);
  EXPECT_EQ((*with)->DefaultClient->Config->Endpoint, "ds.example");
  EXPECT_EQ((*with)->RegionClient->Config->Endpoint, kFixed.Global);
  EXPECT_EQ((*with)->GlobalClient->Config->Endpoint, kFixed.Beijing);

  // With an empty endpoint no separate default client is set up: the default is the very same
  // object as the region client, as comparing the pointers shows.
  auto without = NewClient(kAk, kSk, "", kFixed);
  ASSERT_TRUE(without) << without.error().message();
  EXPECT_EQ((*without)->DefaultClient, (*without)->RegionClient);

  struct Case {
    const char* ak;
    const char* sk;
    const char* message;
  };
  // With both keys empty only the access key is reported, so it is checked before the secret key.
  // The second row reaches the secret key check because its access key is filled.
  for (const Case& c : {Case{"", "", "accessKeyId should not be empty"},
                        Case{kAk, "", "secretKey should not be empty"}}) {
    auto bad = NewClient(c.ak, c.sk, "ds.example", kFixed);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), c.message);
  }
}

// Two servers make the switch visible: "a" is asked for before SetQizClient and "b" after it, and
// each server must have seen just one request.
TEST(DatasetClient, SetQizClientRedirectsLaterOperations) {
  FakeServer first, second;
  first.SetDefault(FakeResponse::Json(200, "{}"));
  second.SetDefault(FakeResponse::Json(200, "{}"));
  auto c = NewClient(kAk, kSk, first.Url(), kFixed);
  ASSERT_TRUE(c);
  ASSERT_TRUE((*c)->DescribeDataset("a"));
  auto other = client::NewQizClient(kAk, kSk, "", second.Url(), kFixed);
  ASSERT_TRUE(other);
  (*c)->SetQizClient(*other);
  EXPECT_EQ((*c)->GetQizClient(), *other);
  ASSERT_TRUE((*c)->DescribeDataset("b"));
  EXPECT_EQ(first.RequestCount(), 1u);
  ASSERT_EQ(second.RequestCount(), 1u);
  EXPECT_EQ(second.LastRequest().QueryParams().at("datasetId"), "b");
}

}  // namespace
}  // namespace services::vokt::dataset
