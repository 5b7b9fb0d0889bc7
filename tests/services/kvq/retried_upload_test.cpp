// Uploads that fail once and are sent again, against a storage fake that states the CRC-64 of
// what it received in every successful try, as the service does: on every road, with either API
// version and whatever went wrong, the object is stored, the call succeeds and every try carried
// the same bytes, length and signature.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/retry.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/kvq_test_support.hpp"
#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "util/fs.hpp"

namespace kvq_retried_upload {

namespace api = services::kvq::api;
namespace kvq = services::kvq;
namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

constexpr size_t kMiB = 1048576;

std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// What goes wrong with the first try of every upload request.
enum class Fault {
  Status403,
  Status500,
  Status502,
  Status503,
  DropBeforeAnswer,
  ReadTimeout,
  DropWithinBody
};

struct FaultCase {
  const char* name;
  Fault fault;
};

const std::vector<FaultCase>& Faults() {
  static const std::vector<FaultCase> faults = {
      {"403", Fault::Status403},
      {"500", Fault::Status500},
      {"502", Fault::Status502},
      {"503", Fault::Status503},
      {"a drop before the answer", Fault::DropBeforeAnswer},
      {"a read timeout", Fault::ReadTimeout},
      {"a drop part-way through the body", Fault::DropWithinBody},
  };
  return faults;
}

// The read timeout of the client in the read-timeout cases (the others wait as long as the
// transport's default), and the storage's answer comes five times as late. Every other answer
// must come within it however loaded the machine, a sanitizer's included: it is seconds long,
// and the roads wait out their late answers side by side.
constexpr auto kReadTimeout = std::chrono::seconds(5);

// The storage: a multipart upload "up-1"; a put or a part fails its first try as the fault says
// and is stored on the next.
class Storage {
 public:
  Storage(FakeServer& server, Fault fault) : fault_(fault) {
    server.ActAsStorage();
    server.SetHandler([this](const RecordedRequest& req) { return Answer(req); });
    server.SetBodyDrop([this](const RecordedRequest& head) -> size_t {
      if (fault_ != Fault::DropWithinBody || !IsUpload(head) || !First(head)) return 0;
      return std::max<size_t>(1,
                              std::strtoul(head.Header("Content-Length").c_str(), nullptr, 10) / 2);
    });
  }

  static bool IsUpload(const RecordedRequest& req) {
    return req.method == "PUT" && !req.HasHeader("x-qiz-copy-source");
  }
  static std::string KeyOf(const RecordedRequest& req) {
    auto q = req.QueryParams();
    return req.rawPath + "#" + (q.count("partNumber") ? q["partNumber"] : "");
  }

 private:
  bool First(const RecordedRequest& req) {
    std::lock_guard lock(mu_);
    return tries_[KeyOf(req)]++ == 0;
  }

  FakeResponse Answer(const RecordedRequest& req) {
    auto q = req.QueryParams();
    if (req.method == "POST" && q.count("uploads")) {
      return FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","uploadId":"up-1"})");
    }
    if (req.method == "POST" && q.count("uploadId")) {
      return FakeResponse::Json(200, R"({"bucket":"bkt","key":"k","eTag":"final"})");
    }
    if (req.method == "DELETE") return FakeResponse::Status(204);
    if (!IsUpload(req)) return FakeResponse::Status(400);
    if (fault_ != Fault::DropWithinBody && First(req)) {
      switch (fault_) {
        case Fault::Status403: return FakeResponse::Json(403, R"({"code":"AccessDenied"})");
        case Fault::Status500: return FakeResponse::Json(500, R"({"code":"InternalError"})");
        case Fault::Status502: return FakeResponse::Json(502, R"({"code":"BadGateway"})");
        case Fault::Status503: return FakeResponse::Json(503, R"({"code":"SlowDown"})");
        case Fault::DropBeforeAnswer: return FakeResponse::Dropped();
        case Fault::ReadTimeout: {
          // Stored, but answered after the client stopped waiting: it sends the object again.
          FakeResponse late = FakeResponse::Status(200).WithHeader("ETag", "\"late\"");
          late.delay = kReadTimeout * 5;
          return late;
        }
        case Fault::DropWithinBody: break;
      }
    }
    return FakeResponse::Status(200).WithHeader(
        "ETag", "\"etag-" + (q.count("partNumber") ? q["partNumber"] : std::string("put")) + "\"");
  }

  Fault fault_;
  std::mutex mu_;
  std::map<std::string, int> tries_;
};

