// The job commands that run until the user ends them, as a user meets them: the built binary on a
// pseudo-terminal; for job exec the platform fake hands out the address of a real WebSocket peer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cmd/websocket/ws_peer.hpp"
#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/test_certs.hpp"
#include "support/tinyproxy.hpp"

namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::Sandbox;
using testsupport::WsPeer;

// The binary with a pseudo-terminal as its standard streams.
class PtyRun {
 public:
  PtyRun(const Sandbox& sb, std::vector<std::string> args,
         const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = {"HOME=" + sb.home().string(), "PATH=/usr/bin:/bin",
                                    "VOKT_SETTINGS=" + sb.settings_path().string(), "LANG=C.UTF-8"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env.push_back(std::string("ASAN_OPTIONS=") + asan);
    args.insert(args.begin(), VOKT_BINARY);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = sb.work().string();
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // Reads the terminal until it shows `want` or the program ends.
  const std::string& ReadUntil(const std::string& want) {
    testsupport::ReadTerminalUntil(master_, output_, want);
    return output_;
  }
  void Signal(int sig) { kill(pid_, sig); }
  int Wait() {
    ReadUntil(std::string(1, '\0') + "never");  // drain until the program closes the terminal
    int ws = 0;
    waitpid(pid_, &ws, 0);
    status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  std::string output_;
};

class JobExec : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config",
                  "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
                  "defaultpool: pool1\ndefaultqueue: q1\n");
  }
  void HandOut(const std::string& url) {
    server_.SetDefault(FakeResponse::Json(
        200, R"({"requestId":"r1","result":{"WebTerminalUrl":")" + url + R"("}})"));
  }
  FakeServer server_;
  Sandbox sb_;
};

TEST_F(JobExec, TerminalRunsUntilTerminatedAndClosesNormally) {
  for (int sig : {SIGTERM, SIGINT}) {
    WsPeer peer("ws");
    ASSERT_TRUE(peer.ok());
    HandOut(peer.Url("ws", "/term/j1"));
    PtyRun run(sb_, {"job", "exec", "j1", "worker-0", "-it", "-c", "x", "--", "bash"});
    run.ReadUntil("hello\r\n");
    ASSERT_TRUE(peer.WaitEvent("open"));
    run.Signal(sig);
    EXPECT_EQ(run.Wait(), 0) << sig;
    auto closed = peer.WaitEvent("closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1000);
    EXPECT_EQ((*peer.WaitEvent("open"))["path"], "/term/j1");
  }
  auto req = server_.LastRequest();
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/j1/pods/worker-0/webterminal");
  EXPECT_EQ(req.QueryParams()["resourcePoolId"], "pool1");
  EXPECT_EQ(req.QueryParams()["queueID"], "q1");
}

TEST_F(JobExec, PlatformAndTerminalGoDirectWhateverTheProxyVariablesSay) {
  testsupport::Tinyproxy proxy;
  ASSERT_TRUE(proxy.ready()) << "tinyproxy did not start";
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  HandOut(peer.Url("ws", "/term/j1"));
  std::vector<std::string> env;
  for (const char* name : testsupport::ScopedProxyEnv::kNames) {
    if (std::string(name).find("NO_PROXY") == std::string::npos &&
        std::string(name).find("no_proxy") == std::string::npos) {
      env.push_back(std::string(name) + "=" + proxy.Url());
    }
  }
  PtyRun run(sb_, {"job", "exec", "j1", "worker-0"}, env);
  run.ReadUntil("hello\r\n");
  ASSERT_TRUE(peer.WaitEvent("open"));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  ASSERT_EQ(server_.RequestCount(), 1u);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.rawPath, "/api/v1/aijobs/j1/pods/worker-0/webterminal");
  EXPECT_FALSE(req.HasHeader("Via"));
  const std::string log = proxy.Log();
  EXPECT_EQ(log.find(server_.HostPort()), std::string::npos) << log;
  EXPECT_EQ(log.find(":" + std::to_string(peer.port())), std::string::npos) << log;
}

