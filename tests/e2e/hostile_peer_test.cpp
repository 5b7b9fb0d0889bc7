// The built binary against peers that send more than any answer should hold: a platform whose
// answers run to gigabytes or never end, a release store whose small documents do. Answers read
// whole stop at their limit with an error that names it, and the program's peak size stays far
// below what it was sent.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/sha256.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

// What one streamed answer did: how many body bytes went out, and whether it is over (the
// client hung up, or everything was sent).
struct StreamLog {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t sent = 0;
  bool over = false;

  void Add(uint64_t n) {
    std::lock_guard lock(mu);
    sent += n;
  }
  void End() {
    {
      std::lock_guard lock(mu);
      over = true;
    }
    cv.notify_all();
  }
  // Waits until the answer is over; false when it still runs after a minute.
  bool AwaitEnd() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::minutes(1), [this] { return over; });
  }
  uint64_t Sent() {
    std::lock_guard lock(mu);
    return sent;
  }
};

// How the answer's body is framed.
enum class Framing { Stated, UntilClose, EndlessChunks };

// A body that starts with doc and goes on with blanks: to total bytes in all (Stated, UntilClose)
// or without end in chunks (EndlessChunks). The fake writes it as it goes, never holding it.
FakeResponse Flood(int status, const std::string& doc, Framing framing, uint64_t total,
                   std::shared_ptr<StreamLog> log) {
  FakeResponse r = FakeResponse::Status(status);
  r.headers.emplace_back("Content-Type", "application/json");
  r.headers.emplace_back("x-qiz-request-id", "rid-flood");
  if (framing == Framing::Stated) r.headers.emplace_back("Content-Length", std::to_string(total));
  if (framing == Framing::EndlessChunks) r.headers.emplace_back("Transfer-Encoding", "chunked");
  r.streamBody = [doc, framing, total, log](const std::function<bool(std::string_view)>& write) {
    const std::string blanks(256 * 1024, ' ');
    auto send = [&](std::string_view piece) {
      if (framing == Framing::EndlessChunks) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!write(size) || !write(piece) || !write("\r\n")) return false;
      } else if (!write(piece)) {
        return false;
      }
      log->Add(piece.size());
      return true;
    };
    bool going = send(doc);
    for (uint64_t left = total - doc.size(); going;) {
      if (framing != Framing::EndlessChunks) {
        if (left == 0) break;
        const uint64_t n = std::min<uint64_t>(left, blanks.size());
        going = send(std::string_view(blanks).substr(0, n));
        left -= n;
      } else {
        going = send(blanks);
      }
    }
    log->End();
  };
  return r;
}

const char* FramingName(Framing f) {
  switch (f) {
    case Framing::Stated: return "with its length";
    case Framing::UntilClose: return "ended by closing the connection";
    case Framing::EndlessChunks: return "in chunks without end";
  }
  return "";
}

class HostilePeer : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory (and AddressSanitizer's quarantine) make the peak "
                    "resident size say nothing about what the program holds";
#endif
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\n");
  }

  // A run of the binary. Its address space is held to 1.5 GiB, far above what it needs: should
  // it ever take in the whole flood, it fails there rather than taking the machine's memory.
  RunResult Run(std::vector<std::string> args, const fs::path& program = {}) {
    RunOptions o;
    o.args = std::move(args);
    o.program = program;
    o.timeout = std::chrono::seconds(120);
    o.limits = {{RLIMIT_AS, 3 * kGiB / 2}};
    return sb_.Run(o);
  }

  FakeServer platform_;
  Sandbox sb_;
};

constexpr const char* kJob = R"({"requestId":"r1","result":{"name":"job-7","jobId":"id7"}})";

TEST_F(HostilePeer, APlatformAnswerStopsAtItsLimit) {
  struct Case {
    std::vector<std::string> args;
    int status;
    Framing framing;
    std::string out;  // all the run prints
  };
  const std::string tooLarge = "response body too large: more than 256 MiB";
  const std::vector<Case> cases = {
      {{"job", "get", "job-7"},
       200,
       Framing::Stated,
       "failed to get job details: " + tooLarge + "\n"},
      {{"job", "get", "job-7"},
       200,
       Framing::UntilClose,
       "failed to get job details: " + tooLarge + "\n"},
      {{"job", "get", "job-7"},
       200,
       Framing::EndlessChunks,
       "failed to get job details: " + tooLarge + "\n"},
      // An error answer is decoded from its body as well: the service error names the limit.
      {{"job", "get", "job-7"},
       404,
       Framing::EndlessChunks,
       "failed to get job details: [Code: NotFound; Message: " + tooLarge +
           "; RequestId: rid-flood]\n"},
      {{"curl", "/api/v1/aijobs/job-7"},
       200,
       Framing::EndlessChunks,
       "读取响应失败: " + tooLarge + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.status) + " " + FramingName(c.framing));
    auto log = std::make_shared<StreamLog>();
    platform_.Clear();
    platform_.SetDefault(Flood(c.status, kJob, c.framing, 2 * kGiB, log));
    const RunResult r = Run(c.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out.substr(0, 300);
    EXPECT_EQ(r.out, c.out) << r.out.substr(0, 300);
    EXPECT_EQ(platform_.RequestCount(), 1u);
    EXPECT_LT(r.peak_rss_kb, long(400 * 1024))
        << "peak " << r.peak_rss_kb << " KiB after " << log->Sent() / kMiB << " MiB were sent";
    // The run hung up on the answer: the fake did not get to send it whole.
    ASSERT_TRUE(log->AwaitEnd());
    EXPECT_LT(log->Sent(), uint64_t(2) * kGiB);
  }
}