// A reader of bytes that can only go forwards.
class ForwardReader final : public util::Reader {
 public:
  explicit ForwardReader(std::string data) : inner_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return inner_.Read(buf); }

 private:
  util::StringReader inner_;
};

struct Road {
  const char* name;
  // Uploads through the client; expected: what each upload request (by Storage::KeyOf) must
  // finally hold.
  std::function<util::Status(const kvq::Client&, const fs::path& dir,
                             std::map<std::string, std::string>& expected)>
      run;
  // A body of the first constructors (not a TeeReadNopCloser): the rewinding send of API v2
  // makes one try with it and returns that try's failure.
  bool v1Body = false;
};

util::Status Ok(const util::Result<std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

std::string WriteFile(const fs::path& dir, const std::string& name, const std::string& data) {
  std::string path = (dir / name).string();
  EXPECT_TRUE(util::WriteFileAtomic(path, data, 0644));
  return path;
}

const std::vector<Road>& Roads() {
  static const std::vector<Road> roads = {
      {"PutObjectFromBytes",
       [](const kvq::Client& c, const fs::path&, auto& want) {
         std::string data = Bytes(200 * 1024, 1);
         want["/bkt/obj#"] = data;
         return Ok(c.PutObjectFromBytes("bkt", "obj", data));
       }},
      {"PutObjectFromString",
       [](const kvq::Client& c, const fs::path&, auto& want) {
         std::string data = Bytes(150 * 1024, 2);
         want["/bkt/obj#"] = data;
         return Ok(c.PutObjectFromString("bkt", "obj", data));
       }},
      {"PutObjectFromFile",
       [](const kvq::Client& c, const fs::path& dir, auto& want) {
         std::string data = Bytes(kMiB + 12345, 3);
         want["/bkt/obj#"] = data;
         return Ok(c.PutObjectFromFile("bkt", "obj", WriteFile(dir, "put.bin", data)));
       }},
      {"PutObjectFromStream",
       [](const kvq::Client& c, const fs::path&, auto& want) {
         std::string data = Bytes(300 * 1024, 4);
         want["/bkt/obj#"] = data;
         ForwardReader reader(data);
         return Ok(c.PutObjectFromStream("bkt", "obj", reader));
       }},
      {"PutObject with a ContentLength shorter than the body",
       [](const kvq::Client& c, const fs::path&, auto& want) {
         std::string data = Bytes(100 * 1024, 5);
         want["/bkt/obj#"] = data.substr(0, 70000);
         auto body = qiz::NewBodyFromBytes(data);
         if (!body) return util::Status(std::unexpected(body.error()));
         api::PutObjectArgs args;
         args.ContentLength = 70000;
         return Ok(c.PutObject("bkt", "obj", *body, &args));
       }},
      {"PutObject of a file body",
       [](const kvq::Client& c, const fs::path& dir, auto& want) {
         std::string data = Bytes(256 * 1024, 6);
         want["/bkt/obj#"] = data;
         auto body = qiz::NewBodyFromFile(WriteFile(dir, "body.bin", data));
         if (!body) return util::Status(std::unexpected(body.error()));
         return Ok(c.PutObject("bkt", "obj", *body));
       },
       true},
      {"UploadPartFromSectionFile",
       [](const kvq::Client& c, const fs::path& dir, auto& want) {
         std::string data = Bytes(400 * 1024, 7);
         want["/bkt/obj#2"] = data.substr(4096, 300 * 1024);
         auto file = util::File::OpenRead(WriteFile(dir, "section.bin", data));
         if (!file) return util::Status(std::unexpected(file.error()));
         return Ok(c.UploadPartFromSectionFile("bkt", "obj", "up-1", 2,
                                               std::make_shared<util::File>(std::move(*file)), 4096,
                                               300 * 1024));
       }},
      {"UploadPartFromBytes",
       [](const kvq::Client& c, const fs::path&, auto& want) {
         std::string data = Bytes(120 * 1024, 8);
         want["/bkt/obj#3"] = data;
         return Ok(c.UploadPartFromBytes("bkt", "obj", "up-1", 3, data));
       }},
      {"UploadSuperFile",
       [](const kvq::Client& c, const fs::path& dir, auto& want) {
         std::string data = Bytes(2 * kMiB + kMiB / 3, 9);
         for (size_t i = 0; i * kMiB < data.size(); ++i) {
           want["/bkt/obj#" + std::to_string(i + 1)] = data.substr(i * kMiB, kMiB);
         }
         return c.UploadSuperFile("bkt", "obj", WriteFile(dir, "super.bin", data), "");
       }},
      {"ParallelUpload",
       [](const kvq::Client& c, const fs::path& dir, auto& want) -> util::Status {
         std::string data = Bytes(2 * kMiB + 777, 10);
         for (size_t i = 0; i * kMiB < data.size(); ++i) {
           want["/bkt/obj#" + std::to_string(i + 1)] = data.substr(i * kMiB, kMiB);
         }
         auto done =
             c.ParallelUpload("bkt", "obj", WriteFile(dir, "parallel.bin", data), "", nullptr);
         if (!done) return std::unexpected(done.error());
         return {};
       }},
  };
  return roads;
}

std::shared_ptr<kvq::Client> ClientOf(const FakeServer& server, const std::string& version,
                                      bool readTimeout = false) {
  kvq::KvqClientConfiguration config;
  config.AccessKeyId = kvqtest::kAk;
  config.SecretKey = kvqtest::kSk;
  config.Endpoint = server.HostPort();
  config.ExclusiveHTTPClient = true;
  config.Retry = api::NewKvqRetryPolicy(3, 0, 0);
  if (readTimeout) config.ReadTimeout = kReadTimeout;
  config.Version = version;
  config.Settings = *kvqtest::Settings();
  auto client = kvq::NewClientWithConfig(config);
  EXPECT_TRUE(client) << client.error().message();
  if (!client) return nullptr;
  (*client)->QizClient->Sleep = [](std::chrono::milliseconds, const util::Context*) {
    return true;
  };
  (*client)->MultipartSize = kMiB;
  return *client;
}

class RetriedUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kvq-retried-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// One road with one API version, its first tries failing as the fault says.
void StoresTheObjectAfterAFailedTry(const Road& road, const std::string& version,
                                    const FaultCase& fault, const fs::path& dir) {
  SCOPED_TRACE(std::string(road.name) + ", " + version + ", " + fault.name);
  FakeServer server;
  Storage storage(server, fault.fault);
  auto client = ClientOf(server, version, fault.fault == Fault::ReadTimeout);
  ASSERT_NE(client, nullptr);
  std::map<std::string, std::string> want;
  auto st = road.run(*client, dir, want);
  if (road.v1Body && version == "v2") {
    EXPECT_FALSE(st);
    size_t uploads = 0;
    for (auto& r : server.Requests()) uploads += Storage::IsUpload(r) ? 1 : 0;
    EXPECT_EQ(uploads, 1u);
    return;
  }
  ASSERT_TRUE(st) << st.error().message();

  std::map<std::string, std::vector<RecordedRequest>> tries;
  for (auto& r : server.Requests()) {
    if (Storage::IsUpload(r)) tries[Storage::KeyOf(r)].push_back(r);
  }
  ASSERT_EQ(tries.size(), want.size());
  for (const auto& [key, bytes] : want) {
    SCOPED_TRACE(key);
    const auto& sent = tries[key];
    ASSERT_GE(sent.size(), 2u);  // the failed try and the stored one
    for (const auto& t : sent) {
      EXPECT_EQ(t.Header("Content-Length"), std::to_string(bytes.size()));
      EXPECT_EQ(t.Header("Authorization"), sent[0].Header("Authorization"));
      EXPECT_TRUE(kvqtest::Signed(t));
      if (t.bodyCut) {
        EXPECT_TRUE(bytes.starts_with(t.body)) << "a cut try sent other bytes";
      } else {
        EXPECT_TRUE(t.body == bytes) << "a try sent other bytes";
      }
    }
    EXPECT_FALSE(sent.back().bodyCut);
  }
}

TEST_F(RetriedUpload, EveryRoadStoresTheObjectAfterAFailedTry) {
  for (const auto& fault : Faults()) {
    // The read timeouts' roads run at once, each with its files in a folder of its own: each
    // waits out the limit before its next try.
    const bool together = fault.fault == Fault::ReadTimeout;
    std::vector<std::jthread> runs;
    for (size_t i = 0; i < Roads().size(); ++i) {
      for (const std::string version : {"v1", "v2"}) {
        const fs::path own = dir / (std::to_string(i) + version);
        fs::create_directories(own);
        const Road& road = Roads()[i];
        if (together) {
          runs.emplace_back([&road, version, &fault, own] {
            StoresTheObjectAfterAFailedTry(road, version, fault, own);
          });
        } else {
          StoresTheObjectAfterAFailedTry(road, version, fault, own);
        }
      }
    }
  }
}

// The transport sends a body again by itself only to the target of a 307 when redirects are
// followed, and the checksum covers the bytes that were stored. A kept-alive connection that turns
// out closed under the upload fails the try: the retry policy alone decides about another one.
TEST_F(RetriedUpload, TheTransportsOwnResendsAreCheckedAsStored) {
  const std::string data = Bytes(300 * 1024, 11);
  const std::string path = WriteFile(dir, "resend.bin", data);
  for (const char* version : {"v1", "v2"}) {
    SCOPED_TRACE(version);
    {
      SCOPED_TRACE("a kept-alive connection closed under the upload");
      FakeServer server;
      server.ActAsStorage();
      auto client = ClientOf(server, version);
      client->QizClient->Config->Retry = api::NewKvqRetryPolicy(0, 0, 0);  // no retry of its own
      ASSERT_TRUE(client->PutObjectFromFile("bkt", "first", path));
      server.Enqueue(FakeResponse::Dropped());
      auto put = client->PutObjectFromFile("bkt", "obj", path);
      ASSERT_FALSE(put);
      EXPECT_NE(put.error().message().find("Empty reply from server"), std::string::npos)
          << put.error().message();
      auto got = server.Requests();
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[1].connection, got[0].connection);
      EXPECT_TRUE(got[1].body == data);
    }
    {
      SCOPED_TRACE("a 307 to another storage site");
      FakeServer first, second;
      second.ActAsStorage();
      first.SetDefault(FakeResponse::Redirect(307, second.Url() + "/obj"));
      auto client = ClientOf(first, version);
      client->QizClient->Config->Retry = api::NewKvqRetryPolicy(0, 0, 0);
      ASSERT_FALSE(client->QizClient->Config->RedirectDisabled);
      auto put = client->PutObjectFromFile("bkt", "obj", path);
      ASSERT_TRUE(put) << put.error().message();
      ASSERT_EQ(first.RequestCount(), 1u);
      ASSERT_EQ(second.RequestCount(), 1u);
      EXPECT_TRUE(first.LastRequest().body == data);
      EXPECT_TRUE(second.LastRequest().body == data);
    }
  }
}

