// `vokt code upload` with the built binary: a platform fake that hands out encrypted temporary
// credentials and an object storage fake that receives the archive.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/code_upload_support.hpp"
#include "support/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::kTestAccessKey;
using testsupport::kTestSecretKey;
using testsupport::Sandbox;

class CodeUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
    platform_.SetDefault(FakeResponse::Json(200, e2e_code::CredentialsBody(storage_.HostPort())));
    storage_.SetDefault(FakeResponse::Status(200).WithHeader("ETag", "\"abc\""));
    storage_.ActAsStorage();
    fs::create_directories(tmp_);
  }
  testsupport::RunResult Run(std::vector<std::string> args) {
    return e2e_code::RunWithTmpDir(sb_, tmp_, std::move(args));
  }
  // The code key printed on success.
  static std::string KeyOf(const std::string& out) {
    const std::string prefix = "code upload success: ";
    if (!out.starts_with(prefix) || !out.ends_with("\n")) return "";
    return out.substr(prefix.size(), out.size() - prefix.size() - 1);
  }

  FakeServer platform_;
  FakeServer storage_;
  Sandbox sb_;
  fs::path tmp_ = sb_.root() / "tmp";
};

TEST_F(CodeUpload, PacksTheTreeAndStoresItWithTheTemporaryCredentials) {
  sb_.WriteFile("proj/train.py", "print('hi')\n");
  sb_.WriteFile("proj/.env", "A=1\n");
  sb_.WriteFile("proj/pkg/b.py", "x = 1\n");
  sb_.WriteFile("proj/pkg/a.py", std::string(50000, 'a'));
  sb_.WriteFile("proj/.git/HEAD", "ref: main\n");
  fs::create_directories(sb_.work() / "proj/data/empty");
  // Inside the folder a link is packed as the file it names.
  fs::create_symlink("train.py", sb_.work() / "proj/link.py");

  // A relative path with a trailing separator packs as the folder itself.
  auto r = Run({"code", "upload", "-f", "proj/", "-p", "vokt-abc", "-q", "q7"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string key = KeyOf(r.out);
  EXPECT_TRUE(e2e_code::IsArchiveKey(key)) << r.out;

  ASSERT_EQ(platform_.RequestCount(), 1u);
  auto cred = platform_.LastRequest();
  EXPECT_EQ(cred.method, "GET");
  EXPECT_EQ(cred.rawPath, "/api/v1/aijobs/cluster/ai/uploadCode");
  EXPECT_EQ(cred.QueryParams(), (std::map<std::string, std::string>{
                                    {"resourcePoolId", "vokt-serverless"}, {"queueID", "q7"}}));
  EXPECT_TRUE(testsupport::SignatureChecker::ForKey(kTestAccessKey, kTestSecretKey).Verify(cred));

  ASSERT_EQ(storage_.RequestCount(), 1u);
  auto listing = e2e_code::CheckStoredArchive(storage_.LastRequest(), key, sb_.root());
  std::vector<std::string> names;
  for (const auto& e : listing.entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{".env", ".git/", ".git/HEAD", "data/", "data/empty/",
                                      "link.py", "pkg/", "pkg/a.py", "pkg/b.py", "train.py"}));
  for (const auto& e : listing.entries) {
    EXPECT_EQ(e.method, e.name.ends_with("/") ? 0 : 8) << e.name;
    if (e.name == "link.py" || e.name == "train.py") {
      EXPECT_EQ(e.data, "print('hi')\n");
    }
    if (e.name == "pkg/a.py") {
      EXPECT_EQ(e.data, std::string(50000, 'a'));
    }
  }
  // The decrypted secret never shows, and no archive is left in the temporary directory.
  EXPECT_EQ(r.out.find(e2e_code::kTempSK), std::string::npos);
  EXPECT_EQ(r.err.find(e2e_code::kTempSK), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CodeUpload, AnEmptyFolderIsAnArchiveWithoutEntries) {
  fs::create_directories(sb_.work() / "empty");
  auto r = Run({"code", "upload", "--folder", "empty", "--pool", "p1"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(storage_.RequestCount(), 1u);
  EXPECT_EQ(storage_.LastRequest().body, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // Without --queue the profile's default queue is asked for.
  EXPECT_EQ(platform_.LastRequest().QueryParams()["queueID"], "q1");
  EXPECT_EQ(platform_.LastRequest().QueryParams()["resourcePoolId"], "p1");
}

TEST_F(CodeUpload, LinksAreReadThroughWhereverTheyLead) {
  sb_.WriteFile("shared/common.py", "SHARED = 1\n");
  sb_.WriteFile("proj/a.py", "a\n");
  fs::create_symlink(sb_.work() / "shared/common.py", sb_.work() / "proj/common.py");
  fs::create_symlink("../shared/common.py", sb_.work() / "proj/rel.py");
  auto r = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(storage_.RequestCount(), 1u);
  auto listing = e2e_code::CheckStoredArchive(storage_.LastRequest(), KeyOf(r.out), sb_.root());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : listing.entries) got.emplace_back(e.name, e.data);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"a.py", "a\n"}, {"common.py", "SHARED = 1\n"}, {"rel.py", "SHARED = 1\n"}}));
  EXPECT_TRUE(fs::is_empty(tmp_));

  // What cannot be read as a file ends the packing, and nothing is stored.
  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> make;
    std::string reason;  // "" : the copy step fails
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "not a regular file: "},
      {"a link to a FIFO outside",
       [&](const fs::path& at) {
         const fs::path fifo = sb_.work() / "shared/pipe";
         if (!fs::exists(fifo)) {
           ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         }
         fs::create_symlink(fifo, at);
       },
       "not a regular file: "},
      {"a link to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "not a regular file: "},
      {"a link to a directory outside",
       [&](const fs::path& at) { fs::create_directory_symlink(sb_.work() / "shared", at); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage_.Clear();
    const fs::path at = sb_.work() / "proj/z-special";
    fs::remove(at);
    c.make(at);
    r = Run({"code", "upload", "-f", "proj", "-p", "p1"});
    EXPECT_EQ(r.status, 2);
    if (c.reason.empty()) {
      EXPECT_TRUE(r.out.starts_with("failed to compress directory: 写入文件内容失败: ")) << r.out;
    } else {
      EXPECT_EQ(r.out, "failed to compress directory: 打开文件失败[" + at.string() +
                           "]: " + c.reason + at.string() + "\n");
    }
    EXPECT_EQ(storage_.RequestCount(), 0u);
    EXPECT_TRUE(fs::is_empty(tmp_));
    fs::remove(at);
  }
}

TEST_F(CodeUpload, ARedirectFromTheStorageIsAFailedUpload) {
  sb_.WriteFile("proj/a.py", "a\n");
  const std::string refusal =
      "上传失败: [Code: PermanentRedirect; Message: use the bucket endpoint; RequestId: rid-301]";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"code upload", {"code", "upload", "-f", "proj", "-p", "p1", "-q", "q1"}, refusal + "\n"},
      {"job creation with local code",
       {"job", "create", "--name", "j", "--command", "c", "--image", "i", "--local-code", "proj"},
       "failed to upload code: " + refusal + "\n"},
  };
  for (int status : {301, 307}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(status) + " " + c.name);
      platform_.Clear();
      storage_.Clear();
      storage_.Enqueue(FakeResponse::Json(status, R"({"code":"PermanentRedirect",)"
                                                  R"("message":"use the bucket endpoint"})")
                           .WithHeader("Location", "http://" + storage_.HostPort() + "/moved")
                           .WithHeader("x-qiz-request-id", "rid-301"));
      auto r = Run(c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, c.out);
      // One PUT, not followed; the platform was asked for credentials and nothing else.
      EXPECT_EQ(storage_.RequestCount(), 1u);
      for (const auto& req : platform_.Requests()) {
        EXPECT_EQ(req.rawPath, "/api/v1/aijobs/cluster/ai/uploadCode");
      }
      EXPECT_TRUE(fs::is_empty(tmp_));
    }
  }
}