// Over TLS the terminal runs on the system's libssl, which the binary reaches through its OpenSSL
// stubs on first use, and trusts the system's store of authorities (SSL_CERT_FILE points it at
// the test's own).
TEST_F(JobExec, TerminalOverTlsTrustsTheSystemStore) {
  testsupport::TestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error;
  WsPeer peer("ws", "127.0.0.1", pki.serverCert, pki.serverKey);
  ASSERT_TRUE(peer.ok());
  HandOut(peer.Url("wss", "/term/j1"));
  PtyRun run(sb_, {"job", "exec", "j1", "worker-0"}, {"SSL_CERT_FILE=" + pki.caCert});
  run.ReadUntil("hello\r\n");
  ASSERT_TRUE(peer.WaitEvent("open")) << run.ReadUntil("");
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  auto closed = peer.WaitEvent("closed");
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)["code"], 1000);
}

TEST_F(JobExec, NoTerminalAndUnreachablePeer) {
  WsPeer peer("hang");
  ASSERT_TRUE(peer.ok());
  HandOut(peer.Url());
  // Standard input from a pipe: refused before anything is dialled.
  auto r = sb_.Run({"job", "exec", "j1", "worker-0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "无法设置终端模式: inappropriate ioctl for device\n");
  EXPECT_EQ(peer.Events().size(), 1u);  // only "listening"

  HandOut("ws://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/");
  PtyRun run(sb_, {"job", "exec", "j1", "worker-0"});
  const std::string& out = run.ReadUntil("\n");
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(out.find("连接失败: "), std::string::npos) << out;
}

// An address whose port is past 65535 is refused as a failed dial, and nothing is dialled: not
// the port it would wrap to either. The same for a job's terminal and a service's.
TEST_F(JobExec, TerminalPortPastTheLastIsRefusedBeforeDialling) {
  testsupport::WrappedPortListener wrapped;
  ASSERT_TRUE(wrapped.ok());
  const std::string url = wrapped.WrappedUrl("/term/j1");
  server_.SetHandler([url](const testsupport::RecordedRequest& req) {
    if (req.rawPath.starts_with("/api/v1/aijobs/")) {
      return FakeResponse::Json(
          200, R"({"requestId":"r1","result":{"WebTerminalUrl":")" + url + R"("}})");
    }
    return FakeResponse::Json(200, R"({"webTerminalUrl":")" + url + R"("})");
  });
  const std::vector<std::string> commands[] = {
      {"job", "exec", "j1", "worker-0"},
      {"service", "exec", "svc-1", "-i", "inst-1"},
  };
  for (const auto& args : commands) {
    PtyRun run(sb_, args);
    const std::string& out = run.ReadUntil("\n");
    EXPECT_EQ(run.Wait(), 2) << args[0];
    EXPECT_NE(out.find("连接失败: invalid port " + std::to_string(wrapped.port() + 65536) + "\r\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(wrapped.Reached()) << args[0];
  }
  EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST_F(JobExec, FollowedLogsEndSuccessfullyOnInterrupt) {
  server_.SetDefault(FakeResponse::Json(
      200, R"({"requestId":"r1","result":{"jobId":"j1","podName":"p0","logs":["first line"]}})"));
  PtyRun run(sb_, {"job", "logs", "j1", "--podname", "p0", "-f"});
  // Interrupted during the wait after the first poll, with the real interval.
  run.ReadUntil("xiayixie shijian: ");
  run.ReadUntil("\n");
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 0);
  const std::string out = run.ReadUntil("");
  EXPECT_NE(out.find("first line\r\n"), std::string::npos) << out;
  // Nothing after the window line of the last poll.
  EXPECT_TRUE(out.ends_with("\r\n")) << out;
  const std::string last = out.substr(out.rfind("\r\n", out.size() - 3) + 2);
  const std::string label = "xiayixie shijian:  ";
  ASSERT_EQ(last.rfind(label, 0), 0u) << out;
  // The whole line: the label, two blanks, the window start in Unix seconds.
  const std::string number = last.substr(label.size(), last.size() - label.size() - 2);
  EXPECT_FALSE(number.empty()) << out;
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << out;
}

}  // namespace