// A part whose first try is answered 503 and whose next two tries are cut once the whole part
// arrived goes out four times, each retry after its pause (300, 600, 1200 ms), and the checksum
// is checked against the try that was stored: the transport sends no part again by itself. A
// request before it leaves a kept-alive connection behind; the part is staged whole (32 KiB) or
// streamed (300 KiB).
TEST_F(RetriedUpload, ACutPartGoesOutOnlyWhenTheRetryPolicySays) {
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds pauses[] = {std::chrono::milliseconds(300),
                                              std::chrono::milliseconds(600),
                                              std::chrono::milliseconds(1200)};
  for (const auto& cut : testsupport::Cuts()) {
    for (size_t size : {size_t{32} * 1024, size_t{300} * 1024}) {
      SCOPED_TRACE(fmt::format("{}, {} bytes", cut.name, size));
      FakeServer server;
      server.ActAsStorage();
      std::mutex mu;
      std::vector<Clock::time_point> sends;
      server.SetHandler([&](const RecordedRequest& req) {
        if (req.method != "PUT") return FakeResponse::Status(200).WithHeader("Content-Length", "0");
        size_t n = 0;
        {
          std::lock_guard lock(mu);
          sends.push_back(Clock::now());
          n = sends.size();
        }
        if (n == 1) return FakeResponse::Json(503, R"({"code":"SlowDown"})");
        if (n <= 3) return FakeResponse::CutOff(cut.cut);
        return FakeResponse::Status(200).WithHeader("ETag", "\"etag-4\"");
      });
      auto client = ClientOf(server, "v1");
      ASSERT_TRUE(client);
      client->QizClient->Config->Retry = api::NewKvqRetryPolicy(3, 20000, 300);
      client->QizClient->Sleep = nullptr;  // the real pauses
      ASSERT_TRUE(client->GetObjectMeta("bkt", "probe"));
      const std::string data = Bytes(size, 15);
      auto put = client->UploadPartFromBytes("bkt", "obj", "up-1", 4, data);
      EXPECT_TRUE(put) << put.error().message();
      std::lock_guard lock(mu);
      ASSERT_EQ(sends.size(), 4u);
      for (size_t i = 1; i < sends.size(); ++i) {
        EXPECT_GE(sends[i] - sends[i - 1], pauses[i - 1] - std::chrono::milliseconds(10)) << i;
      }
      for (const auto& req : server.Requests()) {
        if (req.method == "PUT") {
          EXPECT_TRUE(req.body == data);
        }
      }
    }
  }
}

