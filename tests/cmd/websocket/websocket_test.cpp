// The web-terminal client against Python's websockets (and a hand-made server for what a library
// would hide), with a pseudo-terminal as the console.
#include "cmd/websocket/websocket.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "cmd/websocket/ws_peer.hpp"
#include "support/fake_server.hpp"
#include "support/process.hpp"
#include "support/test_certs.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::WsPeer;
using vokt::cmd::websocket::connectWebSocket;
using vokt::cmd::websocket::SessionOptions;

bool IsMsg(const WsPeer::Event& e) { return e["ev"] == "msg"; }

// A pipe standing in for standard output, drained by a thread of its own.
class OutputPipe {
 public:
  OutputPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) return;
    reader_ = std::thread([this] {
      char buf[1 << 16];
      for (;;) {
        const ssize_t n = read(fds_[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(mu_);
        data_.append(buf, static_cast<size_t>(n));
        cv_.notify_all();
      }
    });
  }
  ~OutputPipe() { Take(); }
  int fd() const { return fds_[1]; }
  // Waits until n bytes arrived, or the session ended without them.
  bool WaitSize(size_t n, std::future<util::Status>& session) {
    const auto guard = std::chrono::steady_clock::now() + 60s;
    std::unique_lock lock(mu_);
    while (data_.size() < n) {
      if (session.wait_for(0s) == std::future_status::ready ||
          std::chrono::steady_clock::now() > guard) {
        return false;
      }
      cv_.wait_for(lock, 100ms);
    }
    return true;
  }
  // Everything written, once the writing side is closed.
  std::string Take() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
    if (reader_.joinable()) reader_.join();
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
    std::lock_guard lock(mu_);
    return data_;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string data_;
};

// Compares large outputs without printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << "; first difference at byte " << i;
}

// A pseudo-terminal: the session's console is the slave side; the test types into and reads
// from the master side.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Peers started later must not hold the terminal open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    opts_.input = slave_;
    opts_.output = slave_;
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // Runs the session on its own thread.
  std::future<util::Status> Start(const std::string& url) {
    return std::async(std::launch::async,
                      [this, url] { return connectWebSocket(url, ctx_, opts_); });
  }
  static util::Status Finish(std::future<util::Status>& f) {
    // The guard only keeps a broken session from hanging the suite.
    if (f.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the session did not end";
      std::abort();
    }
    return f.get();
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads the console output until it holds `want`.
  std::string ReadUntil(const std::string& want) {
    testsupport::ReadTerminalUntil(master_, output_, want);
    return output_;
  }
  bool ConsoleRestored() const {
    struct termios now;
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
           now.c_oflag == before_.c_oflag;
  }

  int master_ = -1, slave_ = -1;
  struct termios before_ {};
  SessionOptions opts_;
  util::Context ctx_ = util::Context().WithCancel();
  std::string output_;
};

TEST_F(Terminal, PumpsBothWaysKeyByKeyAndEndsOnAPastedExitLine) {
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  auto session = Start(peer.Url("ws", "/terminal?token=abc"));

  // Both data frames reach the console unchanged, binary bytes included.
  auto out =
      ReadUntil(std::string("\x00"
                            "bin\xff",
                            5));
  EXPECT_EQ(out, std::string("hello\r\n\x00"
                             "bin\xff",
                             12));
  auto open = peer.WaitEvent("open");
  ASSERT_TRUE(open);
  EXPECT_EQ((*open)["path"], "/terminal?token=abc");
  EXPECT_EQ((*open)["negotiated"], nlohmann::json::array({"permessage-deflate"}));
  EXPECT_NE((*open)["ext"].get<std::string>().find("client_no_context_takeover"),
            std::string::npos);
  EXPECT_EQ((*open)["ua"], "");

  // The console is raw while the session runs: no echo and no local line editing.
  struct termios raw;
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);

  // "exit" and Enter typed one key at a time are five input frames, not an exit line; Ctrl-C is
  // a byte like any other.
  const std::string keys = "exit\r\x03";
  for (size_t i = 0; i < keys.size(); ++i) {
    Type(keys.substr(i, 1));
    ASSERT_TRUE(peer.WaitCount(IsMsg, i + 1));
  }
  Type("echo:back");
  ReadUntil("back");
  // Pasted in one piece it ends the session without being sent.
  Type("exit\n");
  EXPECT_TRUE(Finish(session));
  ASSERT_TRUE(peer.WaitEvent("closed"));

  std::vector<std::string> want;
  for (char k : keys) want.push_back(std::string(1, '\0') + k);
  want.push_back(std::string(1, '\0') + "echo:back");
  EXPECT_EQ(peer.Messages(), want);
  for (const auto& e : peer.Events()) {
    if (IsMsg(e)) {
      EXPECT_EQ(e["kind"], "text");
    }
  }
  // No close frame on this road: the connection is just closed.
  EXPECT_EQ((*peer.WaitEvent("closed"))["code"], 1006);
  EXPECT_TRUE(ConsoleRestored());
}

