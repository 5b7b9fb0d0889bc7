// Object wrappers of the object storage client: the bodies and arguments they build, the
// download to a local file, and where option failures are reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/client_test_support.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/operation_cases.hpp"
#include "support/fake_server.hpp"
#include "util/checksum.hpp"
#include "util/io.hpp"

namespace {

using namespace kvqtest::client_names;

// Reads in binary so the bytes compare unchanged. A path that can't be opened gives an empty
// string, not an error, so a check against non-empty text also catches a file that has vanished.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The base fixture supplies the client and the fake server. This class adds a directory per test,
// so a test can count the entries in it and know they are its own. There is no clean-up of that
// directory here: its files stay until the next run of the same test.
class ClientObjectTest : public ClientTest {
 protected:
  void SetUp() override {
    kvqtest::ClientTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // lines below would go on after a broken set-up.
    if (HasFatalFailure()) return;
    // The test's name is part of the path, so two tests of this fixture never share a directory.
    dir = std::filesystem::path(::testing::TempDir()) /
          ("kvq_object_wrappers_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by an earlier run would spoil the entry count in the download test, so the
    // directory is emptied before it is made.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }

  // Creates or overwrites a file and returns its full path. The stream is a temporary that closes
  // at the end of its statement, so the bytes are on disk before the path reaches the caller.
  std::string File(const std::string& name, const std::string& content) {
    auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir;
};

// Pairs each wrapper call with the request it must produce: method, path, query, headers and body.
// The list is only data until RunCases gets it together with the server, so a new wrapper needs
// just another entry. kAbsent stands where a header must not be sent, which a plain empty value
// could not express as clearly.
TEST_F(ClientObjectTest, WrappersSendTheirRequests) {
  const auto& c = *client;
  const std::string fileData = "contents of a local file";
  const std::string local = File("local.txt", fileData);
  // The lambdas capture by reference and run later, so the client reference, the path and the file
  // contents have to live until RunCases returns.
  std::vector<OpCase> cases = {
      {"put from a string sends no MD5 by itself",
       [&] { return Done(c.PutObjectFromString("bkt", "k.txt", "hello")); },
       {"PUT", "/bkt/k.txt", {}, {{"Content-Md5", kAbsent}}, "hello"}},
      {"put from a string with the MD5 switched on",
       [&] {
         // The null stands for the argument record, so the option alone switches the MD5 on; the
         // case before it makes the same call without the option and expects no header.
         return Done(c.PutObjectFromString("bkt", "k.txt", "hello", nullptr,
                                           {api::SetEnableCalcMd5(true)}));
       },
       {"PUT", "/bkt/k.txt", {}, {{"Content-Md5", kvq_ops_test::Base64Md5("hello")}}, "hello"}},
      {"put from a file",
       [&] { return Done(c.PutObjectFromFile("bkt", "f", local)); },
       {"PUT", "/bkt/f", {}, {{"Content-Md5", kAbsent}}, fileData}},
      {"put from a stream reads it whole",
       [&] {
         // The reader is created inside the lambda, so the call starts from an unread stream.
         util::StringReader reader("streamed bytes");
         return Done(c.PutObjectFromStream("bkt", "s", reader));
       },
       {"PUT", "/bkt/s", {}, {{"Content-Md5", kAbsent}}, "streamed bytes"}},
      {"append from a string always carries its MD5",
       [&] { return Done(c.SimpleAppendObjectFromString("bkt", "log", "more", 4)); },
       {"POST",
        "/bkt/log",
        {{"append", ""}, {"offset", "4"}},
        {{"Content-Md5", kvq_ops_test::Base64Md5("more")}},
        "more"}},
      {"copy names its source unencoded, slashes kept",
       [&] { return Done(c.BasicCopyObject("dst", "k2", "a", "b/c.txt")); },
       {"PUT", "/dst/k2", {}, {{"x-qiz-copy-source", "/a/b/c.txt"}}, ""}},
      {"delete of a version",
       [&] { return Done(c.DeleteObjectVersion("bkt", "k", "v9")); },
       {"DELETE", "/bkt/k", {{"versionId", "v9"}}, {}, ""}},
      {"delete without a version",
       [&] { return Done(c.DeleteObject("bkt", "k")); },
       {"DELETE", "/bkt/k", {}, {}, ""}},
      {"multiple delete from a key list keeps its order",
       [&] {
         // "z" comes before "a/b" on purpose: a client that sorted its keys would send them the
         // other way round and fail. The slash also has to reach the JSON unescaped.
         return Done(c.DeleteMultipleObjectsFromKeyList("bkt", {"z", "a/b"}));
       },
       {"POST", "/bkt", {{"delete", ""}}, {}, R"({"objects":[{"key":"z"},{"key":"a/b"}]})"}},
      {"simple fetch",
       [&] { return Done(c.SimpleFetchObject("bkt", "k", "http://src/x", "sync", "COLD")); },
       {"POST",
        "/bkt/k",
        {{"fetch", ""}},
        {{"x-qiz-fetch-source", "http://src/x"},
         {"x-qiz-fetch-mode", "sync"},
         {"x-qiz-storage-class", "COLD"}},
        ""}},
  };
  kvq_ops_test::RunCases(server, cases);
}

// Header names are compared without regard to case, so two spellings must end as one header with
// one winner. The cases set out the order of precedence: a later option beats an earlier one, the
// argument record beats the caller's options, and the core's own user agent and signing date beat
// both.
TEST_F(ClientObjectTest, AnOptionHeaderReplacesAnotherWhateverItsLetterCase) {
  struct Case {
    const char* name;
    api::Options options;
    // Null except in the case where the record competes with the caller's option.
    const api::PutObjectArgs* args;
    // An empty want means the value can't be known beforehand, and the loop then checks only that
    // the caller's value is gone.
    std::string header, want;
  };
  // The table keeps a pointer to this record, so it must outlive the loop.
  api::PutObjectArgs withMd5;
  withMd5.ContentMD5 = "md5-of-the-record";
  const std::vector<Case> cases = {
      {"the caller's lower-case type replaces the operation's",
       {api::setHeader("content-type", "text/plain")},
       nullptr,
       "Content-Type",
       "text/plain"},
      {"of two spellings the later option wins",
       {api::setHeader("Content-Type", "a/b"), api::setHeader("CONTENT-TYPE", "c/d")},
       nullptr,
       "content-type",
       "c/d"},
      {"the record's option wins over the caller's other spelling",
       {api::setHeader("content-md5", "md5-of-the-caller")},
       &withMd5,
       "Content-Md5",
       "md5-of-the-record"},
      {"the core's user agent replaces the caller's",
       {api::setHeader("user-agent", "mine/1")},
       nullptr,
       "User-Agent",
       qiz::DefaultUserAgent()},
      {"the caller's date is replaced by the signing date",
       {api::setHeader("X-Qiz-Date", "2001-01-01T00:00:00Z")},
       nullptr,
       "x-qiz-date",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case, so LastRequest can only return what this case sent.
    server.Clear();
    auto etag = client->PutObjectFromBytes("bkt", "code.zip", "PK-data", c.args, c.options);
    ASSERT_TRUE(etag) << etag.error().message();
    auto got = server.LastRequest();
    // The count is what shows replacement. Had "content-type" and "Content-Type" both gone out, a
    // lookup of the value alone could still find the wanted one.
    EXPECT_EQ(got.HeaderCount(c.header), 1u);
    if (!c.want.empty()) {
      EXPECT_EQ(got.Header(c.header), c.want);
    } else {
      // The signing date follows the clock, so no exact value can be expected here.
      EXPECT_NE(got.Header(c.header), "2001-01-01T00:00:00Z");
    }
    EXPECT_TRUE(kvqtest::Signed(got));
  }
}

// Covers the file and stream variants of the form upload, then a source file that does not exist.
TEST_F(ClientObjectTest, FormUploadFromAFileCarriesItsBytes) {
  const std::string data(3000, 'z');
  const std::string path = File("form.bin", data);
  api::PostObjectArgs args{std::chrono::minutes(10), 0, 4096};
  auto posted = client->PostObjectFromFile("bkt", "up/k", path, &args);
  ASSERT_TRUE(posted) << posted.error().message();
  auto got = server.LastRequest();
  EXPECT_EQ(got.DecodedPath(), "/bkt");
  // The digest is that of the file's 3000 bytes, not of the request body, which also holds the
  // form's fields and boundaries.
  EXPECT_EQ(got.Header("Content-Md5"), kvq_ops_test::Base64Md5(data));
  // The blank line before the data and the line break and dashes after it fix both ends, so one
  // byte too many or too few makes the search fail.
  EXPECT_NE(got.body.find("name=\"file\"\r\n\r\n" + data + "\r\n--"), std::string::npos);

  server.Clear();
  util::StringReader reader("from a stream");
  ASSERT_TRUE(client->PostObjectFromStream("bkt", "k", reader, &args));
  EXPECT_NE(server.LastRequest().body.find("\r\n\r\nfrom a stream\r\n--"), std::string::npos);

  server.Clear();
  EXPECT_FALSE(client->PostObjectFromFile("bkt", "k", (dir / "missing").string(), &args));
  // The server was cleared just before, so zero means the missing file was noticed before anything
  // was sent.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// The same append runs twice, with and without the checksum flag. The result is read from the
// caller's own body object after the call, so the client has to leave the digest there.
TEST_F(ClientObjectTest, AppendDigestFollowsTheFlag) {
  const std::string data = "appended data";
  api::AppendObjectArgs flagged;
  flagged.ContentCrc32cFlag = true;
  auto body = qiz::NewBodyFromString(data);
  ASSERT_TRUE(body);
  ASSERT_TRUE(client->AppendObject("bkt", "log", *body, &flagged));
  EXPECT_EQ((*body)->Crc32(), util::Crc32c(data));
  EXPECT_EQ(server.LastRequest().body, data);

  api::AppendObjectArgs plain;
  auto other = qiz::NewBodyFromString(data);
  ASSERT_TRUE(other);
  ASSERT_TRUE(client->AppendObject("bkt", "log", *other, &plain));
  // Without the flag no digest writer is attached to the body.
  EXPECT_EQ((*other)->Writer(), nullptr);
}

// The old file holds 100 bytes and the reply 11, so a write over the old bytes without truncation
// would leave a tail and fail the comparison. The steps after that reuse the same path and depend
// on its content being "new content".
TEST_F(ClientObjectTest, DownloadToAFileReplacesItWhole) {
  const std::string path = File("download.bin", std::string(100, 'o'));
  server.Enqueue(FakeResponse::Status(200, "new content"));
  ASSERT_TRUE(client->BasicGetObjectToFile("bkt", "k", path));
  EXPECT_EQ(ReadFile(path), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions, which must be readable by all and
  // not the tight mode temporary files usually get.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A failed get leaves the file alone.
  server.Enqueue(FakeResponse::Json(404, R"({"code":"NoSuchKey"})"));
  auto missing = client->BasicGetObjectToFile("bkt", "k", path);
  ASSERT_FALSE(missing);
  // The error has to be the service's own, which shows that the 404 was parsed and not reported as
  // a failed download.
  ASSERT_NE(missing.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(ReadFile(path), "new content");

  // So does a reply cut off before its announced length, and no temporary file stays behind.
  FakeResponse cut = FakeResponse::Status(200, std::string(5000, 'c'));
  cut.truncateBody = true;
  server.Enqueue(cut);
  EXPECT_FALSE(client->GetObjectToFileWithContext(std::nullopt, "bkt", "k", path));
  EXPECT_EQ(ReadFile(path), "new content");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  // The one entry is download.bin. The count has to come before the last step, which adds
  // fresh.bin to the same directory.
  EXPECT_EQ(entries, 1u);

  // A new file is created.
  const std::string fresh = (dir / "fresh.bin").string();
  server.Enqueue(FakeResponse::Status(200, "x"));
  ASSERT_TRUE(client->BasicGetObjectToFile("bkt", "k", fresh));
  EXPECT_EQ(ReadFile(fresh), "x");
}

// Every case must fail with exactly this message and without a request. The same failing option is
// worded in two ways: the metadata read and the put report it through the client's option wrapper,
// while select uses a message of its own, so the texts can't be merged into one.
TEST_F(ClientObjectTest, FailuresBeforeSending) {
  const auto& c = *client;
  std::vector<RefusedCase> cases = {
      {"empty key list", [&] { return Done(c.DeleteMultipleObjectsFromKeyList("bkt", {})); },
       "the key list to be deleted is empty"},
      {"meta with a failing option is a client-option wrapper",
       [&] { return Done(c.GetObjectMeta("bkt", "k", {Failing()})); },
       "Handle kvq client options failed: KvqContext Options: bad option"},
      {"select with a failing option reports the operation's own message",
       [&] {
         api::SelectObjectArgs args;
         args.SelectType = "csv";
         return Done(c.SelectObject("bkt", "k", &args, {Failing()}));
       },
       "Handle options occur error: bad option"},
      {"put from a string with a failing option",
       [&] { return Done(c.PutObjectFromString("bkt", "k", "x", nullptr, {Failing()})); },
       "Handle kvq client options failed: KvqContext Options: bad option"},
  };
  kvq_ops_test::RunRefused(server, cases);
}

}  // namespace
