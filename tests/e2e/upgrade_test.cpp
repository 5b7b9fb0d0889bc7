// version and upgrade as a user meets them: a copy of the built binary replaces itself from a
// release store fake.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/sha256.hpp"
#include "support/tinyproxy.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::Sandbox;

constexpr const char* kStore = "/cli/release";
const std::string kNewBuild = "#!/bin/sh\necho new build\n";

class Upgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStorePath(kStore);
    // A copy of the program that may replace itself.
    bin_ = sb_.root() / "bin";
    fs::create_directories(bin_);
    exe_ = bin_ / "vokt";
    fs::copy_file(VOKT_BINARY, exe_);
    original_ = Size(exe_);
    store_.SetHandler([this](const RecordedRequest& req) { return Answer(req); });
  }

  // The settings of the sandbox with the release store at the fake, under this path.
  void SetStorePath(const std::string& path) {
    std::string settings = sb_.ReadFile(sb_.settings_path());
    const auto at = settings.find("releaseStoreBase:");
    settings.erase(at, settings.find('\n', at) + 1 - at);
    sb_.SetSettings(settings + "releaseStoreBase: \"" + store_.Url() + path + "\"\n");
    storePath_ = path;
  }
  FakeResponse Answer(const RecordedRequest& req) {
    std::lock_guard lock(mu_);
    auto it = files_.find(req.rawPath);
    if (it == files_.end()) return FakeResponse::Status(404, "not here");
    return it->second;
  }
  void Serve(const std::string& rel, FakeResponse r) {
    std::lock_guard lock(mu_);
    files_[storePath_ + "/" + rel] = std::move(r);
  }
  void ServeBuild(const std::string& version, const std::string& body, const std::string& sum) {
    Serve(version + "/linux-amd64/vokt", FakeResponse::Status(200, body));
    Serve(version + "/linux-amd64/vokt.sha256", FakeResponse::Status(200, sum));
  }
  void ServeLatest(const std::string& json) {
    Serve("latest/version.json", FakeResponse::Json(200, json));
  }

  testsupport::RunResult Run(std::vector<std::string> args,
                             std::map<std::string, std::string> extraEnv = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = sb_.work();
    o.env = std::move(extraEnv);
    o.timeout = timeout;
    std::map<std::string, std::string> env = {{"HOME", sb_.home().string()},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"VOKT_SETTINGS", sb_.settings_path().string()},
                                              {"LANG", "C.UTF-8"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
    return RunProgram(exe_.string(), o, env);
  }
  static uintmax_t Size(const fs::path& p) { return fs::file_size(p); }
  // Which file is at the path and when it last changed: another file renamed into its place, or
  // the file written where it is, give another stamp.
  static std::tuple<ino_t, off_t, int64_t> Stamp(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  // The bin directory holds nothing but the program.
  void ExpectOnlyTheProgram() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(bin_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"vokt"});
  }
  bool Requested(const std::string& rel) {
    for (const auto& r : store_.Requests()) {
      if (r.rawPath == storePath_ + "/" + rel) return true;
    }
    return false;
  }

  FakeServer store_;
  Sandbox sb_;
  std::string storePath_;
  fs::path bin_, exe_;
  uintmax_t original_ = 0;
  std::mutex mu_;
  std::map<std::string, FakeResponse> files_;
};

