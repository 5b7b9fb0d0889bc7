// Large transfers against a fake storage service that keeps its multipart state in the test:
// real files in a temporary directory, parts checked byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qiz/errors.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/client_test_support.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "services/kvq/part_layout.hpp"
#include "support/fake_server.hpp"
#include "util/checksum.hpp"
#include "util/fs.hpp"

namespace {

namespace api = services::kvq::api;
namespace kvq = services::kvq;
namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

constexpr int64_t kMiB = 1048576;

// Bytes that differ from part to part, so a part sent at the wrong offset is noticed.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
  return s;
}

// The fake service: one object's data for reads, a multipart upload for writes. Parts whose
// number is in failParts, and ranged reads starting at failRangeAt, fail with 500.
//
// Reads answer as a store does: every answer names the object's ETag, and a ranged read whose
// If-Match names another one is refused with 412 (unless ignoresIfMatch). When the range
// starting at replaceAfterRange has been served, the object is replaced by `replacement` with
// the ETag "new-etag", as a writer between two ranged reads would.
struct FakeStorage {
  std::string object;  // data of HEAD and ranged GET
  std::string etag = "src-etag";
  bool headWithoutETag = false;
  bool ignoresIfMatch = false;
  int64_t replaceAfterRange = -1;
  std::string replacement;
  std::set<int> failParts;
  int64_t failRangeAt = -1;
  bool failComplete = false;

  FakeResponse Answer(const RecordedRequest& req) {
    std::lock_guard<std::mutex> lock(mu);
    auto q = req.QueryParams();
    if (req.method == "POST" && q.count("uploads")) {
      return FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","uploadId":"up-1"})");
    }
    if (req.method == "PUT" && q.count("partNumber")) {
      const int n = std::stoi(q["partNumber"]);
      if (failParts.count(n)) return FakeResponse::Json(500, R"({"code":"InternalError"})");
      if (req.HasHeader("x-qiz-copy-source")) {
        return FakeResponse::Json(200, R"({"eTag":"copy-)" + std::to_string(n) + R"("})");
      }
      return FakeResponse::Status(200).WithHeader("ETag", "\"etag-" + std::to_string(n) + "\"");
    }
    if (req.method == "POST" && q.count("uploadId")) {
      if (failComplete) return FakeResponse::Json(503, R"({"code":"SlowDown"})");
      return FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","eTag":"final"})");
    }
    if (req.method == "DELETE") return FakeResponse::Status(204);
    if (req.method == "HEAD") {
      FakeResponse r = FakeResponse::Status(200)
                           .WithHeader("Content-Length", std::to_string(object.size()))
                           .WithHeader("Content-Type", "text/csv")
                           .WithHeader("Cache-Control", "max-age=60")
                           .WithHeader("x-qiz-storage-class", "STANDARD_IA");
      if (!headWithoutETag) r.WithHeader("ETag", Quoted(etag));
      return r;
    }
    if (req.method == "GET") {
      std::string range = req.Header("Range");  // bytes=a-b
      auto dash = range.find('-');
      int64_t a = std::stoll(range.substr(6, dash - 6));
      int64_t b = std::stoll(range.substr(dash + 1));
      if (a == failRangeAt) return FakeResponse::Json(500, R"({"code":"InternalError"})");
      if (req.HasHeader("If-Match") && !ignoresIfMatch && req.Header("If-Match") != Quoted(etag)) {
        return FakeResponse::Json(412, R"({"code":"PreconditionFailed"})");
      }
      // A range that starts past the end is refused, as a store does. A read of a transfer
      // that has already failed can arrive after the script made the object shorter.
      const auto size = static_cast<int64_t>(object.size());
      if (a >= size) return FakeResponse::Json(416, R"({"code":"InvalidRange"})");
      b = std::min(b, size - 1);
      FakeResponse r = FakeResponse::Status(206, object.substr(static_cast<size_t>(a),
                                                               static_cast<size_t>(b - a + 1)))
                           .WithHeader("ETag", Quoted(etag));
      if (a == replaceAfterRange) {
        object = replacement;
        etag = "new-etag";
      }
      return r;
    }
    return FakeResponse::Status(400);
  }
  static std::string Quoted(const std::string& tag) { return "\"" + tag + "\""; }

  // Changes the script between two transfers. A transfer that failed has given up on the
  // requests it had in flight, but a connection of the server may still be answering one.
  template <class Change>
  void Set(Change change) {
    std::lock_guard<std::mutex> lock(mu);
    change(*this);
  }

  std::mutex mu;  // the server may answer on several connections at once
};

class TransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kvq-transfers-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    server.SetHandler([this](const RecordedRequest& req) { return storage.Answer(req); });
    server.ActAsStorage();
    client = kvqtest::ClientOn(server.HostPort());
    ASSERT_NE(client, nullptr);
    client->MultipartSize = 102400;  // whole MiB parts: 1 MiB
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string WriteFile(const std::string& name, const std::string& data) {
    std::string path = (dir / name).string();
    EXPECT_TRUE(util::WriteFileAtomic(path, data, 0644));
    return path;
  }
  std::vector<RecordedRequest> Matching(const std::string& method, const std::string& key) {
    std::vector<RecordedRequest> out;
    for (auto& r : server.Requests()) {
      if (r.method == method && r.QueryParams().count(key)) out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> DirEntries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  int64_t Timeout() { return client->GetQizClientConfig()->ConnectionTimeoutInMillis.load(); }

  FakeStorage storage;
  FakeServer server;
  std::shared_ptr<kvq::Client> client;
  fs::path dir;
};

TEST_F(TransfersTest, SuperFileUploadSendsChecksummedPartsAndCompletes) {
  const std::string data = Pattern(2 * kMiB + kMiB / 2);
  const std::string path = WriteFile("big.bin", data);
  ASSERT_TRUE(client->UploadSuperFile("bkt", "big.bin", path, "COLD"));
  EXPECT_EQ(Timeout(), 1200000);  // written back

  auto init = Matching("POST", "uploads");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].Header("x-qiz-storage-class"), "COLD");
  EXPECT_EQ(init[0].Header("Content-Type"), "application/octet-stream");

  auto parts = Matching("PUT", "partNumber");
  ASSERT_EQ(parts.size(), 3u);
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    return a.QueryParams().at("partNumber") < b.QueryParams().at("partNumber");
  });
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string want = data.substr(i * kMiB, kMiB);
    EXPECT_EQ(parts[i].QueryParams().at("uploadId"), "up-1");
    EXPECT_EQ(parts[i].body, want);
    EXPECT_EQ(parts[i].Header("x-qiz-content-crc32"), std::to_string(util::Crc32(want)));
    EXPECT_EQ(parts[i].Header("x-qiz-content-crc32c-flag"), "true");
    EXPECT_FALSE(parts[i].HasHeader("Content-Md5"));
    EXPECT_TRUE(kvqtest::Signed(parts[i]));
  }
  auto done = Matching("POST", "uploadId");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].body,
            R"({"parts":[{"partNumber":1,"eTag":"etag-1"},{"partNumber":2,"eTag":"etag-2"},)"
            R"({"partNumber":3,"eTag":"etag-3"}]})");
  EXPECT_EQ(done[0].Header("x-qiz-content-crc32"), std::to_string(util::Crc32(data)));
  EXPECT_FALSE(done[0].HasHeader("x-qiz-content-crc32c-flag"));
  EXPECT_TRUE(Matching("DELETE", "uploadId").empty());
}

TEST_F(TransfersTest, SuperFileUploadAbortsOnAFailedPart) {
  storage.failParts = {2};
  const std::string path = WriteFile("big.bin", Pattern(3 * kMiB));
  auto st = client->UploadSuperFile("bkt", "big.bin", path, "");
  ASSERT_FALSE(st);
  ASSERT_NE(st.error().As<qiz::QizServiceError>(), nullptr);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, 500);
  EXPECT_EQ(Matching("DELETE", "uploadId").size(), 1u);
  EXPECT_TRUE(Matching("POST", "uploadId").empty());
  EXPECT_EQ(Timeout(), 1200000);

  server.Clear();
  storage.Set([](FakeStorage& s) {
    s.failParts.clear();
    s.failComplete = true;
  });
  auto failed = client->UploadSuperFile("bkt", "big.bin", path, "");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().As<qiz::QizServiceError>()->Code, "SlowDown");
  EXPECT_EQ(Matching("DELETE", "uploadId").size(), 1u);
}

