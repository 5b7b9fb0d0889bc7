#include "cmd/websocket/websocket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "util/io.hpp"
#include "util/text.hpp"

namespace vokt::cmd::websocket {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr size_t kReadSize = 1024;
constexpr size_t kPieceSize = 64 * 1024;  // the most of a message held at once

// ---- The address ---------------------------------------------------------------------------

struct Target {
  bool tls = false;
  std::string host;       // without brackets
  std::string port;       // always set
  std::string authority;  // the Host header: the host, and the port when it is not the default
  std::string path;       // path and query, at least "/"
};

util::Result<Target> ParseUrl(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return util::Fail("malformed ws or wss URL");
  const std::string scheme = util::ToLowerASCII(url.substr(0, sep));
  Target t;
  if (scheme == "wss") {
    t.tls = true;
  } else if (scheme != "ws") {
    return util::Fail("malformed ws or wss URL");
  }
  std::string rest = url.substr(sep + 3);
  if (auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  const auto end = rest.find_first_of("/?");
  std::string authority = rest.substr(0, end);
  t.path = end == std::string::npos ? "/" : rest.substr(end);
  if (t.path.front() == '?') t.path.insert(0, "/");
  // User information is never sent: the address carries what the server needs in its path.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return util::Fail("malformed ws or wss URL");
    t.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return util::Fail("malformed ws or wss URL");
      port = authority.substr(close + 2);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string::npos) {
    t.host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  } else {
    t.host = authority;
  }
  if (t.host.empty()) return util::Fail("malformed ws or wss URL");
  for (unsigned char ch : t.host) {
    if (ch <= ' ' || ch == 0x7f) return util::Fail("malformed ws or wss URL");
  }
  for (unsigned char ch : t.path) {
    if (ch <= ' ' || ch == 0x7f) return util::Fail("malformed ws or wss URL");
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return util::Fail("malformed ws or wss URL");
    }
    // A port is a number from 1 to 65535: the resolver would cut a larger one to 16 bits and
    // dial another port.
    int number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    if (number < 1 || number > 65535) return util::Failf("invalid port {}", port);
  }
  const std::string defaultPort = t.tls ? "443" : "80";
  t.port = port.empty() ? defaultPort : port;
  t.authority =
      authority.substr(0, port.empty() || port != defaultPort ? authority.size()
                                                              : authority.size() - port.size() - 1);
  return t;
}

// ---- The console ---------------------------------------------------------------------------

// Raw mode on a terminal: no echo, no line editing, control keys (Ctrl-C included) arrive as
// bytes. The previous mode comes back with Restore.
class RawConsole {
 public:
  static util::Result<std::unique_ptr<RawConsole>> Enter(int fd) {
    auto c = std::unique_ptr<RawConsole>(new RawConsole(fd));
    if (tcgetattr(fd, &c->saved_) != 0) return util::Fail(util::ErrnoText(errno));
    struct termios raw = c->saved_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) return util::Fail(util::ErrnoText(errno));
    c->active_ = true;
    return c;
  }
  ~RawConsole() { Restore(); }
  void Restore() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
    active_ = false;
  }

 private:
  explicit RawConsole(int fd) : fd_(fd) {}
  int fd_;
  struct termios saved_ {};
  bool active_ = false;
};

// ---- Signals -------------------------------------------------------------------------------

std::atomic<int> g_signalFd{-1};

extern "C" void OnTerminalSignal(int) {
  const int saved = errno;
  const int fd = g_signalFd.load();
  if (fd >= 0) {
    const char one = 1;
    // The pipe is non-blocking: once one signal waits unread, more change nothing.
    [[maybe_unused]] auto n = write(fd, &one, 1);
  }
  errno = saved;
}