TEST_F(CodeUpload, FailuresBeforeAndAfterTheCredentials) {
  sb_.WriteFile("proj/a.py", "a\n");
  const std::string abs = (sb_.work() / "missing").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;  // the credentials answer; "" keeps the good one
    std::string out;
    size_t credentialRequests;
  };
  auto sealed = [&](const std::string& ak, const std::string& bucket) {
    return R"({"result":{"ak":")" + ak + R"(","sk":")" + e2e_code::Seal("s") + R"(","endpoint":")" +
           e2e_code::Seal(storage_.HostPort()) + R"(","bucket":")" + bucket + R"("}})";
  };
  const Case cases[] = {
      {"missing folder",
       {"code", "upload", "-f", "missing", "-p", "p1"},
       "",
       "路径不存在: " + abs + "\n",
       0},
      {"empty ak",
       {"code", "upload", "-f", "proj", "-p", "p1"},
       sealed("", "x"),
       "AK解密失败: ciphertext too short\n",
       1},
      {"nonce only",
       {"code", "upload", "-f", "proj", "-p", "p1"},
       sealed("AAAAAAAAAAAAAAAA", "x"),
       "AK解密失败: cipher: message authentication failed\n",
       1},
      {"bucket under another key",
       {"code", "upload", "-f", "proj", "-p", "p1"},
       sealed(e2e_code::Seal("a"),
              util::Base64Encode(*testsupport::AesGcmSeal(std::string(16, 'k'), "b"))),
       "bucket解密失败: cipher: message authentication failed\n",
       1},
      {"platform refuses",
       {"code", "upload", "-f", "proj", "-p", "p1"},
       "!403",
       "获取临时凭证失败: upload file error: [Code: Denied; Message: no; RequestId: rq]\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    if (c.body == "!403") {
      platform_.Enqueue(
          FakeResponse::Json(403, R"({"code":"Denied","message":"no","requestId":"rq"})"));
    } else if (!c.body.empty()) {
      platform_.Enqueue(FakeResponse::Json(200, c.body));
    }
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(platform_.RequestCount(), c.credentialRequests);
  }
  EXPECT_EQ(storage_.RequestCount(), 0u);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(CodeUpload, WithoutPoolThePoolComesFromTheLoadedProfile) {
  sb_.WriteFile("proj/a.py", "a\n");
  auto profile = [](const std::string& ak, const std::string& pool) {
    return "region: cn-bjtest\ncredentials:\n    accesskey: " + ak + "\n    secretkey: SECRET-" +
           ak + "\n" + (pool.empty() ? "" : "defaultpool: " + pool + "\n") +
           "defaultqueue: queue-" + ak + "\n";
  };
  const fs::path other = sb_.work() / "other.yaml";
  const fs::path listed = sb_.root() / "listed.yaml";
  const fs::path list = sb_.home() / ".vokt" / "config_manager.yaml";
  const fs::path local = sb_.work() / ".vokt" / "config";
  const fs::path home = sb_.home() / ".vokt" / "config";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<std::string> extra;
    std::string ak, pool;  // the profile whose keys sign and whose pool and queue are asked for
  };
  const Case cases[] = {
      {"-C with a default profile present",
       [&] { sb_.WriteFile(other, profile("AKOTHER", "pool-other")); },
       {"-C", other.string()},
       "AKOTHER",
       "pool-other"},
      {"-C without a default profile",
       [&] {
         fs::remove(home);
         sb_.WriteFile(other, profile("AKOTHER", "pool-other"));
       },
       {"-C", other.string()},
       "AKOTHER",
       "pool-other"},
      {"the profile list's current profile",
       [&] {
         sb_.WriteFile(listed, profile("AKLISTED", "pool-listed"));
         sb_.WriteFile(list, "currentConfigPath: " + listed.string() + "\nconfigList:\n    - " +
                                 listed.string() + "\n");
       },
       {},
       "AKLISTED",
       "pool-listed"},
      {"the working directory's profile",
       [&] { sb_.WriteFile(local, profile("AKLOCAL", "pool-local")); },
       {},
       "AKLOCAL",
       "pool-local"},
      {"the default profile when nothing else is chosen", [] {}, {}, "AKID", "vokt-serverless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sb_.WriteFile(home, profile("AKID", "vokt-pool1"));
    fs::remove(list);
    fs::remove(local);
    c.arrange();
    platform_.Clear();
    storage_.Clear();
    std::vector<std::string> args = {"code", "upload", "-f", "proj"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = Run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(platform_.RequestCount(), 1u);
    auto cred = platform_.LastRequest();
    EXPECT_EQ(cred.QueryParams(), (std::map<std::string, std::string>{
                                      {"resourcePoolId", c.pool}, {"queueID", "queue-" + c.ak}}));
    EXPECT_TRUE(testsupport::SignatureChecker::ForKey(c.ak, "SECRET-" + c.ak).Verify(cred));
    EXPECT_EQ(storage_.RequestCount(), 1u);
  }

  // A loaded profile without a default pool is not helped out by the default profile.
  sb_.WriteFile(home, profile("AKID", "vokt-pool1"));
  sb_.WriteFile(other, profile("AKOTHER", ""));
  platform_.Clear();
  auto r = Run({"code", "upload", "-f", "proj", "-C", other.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "未指定资源池 ID，请使用 --pool/-p 参数指定，或在配置文件中设置默认值\n");
  EXPECT_EQ(platform_.RequestCount(), 0u);
}

// Holds this thread, and the programs it starts, to the first CPU it may run on, while it lives.
class OneCpu {
 public:
  OneCpu() {
    CPU_ZERO(&saved_);
    EXPECT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &one);
        break;
      }
    }
    EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  }
  ~OneCpu() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

 private:
  cpu_set_t saved_;
};