TEST_F(Terminal, MessagesOfAnySizeReachTheConsoleWhole) {
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  OutputPipe out;
  opts_.output = out.fd();
  opts_.keepAlive = std::chrono::hours(1);
  auto session = Start(peer.Url());
  std::string want(
      "hello\r\n\x00"
      "bin\xff",
      12);
  ASSERT_TRUE(out.WaitSize(want.size(), session));
  // Compressed by the peer, so one small frame inflates to more than 16 MiB.
  for (const size_t size : {(size_t{16} << 20) + 1, size_t{17} << 20}) {
    Type("big:" + std::to_string(size));
    want += testsupport::PeerPattern(size);
    ASSERT_TRUE(out.WaitSize(want.size(), session)) << size;
  }
  // The session goes on after them.
  Type("echo:after");
  want += "after";
  ASSERT_TRUE(out.WaitSize(want.size(), session));
  Type("exit\n");
  EXPECT_TRUE(Finish(session));
  EXPECT_TRUE(SameBytes(out.Take(), want));
  EXPECT_EQ((*peer.WaitEvent("open"))["negotiated"], nlohmann::json::array({"permessage-deflate"}));
  EXPECT_TRUE(ConsoleRestored());
}

TEST_F(Terminal, AFrameReachesTheConsoleWhileItArrives) {
  WsPeer peer("stream");
  ASSERT_TRUE(peer.ok());
  OutputPipe out;
  opts_.output = out.fd();
  opts_.keepAlive = std::chrono::hours(1);
  auto session = Start(peer.Url());
  // The start of a frame of more than 17 MiB is on the console while the peer still holds back
  // the rest, which it sends only after it heard from the client.
  ASSERT_TRUE(out.WaitSize(testsupport::kStreamFirst, session));
  Type("x");
  // The rest, and then the peer's close, which ends the session.
  EXPECT_TRUE(Finish(session));
  EXPECT_TRUE(SameBytes(out.Take(), testsupport::PeerPattern(testsupport::kStreamSize)));
  EXPECT_TRUE(ConsoleRestored());
}

TEST_F(Terminal, ServerCloseEndsTheSessionAtOnce) {
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  opts_.keepAlive = std::chrono::hours(1);  // the end cannot come from a keep-alive
  auto session = Start(peer.Url());
  ReadUntil("hello");
  Type("close");
  EXPECT_TRUE(Finish(session));
  // The server's close was answered with the same status.
  EXPECT_EQ((*peer.WaitEvent("closed"))["code"], 1000);
  EXPECT_TRUE(ConsoleRestored());
}

