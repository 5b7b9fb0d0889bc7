// `vokt job create -f` with many files, as the built binary against a platform fake that takes
// its time: the creates in flight, the descriptors and the threads stay bounded whatever the
// number of files, every file's outcome is still reported, and a create whose connections are
// cut goes out no more often than the retry rules allow, whatever fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/helpers.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::Sandbox;

using testsupport::Cut;
using Clock = std::chrono::steady_clock;

// The number of creates a batch keeps in flight, as the README states it.
constexpr int kCreatesInFlight = 32;

// The pauses the request core takes before its three retries.
const std::chrono::milliseconds kPauses[] = {300ms, 600ms, 1200ms};

// Entries of a /proc folder of a process (its open files, its threads); -1 once it is gone.
int CountEntries(const fs::path& dir) {
  std::error_code ec;
  int n = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return ec ? -1 : n;
}

// Samples the open files and threads of the vokt child of this process until stopped.
class PeakSampler {
 public:
  PeakSampler()
      : thread_([this](std::stop_token stop) {
          pid_t pid = -1;
          while (!stop.stop_requested()) {
            if (pid <= 0) pid = testsupport::ChildRunningVokt();
            if (pid > 0) {
              const fs::path proc = fs::path("/proc") / std::to_string(pid);
              const int fds = CountEntries(proc / "fd");
              const int tasks = CountEntries(proc / "task");
              if (fds > 0 && tasks > 0) {
                peakFds_ = std::max(peakFds_.load(), fds);
                peakThreads_ = std::max(peakThreads_.load(), tasks);
                ++samples_;
              }
            }
            std::this_thread::sleep_for(5ms);
          }
        }) {}
  ~PeakSampler() { Stop(); }
  void Stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }
  int PeakFds() const { return peakFds_; }
  int PeakThreads() const { return peakThreads_; }
  int Samples() const { return samples_; }

 private:
  std::atomic<int> peakFds_{0}, peakThreads_{0}, samples_{0};
  std::jthread thread_;
};

class BatchScale : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(platform_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: vokt-pool1\ndefaultqueue: q1\nvoktusername: profuser\n");
  }

  // Job files j0000.yaml ... named by their job names; returns the -f value listing them all.
  std::string WriteJobFiles(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const std::string name = fmt::format("j{:04}", i);
      sb_.WriteFile(name + ".yaml", "name: " + name + "\njobSpec:\n  image: i\n  command: c\n");
      if (i > 0) list += ",";
      list += name + ".yaml";
    }
    return list;
  }

  // Answers every create after `delay` with the job id "id-<job name>", or with `failure` for the
  // names in `failing`; counts the creates in flight at once.
  void AnswerCreates(std::chrono::milliseconds delay, std::set<std::string> failing = {},
                     FakeResponse failure = {}) {
    platform_.SetHandler([this, delay, failing, failure](const RecordedRequest& req) {
      if (req.method != "POST" || req.rawPath != "/api/v1/aijobs") {
        return FakeResponse::Json(404, R"({"code":"NotFound"})");
      }
      const int now = ++inFlight_;
      {
        std::lock_guard lock(mu_);
        peakInFlight_ = std::max(peakInFlight_, now);
        ++usernames_[req.QueryParams()["username"]];
      }
      std::this_thread::sleep_for(delay);
      --inFlight_;
      const std::string name = NameOf(req.body);
      if (failing.contains(name)) return failure;
      return FakeResponse::Json(
          200, R"({"requestId":"r","result":{"jobId":"id-)" + name + R"(","jobName":"n"}})");
    });
  }

  // The "name" of a create's JSON body.
  static std::string NameOf(const std::string& body) {
    const std::string key = R"("name":")";
    const size_t at = body.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return body.substr(start, body.find('"', start) - start);
  }

  std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testsupport::RunResult RunBatch(const std::string& files, rlim_t maxFiles) {
    testsupport::RunOptions o;
    o.args = {"job", "create", "-f", files};
    o.timeout = 120s;
    o.limits = {{RLIMIT_NOFILE, maxFiles}};
    return sb_.Run(o);
  }

  FakeServer platform_;
  Sandbox sb_;
  std::atomic<int> inFlight_{0};
  std::mutex mu_;
  int peakInFlight_ = 0;
  std::map<std::string, int> usernames_;
};