TEST_F(Upgrade, VersionCommand) {
  for (const char* word : {"version", "v"}) {
    auto r = Run({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "VOKT CLI Version: v1.6.5\n");
    EXPECT_EQ(r.err, "");
  }
  // Neither runs the release check.
  EXPECT_EQ(store_.RequestCount(), 0u);
}

TEST_F(Upgrade, ToAGivenVersionEvenAnOlderOne) {
  ServeBuild("v1.6.4", kNewBuild, testsupport::Sha256Hex(kNewBuild) + "  vokt\n");
  auto r = Run({"upgrade", "--version", "1.6.4"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string url = store_.Url() + kStore + "/v1.6.4/linux-amd64/vokt";
  EXPECT_EQ(r.out, "准备升级到版本 v1.6.4 (当前版本: v1.6.5)\n正在下载 " + url +
                       " ...\n文件校验通过\n升级成功! v1.6.5 -> v1.6.4\n");
  std::ifstream in(exe_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kNewBuild);
  EXPECT_EQ(fs::status(exe_).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  ExpectOnlyTheProgram();
  // The new program is the one that runs now.
  auto after = Run({});
  EXPECT_EQ(after.out, "new build\n");
}

TEST_F(Upgrade, ToTheLatestVersion) {
  ServeLatest(R"({"version":"v1.7.0","releaseDate":"2026-12-01","changelog":"faster"})");
  ServeBuild("v1.7.0", kNewBuild, testsupport::Sha256Hex(kNewBuild));
  auto r = Run({"upgrade"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "正在检查最新版本...\n发现新版本: v1.7.0 (当前版本: v1.6.5)\n发布日期: 2026-12-01\n"
            "更新说明: faster\n正在下载 " +
                store_.Url() + kStore +
                "/v1.7.0/linux-amd64/vokt ...\n文件校验通过\n升级成功! v1.6.5 -> v1.7.0\n");
  EXPECT_EQ(Size(exe_), kNewBuild.size());
  ExpectOnlyTheProgram();
}

TEST_F(Upgrade, AlreadyLatest) {
  ServeLatest(R"({"version":"v1.6.5"})");
  auto r = Run({"upgrade"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "正在检查最新版本...\n当前已是最新版本 v1.6.5\n");
  EXPECT_EQ(Size(exe_), original_);
}

TEST_F(Upgrade, FailuresLeaveTheProgramAsItWas) {
  const std::string good = testsupport::Sha256Hex(kNewBuild);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> serve;
    std::string out;  // the last line printed
  };
  auto upper = good;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const Case cases[] = {
      {"bad version",
       {"upgrade", "--version", "v1.6"},
       [] {},
       "无效的版本号格式: \"v1.6\"，期望格式如 v1.5.0"},
      {"no document", {"upgrade"}, [] {}, "获取版本信息失败: HTTP 404"},
      {"document not json", {"upgrade"}, [&] { ServeLatest("<html>"); }, ""},
      {"version naming another place",
       {"upgrade"},
       [&] { ServeLatest(R"({"version":"v2./../../etc"})"); },
       "无效的版本号格式: \"v2./../../etc\"，期望格式如 v1.5.0"},
      {"no build",
       {"upgrade", "--version", "v1.7.0"},
       [] {},
       "下载失败: HTTP 404 (版本 v1.7.0 可能不存在于平台 linux-amd64)"},
      {"empty build",
       {"upgrade", "--version", "v1.7.0"},
       [&] { ServeBuild("v1.7.0", "", good); },
       "下载的文件为空"},
      {"cut-off build",
       {"upgrade", "--version", "v1.7.0"},
       [&] {
         auto r = FakeResponse::Status(200, kNewBuild + std::string(4000, 'x'));
         r.truncateBody = true;
         Serve("v1.7.0/linux-amd64/vokt", r);
         Serve("v1.7.0/linux-amd64/vokt.sha256", FakeResponse::Status(200, good));
       },
       ""},
      {"no checksum",
       {"upgrade", "--version", "v1.7.0"},
       [&] { Serve("v1.7.0/linux-amd64/vokt", FakeResponse::Status(200, kNewBuild)); },
       "获取校验和文件失败: HTTP 404，为安全起见已终止升级"},
      {"empty checksum",
       {"upgrade", "--version", "v1.7.0"},
       [&] { ServeBuild("v1.7.0", kNewBuild, " " + good); },
       "校验和文件为空，为安全起见已终止升级"},
      {"upper-case checksum",
       {"upgrade", "--version", "v1.7.0"},
       [&] { ServeBuild("v1.7.0", kNewBuild, upper); },
       "文件校验失败: 期望 " + upper + "，实际 " + good},
      {"wrong build",
       {"upgrade", "--version", "v1.7.0"},
       [&] { ServeBuild("v1.7.0", kNewBuild + "tampered", good); },
       ""},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mu_);
      files_.clear();
    }
    c.serve();
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.out;
    if (!c.out.empty()) {
      EXPECT_TRUE(r.out.ends_with(c.out + "\n")) << c.name << ": " << r.out;
    }
    EXPECT_EQ(r.out.find("升级成功"), std::string::npos) << c.name;
    EXPECT_EQ(Size(exe_), original_) << c.name;
    ExpectOnlyTheProgram();
  }
  // A malformed version is refused before anything is asked of the store.
  EXPECT_FALSE(Requested("v1.6/linux-amd64/vokt"));
}

TEST_F(Upgrade, ReleaseNoticeGoesToStandardErrorOrNowhere) {
  // An HTML error page, a newer release: neither touches what the command prints.
  Serve("latest/version.json", FakeResponse::Status(503, "<html>down</html>"));
  auto r = Run({"completion", "bash"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string script = r.out;
  ServeLatest(R"({"version":"v9.9.9"})");
  r = Run({"completion", "bash"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, script);
  EXPECT_TRUE(r.err.empty() || r.err.find("发现新版本 v9.9.9") != std::string::npos) << r.err;

  // A store that never answers does not hold the command up, nor does the abandoned check
  // disturb the end of the process.
  auto slow = FakeResponse::Json(200, R"({"version":"v9.9.9"})");
  slow.delay = std::chrono::seconds(30);
  Serve("latest/version.json", slow);
  r = Run({"completion", "bash"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, script);
  EXPECT_EQ(r.err, "");
}

TEST_F(Upgrade, StoreAddressesKeepTheBaseAsConfigured) {
  SetStorePath("/cli/a+b%41");
  ServeLatest(R"({"version":"v1.7.0"})");
  ServeBuild("v1.7.0", kNewBuild, testsupport::Sha256Hex(kNewBuild));
  auto r = Run({"upgrade"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("正在下载 " + store_.Url() + "/cli/a+b%41/v1.7.0/linux-amd64/vokt ...\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("升级成功! v1.6.5 -> v1.7.0\n")) << r.out;
  std::set<std::string> targets;
  for (const auto& req : store_.Requests()) targets.insert(req.target);
  EXPECT_TRUE(targets.contains("/cli/a+b%41/latest/version.json"));
  EXPECT_TRUE(targets.contains("/cli/a+b%41/v1.7.0/linux-amd64/vokt"));
  EXPECT_TRUE(targets.contains("/cli/a+b%41/v1.7.0/linux-amd64/vokt.sha256"));
  EXPECT_EQ(targets.size(), 3u);
  EXPECT_EQ(Size(exe_), kNewBuild.size());
}

TEST_F(Upgrade, StoreRequestsFollowTheProxyVariables) {
  testsupport::Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  const std::string p = proxy.Url();
  struct Case {
    std::map<std::string, std::string> env;
    bool viaProxy;
  };
  const Case cases[] = {
      {{{"HTTP_PROXY", p}}, true},
      {{{"http_proxy", p}}, true},
      {{{"ALL_PROXY", p}}, true},
      {{{"all_proxy", p}}, true},
      {{{"HTTPS_PROXY", p}, {"https_proxy", p}}, false},  // the store here is plain http
      {{{"HTTP_PROXY", p}, {"NO_PROXY", "127.0.0.1"}}, false},
      {{{"http_proxy", p}, {"no_proxy", "*"}}, false},
      {{{"HTTP_PROXY", p}, {"NO_PROXY", "127.0.0.1:1,localhost"}}, true},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.env) name += k + "=" + v + " ";
    // A store path of each case's own: a late request of an earlier run cannot count here.
    SetStorePath(std::string(kStore) + std::to_string(&c - cases));
    ServeLatest(R"({"version":"v1.6.5"})");
    auto r = Run({"upgrade"}, c.env);
    EXPECT_EQ(r.status, 0) << name << r.out;
    EXPECT_EQ(r.out, "正在检查最新版本...\n当前已是最新版本 v1.6.5\n") << name;
    // The command's request and, when it got that far, the background check's.
    size_t seen = 0;
    for (const auto& req : store_.Requests()) {
      if (!req.target.starts_with(storePath_ + "/")) continue;
      ++seen;
      EXPECT_EQ(req.target, storePath_ + "/latest/version.json") << name;
      EXPECT_EQ(req.Header("Via").find("tinyproxy") != std::string::npos, c.viaProxy)
          << name << req.Header("Via");
    }
    EXPECT_GE(seen, 1u) << name;
    EXPECT_EQ(proxy.Log().find(storePath_ + "/") != std::string::npos, c.viaProxy) << name;
  }
  SetStorePath(kStore);
  ServeLatest(R"({"version":"v1.6.5"})");

  // A proxy that cannot be reached fails the upgrade: the request really depends on it.
  auto down =
      Run({"upgrade"},
          {{"HTTP_PROXY", "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort())}});
  EXPECT_EQ(down.status, 2);
  EXPECT_NE(down.out.find("获取版本信息失败: "), std::string::npos) << down.out;

  // The download and its checksum take the same road.
  ServeBuild("v1.7.0", kNewBuild, testsupport::Sha256Hex(kNewBuild));
  auto r = Run({"upgrade", "--version", "v1.7.0"}, {{"http_proxy", p}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Size(exe_), kNewBuild.size());
  size_t seen = 0;
  for (const auto& req : store_.Requests()) {
    if (req.rawPath.find("/v1.7.0/linux-amd64/vokt") == std::string::npos) continue;
    ++seen;
    EXPECT_NE(req.Header("Via").find("tinyproxy"), std::string::npos) << req.rawPath;
  }
  EXPECT_EQ(seen, 2u);
  const std::string log = proxy.Log();
  EXPECT_NE(log.find(store_.HostPort() + kStore + "/v1.7.0/linux-amd64/vokt.sha256"),
            std::string::npos)
      << log;
}

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kBuildLimit = 512 * kMiB;

// How the fake store sends a build: blocks of 1 MiB, chunked unless a length is stated (the
// blocks go on past a stated length as long as the client takes them), without end unless a
// total is given, as fast as the connection takes them unless a rate is given.
struct BuildStream {
  int64_t statedLength = -1;
  uint64_t total = UINT64_MAX;
  int mibPerSecond = 0;
};

// sent counts the bytes of the body that went out; the stream ends when the client hangs up.
FakeResponse StreamedBuild(const BuildStream& how, std::shared_ptr<std::atomic<uint64_t>> sent) {
  FakeResponse r = FakeResponse::Status(200);
  const bool chunked = how.statedLength < 0;
  if (chunked) {
    r.headers.emplace_back("Transfer-Encoding", "chunked");
  } else {
    r.headers.emplace_back("Content-Length", std::to_string(how.statedLength));
  }
  r.streamBody = [how, sent, chunked](const std::function<bool(std::string_view)>& write) {
    const std::string block(kMiB, '\x7f');
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", block.size());
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t n = 1; *sent < how.total; ++n) {
      if (chunked ? !(write(head) && write(block) && write("\r\n")) : !write(block)) return;
      *sent += block.size();
      if (how.mibPerSecond > 0) {
        std::this_thread::sleep_until(start +
                                      std::chrono::milliseconds(1000 * n / how.mibPerSecond));
      }
    }
    if (chunked) write("0\r\n\r\n");
  };
  return r;
}

// The largest file without a name that a running copy of the program holds open in a
// directory, while it runs: its length and the disk it takes. One that takes far more than
// the limit ends the run at once, so a download without end cannot fill the disk.
class DiskWatch {
 public:
  DiskWatch(fs::path program, fs::path dir)
      : program_(std::move(program)), dir_(fs::canonical(dir).string() + "/") {
    thread_ = std::thread([this] { Watch(); });
  }
  ~DiskWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint64_t Length() const { return length_; }
  uint64_t Allocated() const { return allocated_; }
  bool Killed() const { return killed_; }

 private:
  void Watch() {
    while (!stop_) {
      const pid_t pid = testsupport::ChildRunning(program_);
      if (pid > 0) Sample(pid);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Sample(pid_t pid) {
    std::error_code ec;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& e : fs::directory_iterator(fds, ec)) {
      const std::string to = fs::read_symlink(e.path(), ec).string();
      if (ec || !to.starts_with(dir_) || !to.ends_with(" (deleted)")) continue;
      struct stat st;
      if (::stat(e.path().c_str(), &st) != 0) continue;
      length_ = std::max<uint64_t>(length_, uint64_t(st.st_size));
      allocated_ = std::max<uint64_t>(allocated_, uint64_t(st.st_blocks) * 512);
      if (allocated_ > kBuildLimit + 256 * kMiB && !killed_.exchange(true)) ::kill(pid, SIGKILL);
    }
  }

  fs::path program_;
  std::string dir_;
  std::atomic<bool> stop_{false}, killed_{false};
  std::atomic<uint64_t> length_{0}, allocated_{0};
  std::thread thread_;
};

// A build that runs past the limit is dropped there, whatever its framing says: the command
// ends on its own with the limit's error, the file it was written into never grows past the
// limit, and the program stays as it was.
TEST_F(Upgrade, TheBuildStopsAtItsLimit) {
  const std::string tooLarge = "下载失败: response body too large: more than 512 MiB";
  const std::string wrongSum = std::string(64, '0');
  struct Case {
    const char* name;
    BuildStream build;
    std::string last;      // how the last line printed starts
    uint64_t mostWritten;  // of the build, into its file
  };
  const Case cases[] = {
      {"chunks without end", {}, tooLarge, kBuildLimit},
      // Refused on its word, before a byte of it is taken.
      {"a length above the limit", {.statedLength = int64_t(kBuildLimit) + 1}, tooLarge, 0},
      {"a length far above the limit", {.statedLength = int64_t(1) << 40}, tooLarge, 0},
      // Exactly the limit is a build like any other (which this one's checksum fails).
      {"a length of the limit",
       {.statedLength = int64_t(kBuildLimit), .total = kBuildLimit},
       "文件校验失败: 期望 " + wrongSum + "，实际 ",
       kBuildLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = std::make_shared<std::atomic<uint64_t>>(0);
    {
      std::lock_guard lock(mu_);
      files_.clear();
    }
    Serve("v9.9.9/linux-amd64/vokt", StreamedBuild(c.build, sent));
    Serve("v9.9.9/linux-amd64/vokt.sha256", FakeResponse::Status(200, wrongSum));
    const auto before = Stamp(exe_);
    DiskWatch watch(exe_, bin_);
    auto r = Run({"upgrade", "--version", "v9.9.9"}, {}, std::chrono::seconds(60));
    watch.Stop();
    EXPECT_FALSE(watch.Killed()) << "the file of the build passed " << watch.Allocated() / kMiB
                                 << " MiB on the disk";
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    const std::string lastLine = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_TRUE(lastLine.starts_with(c.last)) << r.out;
    EXPECT_LE(watch.Length(), c.mostWritten);
    // The disk it takes: its length, give or take the file system's allocation.
    EXPECT_LE(watch.Allocated(), c.mostWritten + kMiB);
    if (c.mostWritten > 0) {
      // The store really sent that much, and the watch saw the file fill.
      EXPECT_GE(*sent, kBuildLimit);
      EXPECT_GE(watch.Length(), kBuildLimit / 2);
    } else {
      EXPECT_LT(*sent, kBuildLimit / 4);
    }
    EXPECT_EQ(Stamp(exe_), before);
    ExpectOnlyTheProgram();
  }
}

// An interrupt while the build comes in ends the command at once, as it ends any command: the
// interrupted download is its failure, not a signal, and the program stays as it was.
TEST_F(Upgrade, AnInterruptEndsTheDownload) {
  // Slow enough that the limit is still far when the interrupt comes.
  auto sent = std::make_shared<std::atomic<uint64_t>>(0);
  Serve("v9.9.9/linux-amd64/vokt", StreamedBuild({.mibPerSecond = 64}, sent));
  Serve("v9.9.9/linux-amd64/vokt.sha256", FakeResponse::Status(200, std::string(64, '0')));
  const auto original = Stamp(exe_);
  auto run = std::async(std::launch::async, [&] {
    return Run({"upgrade", "--version", "v9.9.9"});
  });
  for (int i = 0; i < 400 && !Requested("v9.9.9/linux-amd64/vokt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(Requested("v9.9.9/linux-amd64/vokt"));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const pid_t pid = testsupport::ChildRunning(exe_);
  ASSERT_GT(pid, 0) << "the download ended before the interrupt";
  EXPECT_GT(*sent, 64 * kMiB);
  ::kill(pid, SIGINT);
  const auto interrupted = std::chrono::steady_clock::now();
  const bool ended = run.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  const auto r = run.get();
  EXPECT_TRUE(ended) << "ended "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - interrupted)
                            .count()
                     << " ms after the interrupt";
  EXPECT_EQ(r.status, 2) << r.err;
  const std::string url = store_.Url() + kStore + "/v9.9.9/linux-amd64/vokt";
  EXPECT_TRUE(r.out.ends_with("写入文件失败: Get \"" + url + "\": context canceled\n")) << r.out;
  EXPECT_EQ(Stamp(exe_), original);
  ExpectOnlyTheProgram();
}

}  // namespace
