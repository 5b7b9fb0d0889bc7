// Files vokt reads as its own configuration (the settings file, profiles, the profile list, the
// hosts file of `dns set`) are used only when they are regular files: a FIFO in their place ends
// the command with that file's read error at once, where it would otherwise wait forever for a
// writer. Documents the user names keep reading pipes and FIFOs to their end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

constexpr const char* kProfile =
    "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
    "defaultpool: vokt-pool1\ndefaultqueue: q1\n";
constexpr const char* kDnsPrompts =
    "#选择适配的系统\n1. mac\n2. linux\n3. Windows\n请选择 (1-3): "
    "请输入要添加的解析记录 (格式: IP 域名): ";

std::string LoadFailure(const std::string& path) {
  return "failed to load configuration from " + path +
         ", please use 'vokt config' to set config first: read " + path + ": not a regular file\n";
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  }

  // A run that a command waiting for a FIFO cannot turn into a hung test: it is killed after
  // a while and reported as timed out.
  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                std::string input = "") const {
    RunOptions o;
    o.args = std::move(args);
    o.env = std::move(env);
    o.stdin_text = std::move(input);
    o.timeout = std::chrono::seconds(15);
    return sb_.Run(o);
  }

  static void MakeFifo(const fs::path& p) {
    fs::create_directories(p.parent_path());
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
  }

  FakeServer server_;
  Sandbox sb_;
};

TEST_F(SpecialFiles, AFifoInPlaceOfAConfigurationFileIsRefusedAtOnce) {
  const fs::path fifo = sb_.root() / "fifo";
  const std::string f = fifo.string();
  const fs::path list = sb_.home() / ".vokt" / "config_manager.yaml";
  const fs::path homeProfile = sb_.home() / ".vokt" / "config";
  const fs::path localProfile = sb_.work() / ".vokt" / "config";
  const std::string settings = sb_.ReadFile(sb_.settings_path());
  struct Case {
    const char* name;
    fs::path fifo;       // where the FIFO is made
    bool listNamesFifo;  // the profile list makes the FIFO the current profile
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string input;
    int status;
    std::string want;  // the whole output
  };
  const Case cases[] = {
      {"the settings file",
       fifo,
       false,
       {"version"},
       {{"VOKT_SETTINGS", f}},
       "",
       2,
       "cannot read settings file " + f + ": read " + f + ": not a regular file\n"},
      {"the profile named by -C", fifo, false, {"-C", f, "job", "list"}, {}, "", 2, LoadFailure(f)},
      {"the profile list's current profile",
       fifo,
       true,
       {"job", "list"},
       {},
       "",
       2,
       LoadFailure(f)},
      {"the profile made current",
       fifo,
       false,
       {"config", "use", f},
       {},
       "",
       2,
       "invalid configuration file: read " + f +
           ": not a regular file\n\nPlease check the file "
           "format or fix it using 'vokt config set --path " +
           f + "'\n"},
      {"the working directory's profile",
       localProfile,
       false,
       {"job", "list"},
       {},
       "",
       2,
       LoadFailure("./.vokt/config")},
      {"the home directory's profile",
       homeProfile,
       false,
       {"job", "list"},
       {},
       "",
       2,
       LoadFailure(homeProfile.string())},
      // The list is only a hint for which profile to use: a command goes on without it, and
      // the list command reports it.
      {"the profile list, for a command", list, false, {"version"}, {}, "", 0, ""},
      {"the profile list, listed",
       list,
       false,
       {"config", "list"},
       {},
       "",
       2,
       "failed to get current config path: 读取配置文件失败: read " + list.string() +
           ": not a regular file\n"},
      {"the hosts file",
       fifo,
       false,
       {"dns", "set"},
       {},
       "2\n10.0.0.1 a.vokt.example\n",
       2,
       std::string(kDnsPrompts) + "读取hosts文件失败: read " + f + ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sb_.WriteFile(homeProfile, kProfile);
    fs::remove_all(sb_.work() / ".vokt");
    fs::remove(list);
    sb_.SetSettings(settings + "hostsFiles:\n  linux: \"" + f + "\"\n");
    if (c.listNamesFifo) {
      sb_.WriteFile(list, "currentConfigPath: " + f + "\nconfigList:\n    - " + f + "\n");
    }
    MakeFifo(c.fifo);
    const RunResult r = Run(c.args, c.env, c.input);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.out, c.want);
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(c.fifo)));
    fs::remove(c.fifo);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A link to a regular file is as good as the file: the settings file and a profile named