// A reader that cannot seek and fails after some bytes, as a broken pipe does.
class BrokenPipe final : public util::Reader {
 public:
  BrokenPipe(std::string data, size_t failAt) : inner_(std::move(data)), left_(failAt) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    if (left_ == 0) return util::Fail("read pipe: input/output error");
    auto n = inner_.Read(buf.subspan(0, std::min(buf.size(), left_)));
    if (n) left_ -= *n;
    return n;
  }

 private:
  util::StringReader inner_;
  size_t left_;
};

TEST_F(RetriedUpload, ABodyWhoseReaderFailsIsNotSentAgain) {
  FakeServer server;
  server.ActAsStorage();
  auto client = ClientOf(server, "v1");
  auto body = std::make_shared<qiz::Body>(std::make_shared<BrokenPipe>(Bytes(307200, 12), 100000),
                                          nullptr, 307200, "");
  auto put = client->PutObject("bkt", "obj", body);
  ASSERT_FALSE(put);
  const std::string text = put.error().message();
  EXPECT_TRUE(text.starts_with("execute http request failed! Retried 0 times, error: ")) << text;
  EXPECT_NE(text.find("read pipe: input/output error"), std::string::npos) << text;
  EXPECT_EQ(text.find("ContentLength"), std::string::npos) << text;
  EXPECT_NE(put.error().As<qiz::QizClientError>(), nullptr);
  EXPECT_LE(server.RequestCount(), 1u);  // the first try only, if it got as far as the server
}