// While alive, SIGINT and SIGTERM are recorded on a pipe instead of acting; the previous handlers
// come back when it ends.
class SignalCatcher {
 public:
  SignalCatcher() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    g_signalFd.store(fds_[1]);
    struct sigaction sa {};
    sa.sa_handler = OnTerminalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    installed_ = true;
  }
  ~SignalCatcher() {
    if (installed_) {
      sigaction(SIGINT, &oldInt_, nullptr);
      sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    g_signalFd.store(-1);
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  int fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  bool installed_ = false;
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

// ---- The done signal -----------------------------------------------------------------------

// Raised once by whichever ending comes first; its descriptor stays readable from then on, so
// every poller wakes.
class DoneSignal {
 public:
  DoneSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~DoneSignal() {
    if (fd_ >= 0) close(fd_);
  }
  DoneSignal(const DoneSignal&) = delete;
  DoneSignal& operator=(const DoneSignal&) = delete;
  void Raise() {
    if (raised_.exchange(true)) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
  }
  bool Raised() const { return raised_.load(); }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> raised_{false};
};

// Waits until one of the descriptors is readable or the time is up; the index of the readable
// one, or -1. `fds` may hold -1 entries, which never wake.
int WaitReadable(std::initializer_list<int> fds, std::optional<Clock::time_point> until) {
  pollfd p[4];
  nfds_t n = 0;
  for (int fd : fds) p[n++] = {fd, POLLIN, 0};
  for (;;) {
    int timeout = -1;
    if (until) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
      timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    const int r = poll(p, n, timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    for (nfds_t i = 0; i < n; ++i) {
      if (p[i].revents != 0) return static_cast<int>(i);
    }
  }
}

void WriteAllIgnoringErrors(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// ---- The session ---------------------------------------------------------------------------

using PlainStream = ws::stream<beast::tcp_stream>;
using TlsStream = ws::stream<beast::ssl_stream<beast::tcp_stream>>;

// One connection shared by the keep-alive, input and output tasks. Everything that touches the
// stream runs on the I/O thread; other threads hand frames over with Send, and the queue writes
// them one at a time, so frames never interleave on the wire.
template <class Stream>
class Session {
 public:
  Session(asio::io_context& ioc, Stream& stream, DoneSignal& done, const SessionOptions& o)
      : ioc_(ioc), ws_(stream), done_(done), opts_(o), keepAlive_(ioc) {}

  // On the I/O thread: the output task and the keep-alive task.
  void Start() {
    ReadNext();
    ArmKeepAlive();
  }

  void Send(std::string payload) {
    asio::post(ioc_, [this, p = std::move(payload)]() mutable {
      queue_.push_back({std::move(p), false});
      if (!writing_) WriteNext();
    });
  }
  void SendClose() {
    asio::post(ioc_, [this] {
      queue_.push_back({{}, true});
      if (!writing_) WriteNext();
    });
  }
  // Closes the network connection without a close frame and stops the tasks.
  void Shutdown() {
    asio::post(ioc_, [this] {
      keepAlive_.cancel();
      error_code ec;
      beast::get_lowest_layer(ws_).socket().close(ec);
    });
  }

 private:
  struct Frame {
    std::string payload;
    bool close;
  };

  // Messages are read in pieces and each piece goes to the output as it arrives, so a message of
  // any size passes through a buffer of fixed size.
  void ReadNext() {
    ws_.async_read_some(asio::buffer(piece_), [this](error_code ec, size_t n) {
      if (n > 0) WriteAllIgnoringErrors(opts_.output, piece_.data(), n);
      if (ec) {
        done_.Raise();
        return;
      }
      ReadNext();
    });
  }

  void ArmKeepAlive() {
    keepAlive_.expires_after(opts_.keepAlive);
    keepAlive_.async_wait([this](error_code ec) {
      if (ec || done_.Raised()) return;
      queue_.push_back({std::string(3, '\0'), false});
      if (!writing_) WriteNext();
      ArmKeepAlive();
    });
  }

  void WriteNext() {
    if (queue_.empty() || closing_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    if (queue_.front().close) {
      queue_.clear();
      closing_ = true;
      // The answer to the close frame ends the output task; a failure here changes nothing.
      ws_.async_close(ws::close_code::normal, [](error_code) {});
      return;
    }
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front().payload), [this](error_code ec, size_t) {
      if (ec) {
        queue_.clear();
        writing_ = false;
        done_.Raise();
        return;
      }
      queue_.pop_front();
      WriteNext();
    });
  }

  asio::io_context& ioc_;
  Stream& ws_;
  DoneSignal& done_;
  const SessionOptions& opts_;
  asio::steady_timer keepAlive_;
  std::vector<char> piece_ = std::vector<char>(kPieceSize);
  std::deque<Frame> queue_;
  bool writing_ = false;
  bool closing_ = false;
};

// ---- Dialling ------------------------------------------------------------------------------

template <class Stream>
void Configure(Stream& s) {
  ws::permessage_deflate pmd;
  pmd.client_enable = true;
  pmd.server_no_context_takeover = true;
  pmd.client_no_context_takeover = true;
  s.set_option(pmd);
  // No limit on the size of a message: it never sits in memory whole (0 lifts the limit).
  s.read_message_max(0);
  s.set_option(ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
  // The upgrade request carries only what the protocol needs.
  s.set_option(ws::stream_base::decorator(
      [](ws::request_type& req) { req.erase(beast::http::field::user_agent); }));
}

// Runs the I/O context until the dial's handlers are done, enforcing the limit and `ctx`. The
// error is the first failure of the dial, or the limit's.
class Dialer {
 public:
  Dialer(asio::io_context& ioc, const util::Context& ctx, std::chrono::milliseconds limit)
      : ioc_(ioc), ctx_(ctx), limit_(limit), timer_(ioc) {}

  // `abort` closes the socket so that whatever the dial waits for fails at once.
  util::Status Run(std::function<void(std::function<void(error_code)>)> start,
                   std::function<void()> abort) {
    bool finished = false;
    error_code result;
    const auto deadline = Clock::now() + limit_;
    start([&](error_code ec) {
      finished = true;
      result = ec;
      timer_.cancel();
    });
    // One timer for the limit or the context's deadline, whichever comes first, and a cancel of
    // the context (an interrupt among them) through a hook that hands the I/O thread the abort.
    auto endIfCanceled = [&] {
      if (finished || timedOut_ || canceled_ || !ctx_.Done()) return false;
      canceled_ = true;
      abort();
      return true;
    };
    const auto ctxDeadline = ctx_.Deadline();
    timer_.expires_at(ctxDeadline && *ctxDeadline < deadline ? *ctxDeadline : deadline);
    timer_.async_wait([&](error_code ec) {
      if (ec || finished || endIfCanceled()) return;
      timedOut_ = true;
      abort();
    });
    std::optional<util::Context::CancelHook> hook;
    hook.emplace(ctx_, [&] { asio::post(ioc_, [&] { (void)endIfCanceled(); }); });
    ioc_.run();
    // What the hook handed over after the dial ended runs now, while what it uses is here.
    hook.reset();
    ioc_.restart();
    ioc_.poll();
    ioc_.restart();
    if (timedOut_) {
      return util::Failf("handshake did not finish within {} ms", limit_.count());
    }
    if (canceled_) return util::Fail(ctx_.Err().empty() ? util::kContextCanceled : ctx_.Err());
    if (result) return util::Fail(result.message());
    return {};
  }

 private:
  asio::io_context& ioc_;
  const util::Context& ctx_;
  std::chrono::milliseconds limit_;
  asio::steady_timer timer_;
  bool timedOut_ = false;
  bool canceled_ = false;
};

using Done = std::function<void(error_code)>;

// Resolves the target, connects the stream's socket and then runs `handshake` (which ends by
// calling the Done it is given), all under the dialer's limit and interrupt; cancelling stops the
// resolve and closes the socket.
template <class Stream, class Handshake>
util::Status DialStream(asio::io_context& ioc, const Target& t, Stream& s, const util::Context& ctx,
                        std::chrono::milliseconds limit, Handshake handshake) {
  tcp::resolver resolver(ioc);
  Dialer d(ioc, ctx, limit);
  return d.Run(
      [&](Done done) {
        resolver.async_resolve(t.host, t.port,
                               [&, done](error_code ec, tcp::resolver::results_type results) {
                                 if (ec) return done(ec);
                                 beast::get_lowest_layer(s).async_connect(
                                     results, [&, done](error_code ec, const tcp::endpoint&) {
                                       if (ec) return done(ec);
                                       handshake(done);
                                     });
                               });
      },
      [&] {
        resolver.cancel();
        error_code ec;
        beast::get_lowest_layer(s).socket().close(ec);
      });
}

util::Status DialPlain(asio::io_context& ioc, const Target& t, PlainStream& s,
                       const util::Context& ctx, std::chrono::milliseconds limit) {
  Configure(s);
  return DialStream(ioc, t, s, ctx, limit,
                    [&](Done done) { s.async_handshake(t.authority, t.path, done); });
}

util::Status DialTls(asio::io_context& ioc, const Target& t, TlsStream& s, const util::Context& ctx,
                     std::chrono::milliseconds limit) {
  Configure(s);
  auto& tls = s.next_layer();
  // Server names go out for host names only, never for literal addresses.
  error_code addrEc;
  asio::ip::make_address(t.host, addrEc);
  if (addrEc && !SSL_set_tlsext_host_name(tls.native_handle(), t.host.c_str())) {
    return util::Fail("cannot set the TLS server name");
  }
  tls.set_verify_mode(asio::ssl::verify_peer);
  tls.set_verify_callback(asio::ssl::host_name_verification(t.host));
  return DialStream(ioc, t, s, ctx, limit, [&](Done done) {
    tls.async_handshake(asio::ssl::stream_base::client, [&, done](error_code ec) {
      if (ec) return done(ec);
      s.async_handshake(t.authority, t.path, done);
    });
  });
}

// ---- The exchange --------------------------------------------------------------------------

template <class Stream>
void RunExchange(asio::io_context& ioc, Stream& stream, const util::Context& ctx,
                 const SessionOptions& opts) {
  SignalCatcher signals;
  DoneSignal done;
  Session<Stream> session(ioc, stream, done, opts);

  auto work = asio::make_work_guard(ioc);
  asio::post(ioc, [&] { session.Start(); });
  std::thread io([&] {
    try {
      ioc.run();
    } catch (...) {
      done.Raise();
    }
  });

  // The input task. It only reads when the console has data, so it can be woken and joined when
  // the exchange ends instead of being left blocked in a read.
  std::thread input([&] {
    char buf[kReadSize];
    try {
      for (;;) {
        const int which = WaitReadable({opts.input, done.fd()}, std::nullopt);
        if (which != 0) break;
        const ssize_t n = read(opts.input, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        const std::string_view got(buf, static_cast<size_t>(n));
        if (got == "exit\r" || got == "exit\n") break;
        std::string frame(1, '\0');
        frame.append(got);
        session.Send(std::move(frame));
      }
    } catch (...) {
      // A frame that cannot be made (no memory) ends the session like the end of the input.
    }
    done.Raise();
  });

  // Wait for the first ending: the done signal, a signal, or the context (its cancel through
  // its event, its deadline as the wait's timeout).
  const util::Context::CancelEvent canceled(ctx);
  bool interrupted = false;
  for (;;) {
    const int which = WaitReadable({done.fd(), signals.fd(), canceled.fd()}, ctx.Deadline());
    if (which == 0) break;
    if (which > 0 || ctx.Done()) {
      interrupted = true;
      break;
    }
  }
  if (interrupted && !done.Raised()) {
    session.SendClose();
    WaitReadable({done.fd()}, Clock::now() + opts.closeGrace);
  }

  session.Shutdown();
  done.Raise();
  work.reset();
  io.join();
  input.join();
}

}  // namespace

util::Status connectWebSocket(const std::string& url) {
  return connectWebSocket(url, util::Context::Background());
}

util::Status connectWebSocket(const std::string& url, const util::Context& ctx,
                              const SessionOptions& options) {
  // Held to the end of the session: the terminal's own mode comes back when it goes.
  VOKT_ASSIGN_OR_RETURN(auto console, RawConsole::Enter(options.input), "无法设置终端模式");

  VOKT_ASSIGN_OR_RETURN(auto target, ParseUrl(url), "连接失败");

  try {
    asio::io_context ioc;
    if (!target.tls) {
      PlainStream stream(ioc);
      VOKT_TRY(DialPlain(ioc, target, stream, ctx, options.handshakeLimit), "连接失败");
      RunExchange(ioc, stream, ctx, options);
      return {};
    }
    asio::ssl::context tls(asio::ssl::context::tls_client);
    error_code ec;
    if (options.caFile.empty()) {
      tls.set_default_verify_paths(ec);
    } else {
      tls.load_verify_file(options.caFile, ec);
    }
    if (ec) return util::Failf("连接失败: {}", ec.message());
    TlsStream stream(ioc, tls);
    VOKT_TRY(DialTls(ioc, target, stream, ctx, options.handshakeLimit), "连接失败");
    RunExchange(ioc, stream, ctx, options);
    return {};
  } catch (const std::exception& e) {
    // Only set-up can throw (resources exhausted); the exchange itself reports through codes.
    return util::Failf("连接失败: {}", e.what());
  }
}

}  // namespace vokt::cmd::websocket