TEST_F(BatchScale, ThousandsOfFilesUnderALowFileLimitAllGetCreated) {
  constexpr int kFiles = 2000;
  const std::string files = WriteJobFiles(kFiles);
  AnswerCreates(200ms);

  PeakSampler sampler;
  auto r = RunBatch(files, 256);
  sampler.Stop();

  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << testsupport::Count(r.out, "too many open files")
                         << " files failed on the file limit; " << r.err;
  EXPECT_EQ(r.err, "");
  // One line per file, each naming the job that file asked for, in whatever order they came.
  const auto lines = Lines(r.out);
  EXPECT_EQ(lines.size(), static_cast<size_t>(kFiles));
  std::set<std::string> missing;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = fmt::format("j{:04}", i);
    missing.insert(fmt::format("Successfully created job id-{} from {}.yaml", name, name));
  }
  std::vector<std::string> unexpected;
  for (const auto& line : lines) {
    if (missing.erase(line) == 0) unexpected.push_back(line);
  }
  EXPECT_TRUE(missing.empty()) << missing.size()
                               << " files without their line, the first: " << *missing.begin();
  EXPECT_TRUE(unexpected.empty()) << unexpected.size()
                                  << " other lines, the first: " << unexpected.front();

  {
    std::lock_guard lock(mu_);
    EXPECT_LE(peakInFlight_, kCreatesInFlight);
    // The bound is used, not a single file at a time.
    EXPECT_GE(peakInFlight_, kCreatesInFlight / 2);
    // The profile's user name goes with every create.
    EXPECT_EQ(usernames_, (std::map<std::string, int>{{"profuser", kFiles}}));
  }
  // Each create in flight holds its connection and little else: standard streams, the shared
  // transfer machinery and a few files of the run itself; a thread per create in flight beside
  // the main thread and the background release check.
  ASSERT_GT(sampler.Samples(), 10);
  EXPECT_LE(sampler.PeakFds(), kCreatesInFlight + 16);
  EXPECT_LE(sampler.PeakThreads(), kCreatesInFlight + 6);
}

// Half the first tries fail with 500: each failed try closes the idle connections at once, and
// the next try opens a new one, so the platform never sees more connections than creates in
// flight, nor the process more descriptors than when all goes well.
TEST_F(BatchScale, FailedFirstTriesLeaveNoConnectionBehind) {
  constexpr int kFiles = 300;
  const std::string files = WriteJobFiles(kFiles);
  std::mutex triesMu;
  std::map<std::string, int> tries;
  platform_.SetHandler([&](const RecordedRequest& req) {
    const std::string name = NameOf(req.body);
    int n = 0;
    {
      std::lock_guard lock(triesMu);
      n = ++tries[name];
    }
    FakeResponse r = n == 1 && std::stoi(name.substr(1)) % 2 == 0
                         ? FakeResponse::Json(500, R"({"code":"InternalError"})")
                         : FakeResponse::Json(200, R"({"requestId":"r","result":{"jobId":"id-)" +
                                                       name + R"(","jobName":"n"}})");
    r.delay = 50ms;
    return r;
  });

  PeakSampler sampler;
  auto r = RunBatch(files, 256);
  sampler.Stop();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), static_cast<size_t>(kFiles));
  EXPECT_LE(platform_.PeakOpenConnections(), kCreatesInFlight);
  ASSERT_GT(sampler.Samples(), 10);
  EXPECT_LE(sampler.PeakFds(), kCreatesInFlight + 16);
}

TEST_F(BatchScale, FailuresInTheMiddleAreReportedFileByFile) {
  constexpr int kFiles = 100;
  const std::string files = WriteJobFiles(kFiles);
  // Files that cannot be read or parsed, and creates the platform refuses, spread over the batch.
  fs::remove(sb_.work() / "j0040.yaml");
  sb_.WriteFile("j0061.yaml", "name: [\n");
  const std::set<std::string> refused = {"j0003", "j0050", "j0051", "j0099"};
  AnswerCreates(50ms, refused,
                FakeResponse::Json(400, R"({"code":"InvalidJob","message":"quota exceeded"})"));

  auto r = RunBatch(files, 256);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "some jobs failed to create");
  lines.pop_back();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFiles));

  std::map<std::string, std::string> byFile;  // file -> its line
  for (const auto& line : lines) {
    const size_t from = line.rfind(" from ");
    std::string file;
    if (line.starts_with("Successfully created job ") && from != std::string::npos) {
      file = line.substr(from + 6);
    } else if (line.starts_with("Failed to create job from ")) {
      file = line.substr(26, line.find(':') - 26);
    }
    ASSERT_FALSE(file.empty()) << line;
    EXPECT_TRUE(byFile.emplace(file, line).second) << "reported twice: " << file;
  }
  ASSERT_EQ(byFile.size(), static_cast<size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = fmt::format("j{:04}", i);
    const std::string file = name + ".yaml";
    const std::string& line = byFile[file];
    if (i == 40) {
      EXPECT_EQ(line,
                "Failed to create job from j0040.yaml: failed to read job file: open "
                "j0040.yaml: no such file or directory");
    } else if (i == 61) {
      EXPECT_TRUE(line.starts_with("Failed to create job from j0061.yaml: failed to parse yaml: "))
          << line;
    } else if (refused.contains(name)) {
      EXPECT_TRUE(line.starts_with("Failed to create job from " + file + ": ")) << line;
      EXPECT_NE(line.find("quota exceeded"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, "Successfully created job id-" + name + " from " + file);
    }
  }
  std::lock_guard lock(mu_);
  EXPECT_LE(peakInFlight_, kCreatesInFlight);
}