TEST_F(TransfersTest, SuperFileUploadSizeRulesAndOrder) {
  const std::string small = WriteFile("small.bin", Pattern(102399));
  auto st = client->UploadSuperFile("bkt", "s", small, "");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "multipart size should not be less than 1MB");
  EXPECT_EQ(server.RequestCount(), 0u);

  client->MultipartSize = 102399;
  const std::string exact = WriteFile("exact.bin", Pattern(102400));
  EXPECT_FALSE(client->UploadSuperFile("bkt", "e", exact, ""));
  EXPECT_EQ(server.RequestCount(), 0u);

  client->MultipartSize = 102400;
  client->MaxParallel = 1;
  const std::string three = WriteFile("three.bin", Pattern(2 * kMiB + 1));
  ASSERT_TRUE(client->UploadSuperFile("bkt", "t", three, ""));
  std::vector<std::string> order;
  for (const auto& r : Matching("PUT", "partNumber"))
    order.push_back(r.QueryParams().at("partNumber"));
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3"}));

  EXPECT_FALSE(client->UploadSuperFile("bkt", "m", (dir / "missing").string(), ""));
}

TEST_F(TransfersTest, SuperFileDownloadWritesEveryRange) {
  storage.object = Pattern(2 * kMiB + 100);
  const std::string path = WriteFile("out.bin", Pattern(4 * kMiB));  // longer: replaced whole
  ASSERT_TRUE(client->DownloadSuperFile("bkt", "obj", path));
  auto got = util::ReadFile(path);
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == storage.object) << "size " << got->size();
  std::vector<std::string> ranges;
  for (const auto& r : server.Requests()) {
    if (r.method != "GET") continue;
    ranges.push_back(r.Header("Range"));
    EXPECT_EQ(r.HeaderValues("If-Match"), std::vector<std::string>{"\"src-etag\""});
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-2097151",
                                              "bytes=2097152-2097251"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"out.bin"});
  EXPECT_EQ(Timeout(), 1200000);
}

TEST_F(TransfersTest, FailedDownloadLeavesTheOldFileAndNoTemporary) {
  storage.object = Pattern(3 * kMiB);
  storage.failRangeAt = kMiB;
  const std::string old = "old content";
  const std::string path = WriteFile("out.bin", old);
  auto st = client->DownloadSuperFile("bkt", "obj", path);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, 500);
  EXPECT_EQ(*util::ReadFile(path), old);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"out.bin"});

  // An empty object: an empty file, no ranged request. It has a key of its own: a read of the
  // failed download may still reach the server after this point.
  server.Clear();
  storage.Set([](FakeStorage& s) {
    s.object.clear();
    s.failRangeAt = -1;
  });
  const std::string empty = (dir / "empty.bin").string();
  ASSERT_TRUE(client->DownloadSuperFile("bkt", "empty", empty));
  EXPECT_EQ(*util::ReadFile(empty), "");
  std::vector<std::string> methods;
  for (const auto& r : server.Requests()) {
    if (r.rawPath.ends_with("/empty")) methods.push_back(r.method);
  }
  EXPECT_EQ(methods, std::vector<std::string>{"HEAD"});
}

TEST_F(TransfersTest, ObjectReplacedBetweenRangesFailsTheDownload) {
  // The object is replaced once its first range has been served; the second range would come
  // from the new object. Either the store refuses the stale condition, or it ignores it and
  // names the new ETag: both end the download with the old file kept.
  struct Case {
    const char* name;
    bool ignoresIfMatch;
    int status;  // of the failing part's reply, 0 when the failure is ours
  };
  const Case cases[] = {
      {"store refuses the stale If-Match", false, 412},
      {"store ignores If-Match and names the new ETag", true, 0},
  };
  client->MaxParallel = 1;  // ranges in order: the replacement falls between two of them
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Clear();
    storage.object = Pattern(2 * kMiB);
    storage.etag = "src-etag";
    storage.replacement = std::string(2 * kMiB, 'n');
    storage.replaceAfterRange = 0;
    storage.ignoresIfMatch = c.ignoresIfMatch;
    const std::string old = "old content";
    const std::string path = WriteFile("out.bin", old);

    auto st = client->DownloadSuperFile("bkt", "obj", path);
    EXPECT_FALSE(st) << "a file stitched from two objects was reported as stored";
    if (st) continue;
    EXPECT_TRUE(st.error().message().starts_with("object changed while it was downloaded: "))
        << st.error().message();
    const auto* service = st.error().As<qiz::QizServiceError>();
    EXPECT_EQ(service != nullptr ? service->StatusCode : 0, c.status);
    EXPECT_EQ(*util::ReadFile(path), old);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(Timeout(), 1200000);
  }
}