// A retried upload of a file body sends it from the file each time, holding no copy: a child
// process uploads a large file and a tiny one, answered 503 first, and their peak sizes compare.
TEST_F(RetriedUpload, AFileBodyIsResentFromItsFile) {
  const char* child = std::getenv("VOKT_KVQ_MEMORY_CHILD");
  if (child != nullptr) {
    // In the child: upload the file named, through a client of the storage named.
    auto config = kvq::KvqClientConfiguration();
    config.AccessKeyId = kvqtest::kAk;
    config.SecretKey = kvqtest::kSk;
    config.Endpoint = std::getenv("VOKT_KVQ_MEMORY_ENDPOINT");
    config.ExclusiveHTTPClient = true;
    config.Retry = api::NewKvqRetryPolicy(3, 0, 0);
    config.Settings = *kvqtest::Settings();
    auto client = kvq::NewClientWithConfig(config);
    ASSERT_TRUE(client);
    auto body = qiz::NewBodyFromFile(child);
    ASSERT_TRUE(body);
    auto put = (*client)->PutObject("bkt", "obj", *body);
    ASSERT_TRUE(put) << put.error().message();
    return;
  }
  FakeServer server;
  server.ActAsStorage();
  server.SetHandler([](const RecordedRequest&) { return FakeResponse::Status(200); });
  constexpr size_t kLarge = 64 * kMiB;
  const std::string large = WriteFile(dir, "large.bin", Bytes(kLarge, 13));
  const std::string tiny = WriteFile(dir, "tiny.bin", Bytes(1000, 14));
  auto peakOf = [&](const std::string& file) {
    server.Enqueue(FakeResponse::Json(503, R"({"code":"SlowDown"})"));
    testsupport::RunOptions o;
    o.args = {"--gtest_filter=RetriedUpload.AFileBodyIsResentFromItsFile"};
    o.env = {{"VOKT_KVQ_MEMORY_CHILD", file}, {"VOKT_KVQ_MEMORY_ENDPOINT", server.HostPort()}};
    o.timeout = std::chrono::seconds(60);
    auto r = testsupport::RunProgram(fs::read_symlink("/proc/self/exe").string(), o,
                                     {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.peak_rss_kb;
  };
  const long small = peakOf(tiny);
  const long big = peakOf(large);
  auto puts = server.Requests();
  // Should the count differ, each request as the fake saw it says which road sent it again.
  std::string seen;
  for (const auto& p : puts) {
    seen += fmt::format("{} {} body {} connection {} port {} date {}\n", p.method, p.target,
                        p.body.size(), p.connection, p.remotePort, p.Header("Date"));
  }
  ASSERT_EQ(puts.size(), 4u) << seen;
  EXPECT_EQ(puts[3].body.size(), kLarge);
  // Any copy of the file would add its whole 64 MiB; the transport's buffers a few MiB.
  EXPECT_LT(big - small, long(kLarge / 1024 / 2)) << "peak " << big << " KiB against " << small;
}

}  // namespace kvq_retried_upload