TEST_F(CodeUpload, ALargeArchiveIsSentFromItsFileAndResentByteForByte) {
  // Random bytes do not compress: the archive is about as large as the file.
  constexpr size_t kSize = 8 << 20;
  std::mt19937_64 gen(17);
  std::string data(kSize, '\0');
  for (size_t i = 0; i + 8 <= kSize; i += 8) {
    const uint64_t v = gen();
    std::memcpy(data.data() + i, &v, 8);
  }
  sb_.WriteFile("big/blob.bin", data);
  sb_.WriteFile("small/a.py", "a\n");

  // On several CPUs the packing holds parts of a large file on their way through its threads
  // (up to a bound of its own); on one it holds no more than the part it writes out, so both runs
  // are held to one CPU and what differs is the upload's own memory.
  const OneCpu pinned;
  // What an upload costs without the archive's size: the same command on a tiny tree, the most
  // of three runs (its peak alone varies by up to 2.4 MiB from run to run with how the heap
  // lays out its buffers).
  testsupport::RunResult small;
  for (int i = 0; i < 3; ++i) {
    auto once = Run({"code", "upload", "-f", "small", "-p", "p1"});
    ASSERT_EQ(once.status, 0) << once.out;
    if (once.peak_rss_kb > small.peak_rss_kb) small = once;
  }

  storage_.Clear();
  storage_.Enqueue(FakeResponse::Json(403, R"({"code":"Denied","message":"not yet"})"));
  storage_.Enqueue(FakeResponse::Json(500, R"({"code":"InternalError","message":"later"})"));
  auto r = Run({"code", "upload", "-f", "big", "-p", "p1"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string key = KeyOf(r.out);
  auto puts = storage_.Requests();
  ASSERT_EQ(puts.size(), 3u);
  for (const auto& put : puts) {
    EXPECT_EQ(put.Header("Expect"), "100-continue");
    EXPECT_EQ(put.Header("Content-Length"), std::to_string(puts[0].body.size()));
    EXPECT_EQ(put.Header("x-qiz-request-id"), puts[0].Header("x-qiz-request-id"));
    EXPECT_TRUE(put.body == puts[0].body) << "a resent archive differs from the first";
  }
  EXPECT_GT(puts[0].body.size(), kSize);
  auto listing = e2e_code::CheckStoredArchive(puts.back(), key, sb_.root());
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_TRUE(listing.entries[0].data == data);
  // The archive goes out from its file: neither read back into memory nor copied for the
  // resends, so the upload needs no more memory than that of a tiny tree. Any copy of the
  // archive would add its whole 8 MiB; the writer's and the sender's buffers add 2-3 MiB, more
  // where the heap hands out huge pages, and either run's peak varies by up to 2.4 MiB, hence
  // three quarters of the archive as the bound.
  EXPECT_LT(r.peak_rss_kb - small.peak_rss_kb, long(kSize / 1024 * 3 / 4))
      << "peak " << r.peak_rss_kb << " KiB against " << small.peak_rss_kb << " KiB";
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// An interrupt ends a long packing at once, as the command's failure: nothing is asked of the
// platform, and the temporary archive goes.
TEST_F(CodeUpload, AnInterruptEndsALongPacking) {
  // Holes: nothing on the disk, and more zeros to read than packing gets through in an hour.
  sb_.WriteFile("huge/zeros", "");
  ASSERT_EQ(::truncate((sb_.work() / "huge" / "zeros").c_str(), off_t{1} << 42), 0);
  auto run = std::async(std::launch::async, [&] {
    return Run({"code", "upload", "-f", "huge", "-p", "p1"});
  });
  // The temporary archive is made just before the packing starts.
  pid_t pid = -1;
  for (int i = 0; i < 800 && (pid < 0 || fs::is_empty(tmp_)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (pid < 0) pid = testsupport::ChildRunningVokt();
  }
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(fs::is_empty(tmp_));
  ::kill(pid, SIGINT);
  const auto r = run.get();
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "failed to compress directory: context canceled\n");
  EXPECT_EQ(platform_.RequestCount(), 0u);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// A storage that fails the first try as real ones do, then stores the archive: the command
// succeeds, and every try carried the same archive, length and signature.
TEST_F(CodeUpload, AnArchiveIsStoredAfterAFailedTry) {
  sb_.WriteFile("proj/train.py", "print('hi')\n");
  sb_.WriteFile("proj/data.bin", std::string(300000, 'd'));
  platform_.SetHandler([this](const testsupport::RecordedRequest& req) {
    if (req.rawPath == "/api/v1/aijobs/cluster/ai/uploadCode") {
      return FakeResponse::Json(200, e2e_code::CredentialsBody(storage_.HostPort()));
    }
    return FakeResponse::Json(200, R"({"requestId":"r1","result":{"jobId":"job-1"}})");
  });
  struct Fault {
    const char* name;
    FakeResponse answer;
  };
  const Fault faults[] = {
      {"403", FakeResponse::Json(403, R"({"code":"AccessDenied"})")},
      {"500", FakeResponse::Json(500, R"({"code":"InternalError"})")},
      {"502", FakeResponse::Json(502, R"({"code":"BadGateway"})")},
      {"503", FakeResponse::Json(503, R"({"code":"SlowDown"})")},
      {"a drop before the answer", FakeResponse::Dropped()},
      {"a drop part-way through the body", FakeResponse::DroppedWithinBody(1000)},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"code", "upload", "-f", "proj", "-p", "p1", "-q", "q1"},
      {"job", "create", "--name", "j", "--image", "i", "--command", "c", "--local-code", "proj"},
  };
  for (const auto& command : commands) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(command[0] + ", " + fault.name);
      storage_.Clear();
      storage_.Enqueue(fault.answer);
      auto r = Run(command);
      ASSERT_EQ(r.status, 0) << r.out;
      auto puts = storage_.Requests();
      ASSERT_EQ(puts.size(), 2u);
      const auto& stored = puts.back();
      EXPECT_FALSE(stored.bodyCut);
      for (const auto& put : puts) {
        EXPECT_EQ(put.Header("Content-Length"), std::to_string(stored.body.size()));
        EXPECT_EQ(put.Header("Authorization"), stored.Header("Authorization"));
        EXPECT_TRUE(put.bodyCut ? stored.body.starts_with(put.body) : put.body == stored.body);
      }
      const std::string key = stored.rawPath.substr(std::string("/code-bucket/").size());
      auto listing = e2e_code::CheckStoredArchive(stored, key, sb_.root());
      EXPECT_EQ(listing.entries.size(), 2u);
      EXPECT_TRUE(fs::is_empty(tmp_));
    }
  }
}

TEST_F(CodeUpload, WithoutTheSharedKeyNothingIsDecrypted) {
  sb_.WriteFile("proj/a.py", "a\n");
  std::string settings = sb_.ReadFile(sb_.settings_path());
  settings.erase(settings.find("codeUploadKey"));
  sb_.SetSettings(settings);
  auto r = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "codeUploadKey is not set in the deployment settings (VOKT_SETTINGS)\n");
  EXPECT_EQ(storage_.RequestCount(), 0u);
}

TEST_F(CodeUpload, TwoUploadsDrawTheirOwnIds) {
  sb_.WriteFile("proj/a.py", "a\n");
  auto a = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  auto b = Run({"code", "upload", "-f", "proj", "-p", "p1"});
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_NE(KeyOf(a.out), KeyOf(b.out));
}

}  // namespace