TEST_F(TransfersTest, DownloadWithoutAnETagSendsNoCondition) {
  // Nothing to pin the object to: the ranges go out unconditioned and the download completes.
  storage.object = Pattern(2 * kMiB + 7);
  storage.headWithoutETag = true;
  const std::string path = (dir / "out.bin").string();
  ASSERT_TRUE(client->DownloadSuperFile("bkt", "obj", path));
  EXPECT_TRUE(*util::ReadFile(path) == storage.object);
  size_t gets = 0;
  for (const auto& r : server.Requests()) {
    if (r.method != "GET") continue;
    ++gets;
    EXPECT_FALSE(r.HasHeader("If-Match"));
  }
  EXPECT_EQ(gets, 3u);
}

TEST_F(TransfersTest, TransfersNeverChangeTheSharedTimeLimit) {
  // Every request of a transfer carries the transfer's own context, and with it its time limit:
  // the configuration the client shares with every other call keeps its value throughout, also
  // while two transfers overlap (A starts first and ends first, B ends last).
  std::promise<void> aReturned;
  std::shared_future<void> aDone = aReturned.get_future().share();
  std::mutex mu;
  std::vector<int64_t> seen;  // the shared limit as each request arrived
  server.SetHandler([&](const RecordedRequest& req) {
    if (req.method == "HEAD" && req.DecodedPath() == "/bkt/a") {
      server.WaitForRequests(2);  // B has started too
    } else if (req.method == "HEAD" && req.DecodedPath() == "/bkt/b") {
      aDone.wait_for(std::chrono::seconds(10));
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(Timeout());
    }
    if (req.method == "HEAD") return FakeResponse::Status(200).WithHeader("Content-Length", "0");
    return storage.Answer(req);
  });
  auto a = std::async(std::launch::async, [&] {
    auto st = client->DownloadSuperFile("bkt", "a", (dir / "a.bin").string());
    aReturned.set_value();
    return st;
  });
  ASSERT_TRUE(server.WaitForRequests(1));
  auto b = std::async(std::launch::async, [&] {
    return client->DownloadSuperFile("bkt", "b", (dir / "b.bin").string());
  });
  auto stA = a.get();
  auto stB = b.get();
  ASSERT_TRUE(stA) << stA.error().message();
  ASSERT_TRUE(stB) << stB.error().message();
  // An upload's initiate, parts and completion see it unchanged too.
  ASSERT_TRUE(client->UploadSuperFile("bkt", "up", WriteFile("up.bin", Pattern(2 * kMiB)), ""));
  EXPECT_EQ(seen.size(), 6u);  // two HEADs; initiate, two parts, completion
  EXPECT_EQ(seen, std::vector<int64_t>(seen.size(), 1200000));
  EXPECT_EQ(Timeout(), 1200000);
}

TEST_F(TransfersTest, ParallelUploadOfAnEmptyFileAndCarriedSettings) {
  const std::string path = WriteFile("empty.bin", "");
  api::InitiateMultipartUploadArgs init;
  init.ObjectExpires = 3;
  init.IfMatch = "m-1";
  auto done = client->ParallelUpload("bkt", "e", path, "text/plain", &init);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->ETag, "final");
  auto initReq = Matching("POST", "uploads");
  ASSERT_EQ(initReq.size(), 1u);
  EXPECT_EQ(initReq[0].Header("Content-Type"), "text/plain");
  EXPECT_FALSE(initReq[0].HasHeader("If-Match"));
  auto parts = Matching("PUT", "partNumber");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].body, "");
  auto complete = Matching("POST", "uploadId");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].body, R"({"parts":[{"partNumber":1,"eTag":"etag-1"}]})");
  EXPECT_EQ(complete[0].Header("x-qiz-content-crc32"), "0");
  EXPECT_EQ(complete[0].Header("x-qiz-content-crc32c-flag"), "true");
  EXPECT_EQ(complete[0].Header("x-qiz-object-expires"), "3");
  EXPECT_EQ(complete[0].Header("If-Match"), "m-1");
}

TEST_F(TransfersTest, ParallelUploadAbortsOnAFailedPart) {
  storage.failParts = {1};
  const std::string path = WriteFile("f.bin", Pattern(2 * kMiB));
  auto done = client->ParallelUpload("bkt", "f", path, "", nullptr);
  ASSERT_FALSE(done);
  EXPECT_EQ(Matching("DELETE", "uploadId").size(), 1u);
  EXPECT_TRUE(Matching("POST", "uploadId").empty());
}