TEST_F(Terminal, KeepAlivesAndInputNeverInterleave) {
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  opts_.keepAlive = 1ms;
  auto session = Start(peer.Url());
  ReadUntil("hello");
  const auto isKeepAlive = [](const WsPeer::Event& e) {
    return e["ev"] == "msg" && e["hex"] == "000000";
  };
  // Input written while keep-alives go out as fast as they can.
  // (Built with append: GCC 12 warns about a literal plus a temporary string.)
  const auto key = [](int i) { return std::string("k").append(std::to_string(i)).append(";"); };
  // Each key is waited for as a message of input of its own: a keep-alive counts for none, so
  // the cancel below never overtakes input that is still on its way.
  const auto isInput = [&](const WsPeer::Event& e) { return e["ev"] == "msg" && !isKeepAlive(e); };
  for (int i = 0; i < 50; ++i) {
    Type(key(i));
    ASSERT_TRUE(peer.WaitCount(isInput, static_cast<size_t>(i + 1)));
  }
  ASSERT_TRUE(peer.WaitCount(isKeepAlive, 3));
  ctx_.Cancel();
  EXPECT_TRUE(Finish(session));
  EXPECT_EQ((*peer.WaitEvent("closed"))["code"], 1000);

  // Every message is whole: a keep-alive, or one read of input behind its 0x00.
  std::string typed;
  for (const auto& m : peer.Messages()) {
    if (m == std::string(3, '\0')) continue;
    ASSERT_GE(m.size(), 2u);
    ASSERT_EQ(m[0], '\0') << m;
    typed += m.substr(1);
  }
  std::string want;
  for (int i = 0; i < 50; ++i) want += key(i);
  EXPECT_EQ(typed, want);
  EXPECT_TRUE(ConsoleRestored());
}

TEST_F(Terminal, InterruptSendsOneNormalCloseAndDoesNotWaitForASilentServer) {
  WsPeer peer("mute");
  ASSERT_TRUE(peer.ok());
  opts_.keepAlive = std::chrono::hours(1);
  auto session = Start(peer.Url());
  ASSERT_TRUE(peer.WaitEvent("open"));
  Type("a");
  ASSERT_TRUE(peer.WaitFor([](const WsPeer::Event& e) { return e["ev"] == "frame"; }));
  ctx_.Cancel();
  EXPECT_TRUE(Finish(session));
  ASSERT_TRUE(peer.WaitEvent("closed"));

  std::vector<std::pair<int, std::string>> frames;
  for (const auto& e : peer.Events()) {
    if (e["ev"] == "frame")
      frames.emplace_back(e["opcode"].get<int>(), e["hex"].get<std::string>());
  }
  const std::vector<std::pair<int, std::string>> want = {{1, "0061"}, {8, "03e8"}};
  EXPECT_EQ(frames, want);
  EXPECT_TRUE(ConsoleRestored());
}

// A cancel ends the wait for the handshake of a peer that never answers, and the session's wait
// with a peer that stays silent, whichever comes: the waiting thread blocks a few times, not once
// per tick (a look every 50 ms in the handshake, every 100 ms in the session, blocks 20 times in
// the two seconds).
TEST_F(Terminal, ACancelEndsTheHandshakeAndTheSessionWithoutTicks) {
  struct Case {
    const char* peer;
    bool session;  // the peer answers the handshake, then stays silent
  };
  for (const Case c : {Case{"hang", false}, Case{"mute", true}}) {
    SCOPED_TRACE(c.peer);
    ctx_ = util::Context().WithCancel();
    WsPeer peer(c.peer);
    ASSERT_TRUE(peer.ok());
    opts_.handshakeLimit = std::chrono::hours(1);
    opts_.keepAlive = std::chrono::hours(1);
    long blocked = 0;
    auto session = std::async(std::launch::async, [&] {
      rusage before{}, after{};
      getrusage(RUSAGE_THREAD, &before);
      auto st = connectWebSocket(peer.Url(), ctx_, opts_);
      getrusage(RUSAGE_THREAD, &after);
      blocked = after.ru_nvcsw - before.ru_nvcsw;
      return st;
    });
    if (c.session) {
      ASSERT_TRUE(peer.WaitEvent("open"));
    }
    std::this_thread::sleep_for(2s);
    ctx_.Cancel();
    const util::Status st = Finish(session);
    if (c.session) {
      EXPECT_TRUE(st);
      ASSERT_TRUE(peer.WaitEvent("closed"));
    } else {
      ASSERT_FALSE(st);
      EXPECT_NE(st.error().message().find(util::kContextCanceled), std::string::npos)
          << st.error().message();
    }
    EXPECT_LE(blocked, 12);
    EXPECT_TRUE(ConsoleRestored());
  }
}