// through links are read.
TEST_F(SpecialFiles, LinksToRegularConfigurationFilesAreRead) {
  const fs::path settingsLink = sb_.root() / "settings-link.yaml";
  fs::create_symlink(sb_.settings_path(), settingsLink);
  const fs::path profileLink = sb_.work() / "profile-link";
  fs::create_symlink(sb_.home() / ".vokt" / "config", profileLink);
  const RunResult version = Run({"version"}, {{"VOKT_SETTINGS", settingsLink.string()}});
  EXPECT_EQ(version.status, 0) << version.out << version.err;
  const RunResult get = Run({"config", "get", "--path", profileLink.string()},
                            {{"VOKT_SETTINGS", settingsLink.string()}});
  EXPECT_EQ(get.status, 0) << get.out << get.err;
  EXPECT_NE(get.out.find("accesskey: AKID\n"), std::string::npos) << get.out;
}

// A job description from a process substitution or from a FIFO that a writer fills is read to
// its end, and the job is created from it.
TEST_F(SpecialFiles, JobDescriptionsFromPipesAndFifosAreRead) {
  server_.SetDefault(
      FakeResponse::Json(200, R"({"requestId":"r1","result":{"jobId":"job-1","jobName":"n"}})"));
  const std::string yaml =
      "name: from-a-pipe\njobFramework: pytorch\njobSpec:\n  command: python a.py\n"
      "  image: img\n  replicas: 1\n";

  RunOptions o;
  o.args = {"-c", "exec \"$0\" job create -f <(printf '%s' \"$1\")", VOKT_BINARY, yaml};
  o.cwd = sb_.work();
  o.timeout = std::chrono::seconds(15);
  std::map<std::string, std::string> env = {{"HOME", sb_.home().string()},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"VOKT_SETTINGS", sb_.settings_path().string()},
                                            {"LANG", "C.UTF-8"}};
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
  const RunResult piped = testsupport::RunProgram("/bin/bash", o, env);
  EXPECT_FALSE(piped.timed_out);
  EXPECT_EQ(piped.status, 0) << piped.out << piped.err;
  EXPECT_EQ(piped.out, "Successfully created job job-1\n");

  const fs::path fifo = sb_.work() / "job.fifo";
  MakeFifo(fifo);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)!::write(fd, yaml.data(), yaml.size());
    ::close(fd);
  });
  const RunResult fromFifo = Run({"job", "create", "-f", fifo.string()});
  // A writer that still waits for its reader (the run never opened the FIFO) is let go by one
  // that stays open until the writer is done, so no write meets a FIFO without a reader.
  const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (rd >= 0) ::close(rd);
  EXPECT_FALSE(fromFifo.timed_out);
  EXPECT_EQ(fromFifo.status, 0) << fromFifo.out << fromFifo.err;
  EXPECT_EQ(fromFifo.out, "Successfully created job job-1\n");

  size_t creates = 0;
  for (const auto& req : server_.Requests()) {
    if (req.method == "POST" && req.rawPath == "/api/v1/aijobs") {
      ++creates;
      EXPECT_NE(req.body.find(R"("name":"from-a-pipe")"), std::string::npos) << req.body;
    }
  }
  EXPECT_EQ(creates, 2u);
}

}  // namespace