TEST_F(TransfersTest, ParallelCopyUsesFixedRangesConditionedOnTheSource) {
  storage.object = std::string(25 * kMiB, 'c');
  kvq::MultiCopyObjectArgs args;
  args.StorageClass = "COLD";
  args.ObjectExpires = 2;
  client->MultipartSize = 5 * kMiB;  // not used by the copy
  auto done = client->ParallelCopy("src", "dir/s.csv", "bkt", "d.csv", &args, nullptr);
  ASSERT_TRUE(done) << done.error().message();
  auto init = Matching("POST", "uploads");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].Header("Content-Type"), "text/csv");
  EXPECT_EQ(init[0].Header("Cache-Control"), "max-age=60");
  EXPECT_EQ(init[0].Header("x-qiz-storage-class"), "COLD");
  EXPECT_EQ(init[0].Header("x-qiz-copy-source"), "/src/dir/s.csv");
  auto parts = Matching("PUT", "partNumber");
  std::vector<std::string> ranges;
  for (const auto& p : parts) {
    ranges.push_back(p.Header("x-qiz-copy-source-range"));
    EXPECT_EQ(p.Header("x-qiz-copy-source-if-match"), "src-etag");
    EXPECT_EQ(p.body, "");
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-12582911", "bytes=12582912-25165823",
                                              "bytes=25165824-26214399"}));
  auto complete = Matching("POST", "uploadId");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].body,
            R"({"parts":[{"partNumber":1,"eTag":"copy-1"},{"partNumber":2,"eTag":"copy-2"},)"
            R"({"partNumber":3,"eTag":"copy-3"}]})");
  EXPECT_EQ(complete[0].Header("x-qiz-object-expires"), "2");

  server.Clear();
  storage.failParts = {2};
  auto failed = client->ParallelCopy("src", "s", "bkt", "d", nullptr, nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(Matching("DELETE", "uploadId").size(), 1u);
}

TEST_F(TransfersTest, FirstFailureCancelsPartsInFlight) {
  // Part 2 gets no answer until the test releases it: the transfer can only return if the
  // failure of part 1 cancels the request of part 2.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  storage.failParts = {1};
  server.SetHandler([this, released](const RecordedRequest& req) {
    auto q = req.QueryParams();
    if (req.method == "PUT" && q.count("partNumber") && q["partNumber"] == "2") released.wait();
    return storage.Answer(req);
  });
  client->MaxParallel = 2;
  const std::string path = WriteFile("two.bin", Pattern(2 * kMiB));
  auto st = client->UploadSuperFile("bkt", "two", path, "");
  release.set_value();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().As<qiz::QizServiceError>()->StatusCode, 500);
  EXPECT_EQ(Matching("DELETE", "uploadId").size(), 1u);
}

}  // namespace

namespace {

TEST(PartLayout, SizesAndCounts) {
  using services::kvq::PartLayout;
  struct Case {
    const char* name;
    PartLayout got;
    int64_t partSize, count;
  };
  const int64_t d = 12582912;
  const std::vector<Case> cases = {
      {"25 MiB", services::kvq::SuperFileUploadLayout(26214400, d), 12582912, 3},
      {"not whole MiB", services::kvq::SuperFileUploadLayout(26214400, 5000000), 5242880, 5},
      {"200 GiB", services::kvq::SuperFileUploadLayout(214748364800, d), 22020096, 9753},
      {"exactly 10,000 parts", services::kvq::SuperFileUploadLayout(125829120000, d), d, 10000},
      {"super 13 MiB", services::kvq::SuperFileUploadLayout(136314880000, d), 13631488, 10000},
      {"parallel 14 MiB", services::kvq::ParallelUploadLayout(136314880000, d), 14680064, 9286},
      {"parallel empty", services::kvq::ParallelUploadLayout(0, d), d, 1},
      {"parallel 1 byte part size", services::kvq::ParallelUploadLayout(10, 1), 1048576, 1},
      {"download empty", services::kvq::DownloadLayout(0, d), d, 0},
      {"copy 25 MiB", services::kvq::CopyLayout(26214400), d, 3},
      {"copy beyond 10,000", services::kvq::CopyLayout(125829120001), 25165824, 5001},
      {"copy empty", services::kvq::CopyLayout(0), d, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.PartSize, c.partSize) << c.name;
    EXPECT_EQ(c.got.Count, c.count) << c.name;
  }
}

}  // namespace