// A copy of the binary that may replace itself, with the release store at a fake.
class HostileStore : public HostilePeer {
 protected:
  void SetUp() override {
    HostilePeer::SetUp();
    if (IsSkipped()) return;
    sb_.SetReleaseStore(store_.Url() + "/cli/release");
    fs::create_directories(sb_.root() / "bin");
    exe_ = sb_.root() / "bin" / "vokt";
    fs::copy_file(VOKT_BINARY, exe_);
    store_.SetHandler([this](const RecordedRequest& req) {
      std::lock_guard lock(mu_);
      auto it = files_.find(req.rawPath);
      return it == files_.end() ? FakeResponse::Status(404, "not here") : it->second;
    });
  }
  void Serve(const std::string& rel, FakeResponse r) {
    std::lock_guard lock(mu_);
    files_["/cli/release/" + rel] = std::move(r);
  }
  std::string ExeText() const { return sb_.ReadFile(exe_); }

  FakeServer store_;
  fs::path exe_;
  std::mutex mu_;
  std::map<std::string, FakeResponse> files_;
};

TEST_F(HostileStore, AReleaseDocumentStopsAtOneMebibyte) {
  const std::string build = "#!/bin/sh\necho new build\n";
  const std::string sum = testsupport::Sha256Hex(build) + "  vokt\n";
  const std::string original = ExeText();
  struct Case {
    std::vector<std::string> args;
    const char* flooded;  // the document that runs on
    std::string doc;      // how that document starts
    std::string lastLine;
  };
  const std::string tooLarge = "response body too large: more than 1 MiB";
  const std::vector<Case> cases = {
      {{"upgrade"},
       "latest/version.json",
       R"({"version":"v1.7.0"})",
       "获取版本信息失败: " + tooLarge},
      {{"upgrade", "--version", "v1.7.0"},
       "v1.7.0/linux-amd64/vokt.sha256",
       sum,
       "获取校验和文件失败: " + tooLarge + "，为安全起见已终止升级"},
  };
  for (const auto& c : cases) {
    for (Framing framing : {Framing::Stated, Framing::UntilClose, Framing::EndlessChunks}) {
      SCOPED_TRACE(std::string(c.flooded) + " " + FramingName(framing));
      {
        std::lock_guard lock(mu_);
        files_.clear();
      }
      auto log = std::make_shared<StreamLog>();
      Serve("v1.7.0/linux-amd64/vokt", FakeResponse::Status(200, build));
      Serve("v1.7.0/linux-amd64/vokt.sha256", FakeResponse::Status(200, sum));
      Serve(c.flooded, Flood(200, c.doc, framing, kGiB, log));
      const RunResult r = Run(c.args, exe_);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_TRUE(r.out.ends_with(c.lastLine + "\n")) << r.out;
      EXPECT_EQ(ExeText(), original);
      EXPECT_LT(r.peak_rss_kb, long(64 * 1024))
          << "peak " << r.peak_rss_kb << " KiB after " << log->Sent() / kMiB << " MiB were sent";
      ASSERT_TRUE(log->AwaitEnd());
      EXPECT_LT(log->Sent(), kGiB);
    }
  }
}

// The background check reads the latest-version document beside any command. The platform
// holds its answer back until the store's flood is over, so the check has done all it will
// before the command ends: a document that runs on is dropped at the limit, silently.
TEST_F(HostileStore, TheBackgroundCheckDropsADocumentThatRunsOn) {
  for (Framing framing : {Framing::Stated, Framing::UntilClose, Framing::EndlessChunks}) {
    SCOPED_TRACE(FramingName(framing));
    auto log = std::make_shared<StreamLog>();
    Serve("latest/version.json", Flood(200, R"({"version":"v9.9.9"})", framing, kGiB, log));
    platform_.Clear();
    platform_.SetHandler([log](const RecordedRequest&) {
      log->AwaitEnd();
      return FakeResponse::Json(200, kJob);
    });
    const RunResult r = Run({"job", "get", "job-7"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(store_.RequestCount(), 1u);
    store_.Clear();
    EXPECT_LT(r.peak_rss_kb, long(64 * 1024))
        << "peak " << r.peak_rss_kb << " KiB after " << log->Sent() / kMiB << " MiB were sent";
    EXPECT_LT(log->Sent(), kGiB);
  }
}

}  // namespace