TEST_F(BatchScale, AnInterruptLeavesTheWaitingFilesUnsent) {
  const std::string files = WriteJobFiles(200);
  // The creates in flight never get an answer in time; the files behind them wait for a slot.
  platform_.SetHandler([](const RecordedRequest&) {
    FakeResponse slow = FakeResponse::Json(200, R"({"result":{"jobId":"late"}})");
    slow.delay = 60s;
    return slow;
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = testsupport::RunAndInterrupt(sb_, {"job", "create", "-f", files}, platform_,
                                        kCreatesInFlight);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with("context canceled\n")) << r.out;
  EXPECT_EQ(testsupport::Count(r.out, "Successfully created"), 0u) << r.out;
  // Nothing was sent once the interrupt came.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(platform_.RequestCount(), static_cast<size_t>(kCreatesInFlight));
}

// A platform that answers the first try of a create with 503 and cuts the connection of every
// later try once it read the whole request, as load balancers do: each create goes out at most
// four times, the retries after their 300, 600 and 1200 ms pauses, alone and in a batch whose
// other creates leave kept-alive connections behind.
class CutRetries : public BatchScale {
 protected:
  // The creates of the files in `cut` get 503 on their first try and `how` on every later one;
  // the others are created after 100 ms.
  void Answer(std::set<std::string> cut, Cut how) {
    platform_.SetHandler([this, cut, how](const RecordedRequest& req) {
      if (req.method != "POST" || req.rawPath != "/api/v1/aijobs") {
        return FakeResponse::Json(404, R"({"code":"NotFound"})");
      }
      const std::string name = NameOf(req.body);
      size_t tries = 0;
      {
        std::lock_guard lock(mu_);
        auto& at = sends_[name];
        at.push_back(Clock::now());
        tries = at.size();
      }
      if (!cut.contains(name)) {
        FakeResponse ok = FakeResponse::Json(
            200, R"({"requestId":"r","result":{"jobId":"id-)" + name + R"(","jobName":"n"}})");
        ok.delay = 100ms;
        return ok;
      }
      if (tries == 1) return FakeResponse::Json(503, R"({"code":"ServiceUnavailable"})");
      return FakeResponse::CutOff(how);
    });
  }

  // Four sends of the file's create, each retry after its pause at least.
  void ExpectRetriedAsTheRulesSay(const std::string& name) {
    SCOPED_TRACE(name);
    std::lock_guard lock(mu_);
    const auto& at = sends_[name];
    std::string gaps;
    for (size_t i = 1; i < at.size(); ++i) {
      gaps += fmt::format(
          " {}", std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]).count());
    }
    ASSERT_EQ(at.size(), 4u) << "gaps (ms):" << gaps;
    for (size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], kPauses[i - 1] - 10ms) << "gaps (ms):" << gaps;
    }
  }

  // What the last try's cut is reported as.
  std::string Failure(Cut cut) const {
    const bool reset = cut == Cut::Reset || cut == Cut::ResetAfterWork;
    return "Retried 3 times, error: Post \"http://" + platform_.HostPort() + "/api/v1/aijobs\": " +
           (reset ? "Recv failure: Connection reset by peer" : "Empty reply from server");
  }

  std::map<std::string, std::vector<Clock::time_point>> sends_;
};

TEST_F(CutRetries, ABatchSendsEachCreateAtMostFourTimesAfterItsPauses) {
  // The creates of the other files go on meanwhile and leave kept-alive connections behind.
  constexpr int kFiles = 64;
  const std::set<std::string> cut = {"j0000", "j0001", "j0002", "j0003"};
  for (const auto& c : testsupport::Cuts()) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    sends_.clear();
    Answer(cut, c.cut);
    auto r = RunBatch(WriteJobFiles(kFiles), 256);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    for (const auto& name : cut) {
      ExpectRetriedAsTheRulesSay(name);
      EXPECT_NE(r.out.find("Failed to create job from " + name + ".yaml: "), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find(Failure(c.cut)), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("Successfully created job id-j0063 from j0063.yaml"), std::string::npos)
        << r.out;
  }
}

TEST_F(CutRetries, ASingleCreateIsSentAtMostFourTimesAfterItsPauses) {
  for (const auto& c : testsupport::Cuts()) {
    SCOPED_TRACE(c.name);
    platform_.Clear();
    sends_.clear();
    Answer({"j0000"}, c.cut);
    auto r = RunBatch(WriteJobFiles(1), 256);
    ASSERT_FALSE(r.timed_out);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "failed to create job: execute http request failed! " + Failure(c.cut) + "\n");
    ExpectRetriedAsTheRulesSay("j0000");
  }
}

}  // namespace
