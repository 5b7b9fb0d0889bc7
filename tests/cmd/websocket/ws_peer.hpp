// A WebSocket server for tests: Python's websockets library (or, for the cases a library would
// hide, a hand-written server on a plain socket) in a child process on 127.0.0.x port 0. It
// reports what happens as JSON lines, which the test waits on:
//   {"ev":"accept"}                                 a TCP connection arrived (every mode)
//   {"ev":"open","path":...,"ext":...,"negotiated":[...],"ua":...}
//   {"ev":"msg","kind":"text"|"binary","hex":...}   one data message received
//   {"ev":"frame","opcode":N,"hex":...}             one frame received ("mute" mode)
//   {"ev":"closed","code":N}                        the connection ended
// Modes:
//   ws       greets with the text "hello\r\n" and the binary 00 62 69 6e ff, records messages;
//            the message "\0close" makes it close with status 1000, "\0echo:X" sends X back,
//            "\0big:N" sends a binary message of N bytes of PeerPattern
//   stream   completes the upgrade by hand (no extensions) and starts one binary frame of
//            kStreamSize bytes of PeerPattern: it sends the first kStreamFirst bytes, waits for
//            a frame from the client, then sends the rest and a close frame with status 1000, and
//            ends the connection once the client answered the close
//   decline  refuses the upgrade with 403
//   hang     accepts connections and never answers
//   mute     completes the upgrade by hand (no extensions), records frames, never answers
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

inline constexpr const char* kWsPeerScript = R"PY(
import asyncio, base64, hashlib, http, json, socket, ssl, sys
import websockets

mode, host = sys.argv[1], sys.argv[2]
cert = sys.argv[3] if len(sys.argv) > 3 else ""
key = sys.argv[4] if len(sys.argv) > 4 else ""
STREAM_SIZE, STREAM_FIRST = 17 * 2**20 + 5, 2**20  # kStreamSize, kStreamFirst

def pattern(n):
    return (bytes(range(251)) * (n // 251 + 1))[:n]

def emit(**kw):
    sys.stdout.write(json.dumps(kw) + "\n")
    sys.stdout.flush()

def tls_context():
    if not cert:
        return None
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx

async def handler(ws, path=None):
    emit(ev="open", path=ws.path, ext=ws.request_headers.get("Sec-WebSocket-Extensions", ""),
         negotiated=[e.name for e in ws.extensions], ua=ws.request_headers.get("User-Agent", ""))
    try:
        await ws.send("hello\r\n")
        await ws.send(b"\x00bin\xff")
        async for m in ws:
            if isinstance(m, str):
                data, kind = m.encode("utf-8", "surrogateescape"), "text"
            else:
                data, kind = m, "binary"
            emit(ev="msg", kind=kind, hex=data.hex())
            if data == b"\x00close":
                await ws.close(1000)
            elif data.startswith(b"\x00echo:"):
                await ws.send(data[6:].decode())
            elif data.startswith(b"\x00big:"):
                await ws.send(pattern(int(data[5:])))
    except websockets.ConnectionClosed:
        pass
    emit(ev="closed", code=ws.close_code)

async def process_request(path, headers):
    emit(ev="accept")
    if mode == "decline":
        return (http.HTTPStatus.FORBIDDEN, [], b"no\n")
    return None

async def raw_client(reader, writer):
    emit(ev="accept")
    if mode == "hang":
        await reader.read()
        return
    head = await reader.readuntil(b"\r\n\r\n")
    key_line = [l for l in head.decode().split("\r\n") if l.lower().startswith("sec-websocket-key:")]
    accept = base64.b64encode(hashlib.sha1(key_line[0].split(":", 1)[1].strip().encode() +
                              b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest()).decode()
    writer.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())
    await writer.drain()
    emit(ev="open", path="", ext="", negotiated=[], ua="")

    async def frame():
        b0, b1 = await reader.readexactly(2)
        n = b1 & 0x7f
        if n == 126:
            n = int.from_bytes(await reader.readexactly(2), "big")
        elif n == 127:
            n = int.from_bytes(await reader.readexactly(8), "big")
        mask = await reader.readexactly(4) if b1 & 0x80 else b"\0\0\0\0"
        data = bytes(c ^ mask[i % 4] for i, c in enumerate(await reader.readexactly(n)))
        emit(ev="frame", opcode=b0 & 0x0f, hex=data.hex())

    try:
        if mode == "stream":
            body = pattern(STREAM_SIZE)
            writer.write(bytes([0x82, 127]) + len(body).to_bytes(8, "big") + body[:STREAM_FIRST])
            await writer.drain()
            await frame()
            writer.write(body[STREAM_FIRST:] + b"\x88\x02\x03\xe8")
            await writer.drain()
            await frame()  # the client's answer to the close
            writer.close()
            await writer.wait_closed()
            raise ConnectionError()
        while True:
            await frame()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    emit(ev="closed", code=0)

async def main():
    if mode in ("hang", "mute", "stream"):
        server = await asyncio.start_server(raw_client, host, 0)
    else:
        server = await websockets.serve(handler, host, 0, ssl=tls_context(),
                                        process_request=process_request)
    emit(ev="listening", port=server.sockets[0].getsockname()[1])
    await asyncio.Future()

asyncio.run(main())
)PY";

// The bytes the peer sends for "\0big:N" and in "stream" mode: 0, 1, ..., 250, 0, 1, ...
inline std::string PeerPattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}
inline constexpr size_t kStreamSize = (size_t{17} << 20) + 5;
inline constexpr size_t kStreamFirst = size_t{1} << 20;