TEST_F(Terminal, EndOfInputEndsTheSession) {
  WsPeer peer("ws");
  ASSERT_TRUE(peer.ok());
  auto session = Start(peer.Url());
  ReadUntil("hello");
  // Hanging up the terminal is the end of its input.
  close(master_);
  master_ = -1;
  EXPECT_TRUE(Finish(session));
  ASSERT_TRUE(peer.WaitEvent("closed"));
  master_ = open("/dev/null", O_RDONLY);
}

TEST_F(Terminal, FailuresBeforeTheExchange) {
  WsPeer hang("hang"), decline("decline");
  ASSERT_TRUE(hang.ok());
  ASSERT_TRUE(decline.ok());
  const std::string closed = "ws://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/";
  // A port is a number from 1 to 65535: one past it is refused before anything is dialled, and
  // never cut down to the port it would wrap to.
  testsupport::WrappedPortListener wrapped;
  ASSERT_TRUE(wrapped.ok());
  struct Case {
    std::string url;
    std::string prefix;  // what the error begins with
  };
  opts_.handshakeLimit = 300ms;
  const Case cases[] = {
      {closed, "连接失败: Connection refused"},
      {decline.Url(), "连接失败: The WebSocket handshake was declined"},
      {hang.Url(), "连接失败: handshake did not finish within 300 ms"},
      {"http://127.0.0.1:1/", "连接失败: malformed ws or wss URL"},
      {"ws://[::1/", "连接失败: malformed ws or wss URL"},
      {"ws://host name/", "连接失败: malformed ws or wss URL"},
      {wrapped.WrappedUrl("/term/j1"),
       "连接失败: invalid port " + std::to_string(wrapped.port() + 65536)},
      {"ws://127.0.0.1:65536/", "连接失败: invalid port 65536"},
      {"wss://[::1]:99999/", "连接失败: invalid port 99999"},
      {"ws://127.0.0.1:0/", "连接失败: invalid port 0"},
      {"ws://127.0.0.1:00000/", "连接失败: invalid port 00000"},
      {"ws://127.0.0.1:+80/", "连接失败: malformed ws or wss URL"},
      {"ws://127.0.0.1:8o/", "连接失败: malformed ws or wss URL"},
  };
  for (const auto& c : cases) {
    auto st = connectWebSocket(c.url, ctx_, opts_);
    ASSERT_FALSE(st) << c.url;
    EXPECT_EQ(st.error().message().substr(0, c.prefix.size()), c.prefix)
        << c.url << ": " << st.error().message();
    EXPECT_TRUE(ConsoleRestored()) << c.url;
  }
  EXPECT_FALSE(wrapped.Reached());

  // Input that is not a terminal fails before anything is dialled.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  opts_.input = p[0];
  const size_t accepted = hang.Events().size();
  auto st = connectWebSocket(hang.Url(), ctx_, opts_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "无法设置终端模式: inappropriate ioctl for device");
  EXPECT_EQ(hang.Events().size(), accepted);
  close(p[0]);
  close(p[1]);
}

TEST_F(Terminal, TlsVerifiesTheCertificateAndTheHostName) {
  testsupport::TestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error;
  // 127.0.0.2 is a loopback address the certificate does not name.
  WsPeer good("ws", "127.0.0.1", pki.serverCert, pki.serverKey);
  WsPeer wrongName("ws", "127.0.0.2", pki.serverCert, pki.serverKey);
  ASSERT_TRUE(good.ok());
  ASSERT_TRUE(wrongName.ok());

  opts_.caFile = pki.otherCaCert;
  auto st = connectWebSocket(good.Url("wss"), ctx_, opts_);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("certificate verify failed"), std::string::npos)
      << st.error().message();

  opts_.caFile = pki.caCert;
  st = connectWebSocket(wrongName.Url("wss"), ctx_, opts_);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("certificate verify failed"), std::string::npos)
      << st.error().message();
  EXPECT_TRUE(ConsoleRestored());

  auto session = Start(good.Url("wss", "/over-tls"));
  ReadUntil("hello");
  Type("exit\r");
  EXPECT_TRUE(Finish(session));
  EXPECT_EQ((*good.WaitEvent("open"))["path"], "/over-tls");
}

}  // namespace