class WsPeer {
 public:
  using Event = nlohmann::json;

  explicit WsPeer(const std::string& mode, const std::string& host = "127.0.0.1",
                  const std::string& cert = "", const std::string& key = "")
      : host_(host) {
    char tmpl[] = "/tmp/vokt-wspeer-XXXXXX";
    const int fd = mkstemp(tmpl);
    script_ = tmpl;
    if (fd >= 0) {
      [[maybe_unused]] auto n =
          write(fd, kWsPeerScript, std::char_traits<char>::length(kWsPeerScript));
      close(fd);
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    // Everything the child needs is made before the fork: only async-signal-safe calls after it.
    std::vector<std::string> args = {"/usr/bin/python3", script_, mode, host};
    if (!cert.empty()) {
      args.push_back(cert);
      args.push_back(key);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    reader_ = std::thread([this, fd = out[0]] { ReadLoop(fd); });
    if (auto ev = WaitFor([](const Event& e) { return e["ev"] == "listening"; })) {
      port_ = (*ev)["port"].get<int>();
    }
  }

  ~WsPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    std::error_code ec;
    std::filesystem::remove(script_, ec);
  }
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string Url(const std::string& scheme = "ws", const std::string& rest = "/") const {
    return scheme + "://" + host_ + ":" + std::to_string(port_) + rest;
  }

  // The first event (from the start) that matches; nothing after the guard time (which only
  // keeps a broken test from hanging).
  std::optional<Event> WaitFor(const std::function<bool(const Event&)>& pred,
                               std::chrono::seconds guard = std::chrono::seconds(30)) const {
    std::unique_lock lock(mu_);
    std::optional<Event> found;
    cv_.wait_for(lock, guard, [&] {
      for (const auto& e : events_) {
        if (pred(e)) {
          found = e;
          return true;
        }
      }
      return eof_;
    });
    if (!found) {
      for (const auto& e : events_) {
        if (pred(e)) found = e;
      }
    }
    return found;
  }
  std::optional<Event> WaitEvent(const std::string& ev) const {
    return WaitFor([&](const Event& e) { return e["ev"] == ev; });
  }
  // Waits until `n` events match.
  bool WaitCount(const std::function<bool(const Event&)>& pred, size_t n) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return Count(pred) >= n || eof_; }) &&
           Count(pred) >= n;
  }
  std::vector<Event> Events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // The data messages received, as bytes.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& e : Events()) {
      if (e["ev"] == "msg" || e["ev"] == "frame")
        out.push_back(FromHex(e["hex"].get<std::string>()));
    }
    return out;
  }
  static std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
  }

 private:
  size_t Count(const std::function<bool(const Event&)>& pred) const {
    size_t n = 0;
    for (const auto& e : events_) n += pred(e) ? 1 : 0;
    return n;
  }
  void ReadLoop(int fd) {
    std::string buf;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buf.append(chunk, static_cast<size_t>(n));
      for (size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
        auto line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        auto ev = Event::parse(line, nullptr, false);
        if (ev.is_discarded()) continue;
        std::lock_guard lock(mu_);
        events_.push_back(std::move(ev));
        cv_.notify_all();
      }
    }
    close(fd);
    std::lock_guard lock(mu_);
    eof_ = true;
    cv_.notify_all();
  }

  std::string host_;
  std::string script_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
  bool eof_ = false;
};

// A listener on a port of 127.0.0.1 low enough that the port plus 65536 still has five digits,
// for an address whose port a reader that cuts it to 16 bits would take for this one. It never
// accepts: a connection that reached it waits in its queue, where Reached() finds it.
class WrappedPortListener {
 public:
  WrappedPortListener() {
    // A start that differs between processes, so tests beside each other rarely meet.
    const int span = kHighest - kLowest + 1;
    const int start = static_cast<int>(getpid() % span);
    for (int k = 0; k < 200 && fd_ < 0; ++k) {
      const int port = kLowest + (start + k * 97) % span;
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port));
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd, 16) == 0) {
        fd_ = fd;
        port_ = port;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  ~WrappedPortListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  WrappedPortListener(const WrappedPortListener&) = delete;
  WrappedPortListener& operator=(const WrappedPortListener&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  // The address whose port is this one's plus 65536.
  std::string WrappedUrl(const std::string& path = "/") const {
    return "ws://127.0.0.1:" + std::to_string(port_ + 65536) + path;
  }
  // Whether a connection arrived (each one is taken, and closed).
  bool Reached() const {
    bool any = false;
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(c);
      any = true;
    }
    return any;
  }

 private:
  static constexpr int kLowest = 10000;
  static constexpr int kHighest = 99999 - 65536;
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
