/*
 * Runs a small HTTP/1.1 server, plain or over TLS, inside the test process, records what clients
 * send and answers as the test has scripted. Init binds the port and starts AcceptLoop, which
 * gives each connection its own worker running Serve: read a request, record it, choose an answer,
 * write it or break the connection as told. Scripts, records and counters are shared between the
 * test and the workers under mu_, and cv_ signals new requests and the stop. Stop has to end the
 * acceptor before the workers, so that no connection is added behind its back. Further helpers
 * find ports and wait for one to accept.
 */
#include "support/fake_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

namespace testsupport {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first, because std::equal reads as many characters from b as a has. Only
// ASCII letters are folded, whatever the locale.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A status without an entry gets the plain word "Status"; a test that needs other wording sets the
// answer's reason, which takes precedence in Serve.
const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// CRC-64 with the ECMA-182 polynomial, bit-reflected, all ones at the start and at the end.
uint64_t Crc64(std::string_view data) {
  // Built on the first call and kept. Initialising a local static is thread-safe, which matters
  // because several workers may compute a checksum at once.
  static const auto table = [] {
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
      uint64_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xC96C5795D7870F42ULL : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint64_t crc = ~uint64_t{0};
  // The low byte selects the table entry and the rest moves down, as the reflected form requires.
  // For empty data the loop does not run and the two inversions cancel out, so the result is 0.
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace

// The checksum travels in a header as decimal text, not in hexadecimal.
std::string StorageCrc64(std::string_view data) { return std::to_string(Crc64(data)); }

// ---------------------------------------------------------------------------------------------
// RecordedRequest

std::string RecordedRequest::Header(std::string_view name) const {
  // The first header of that name wins. An absent header and one with an empty value both give an
  // empty string; HeaderCount tells them apart.
  for (const auto& [n, v] : headers) {
    if (EqualFold(n, name)) return v;
  }
  return {};
}

std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (EqualFold(n, name)) out.push_back(v);
  }
  return out;
}

size_t RecordedRequest::HeaderCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(
      headers.begin(), headers.end(), [&](const auto& h) { return EqualFold(h.first, name); }));
}

// Names are given in the order and spelling in which they arrived, repeats included.
std::vector<std::string> RecordedRequest::HeaderNames() const {
  std::vector<std::string> out;
  for (const auto& h : headers) out.push_back(h.first);
  return out;
}

// Pairs are split before they are decoded, so an escaped & or = stays part of its value. For
// example "a=1&&b&a=2" gives a as "1" and b as "": the empty pair is skipped, a name without = has
// an empty value, and the first a is kept.
std::map<std::string, std::string> RecordedRequest::QueryParams() const {
  std::map<std::string, std::string> out;
  std::string_view q = rawQuery;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string name = PercentDecode(std::string(pair.substr(0, eq)), true);
    std::string value =
        eq == std::string_view::npos ? "" : PercentDecode(std::string(pair.substr(eq + 1)), true);
    // emplace does nothing when the name is already there; a test about repeated parameters has to
    // look at rawQuery.
    out.emplace(std::move(name), std::move(value));
  }
  return out;
}

std::string RecordedRequest::DecodedPath() const { return PercentDecode(rawPath, false); }

// ---------------------------------------------------------------------------------------------
// FakeResponse

FakeResponse FakeResponse::Status(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeResponse FakeResponse::Json(int status, std::string body) {
  FakeResponse r = Status(status, std::move(body));
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

FakeResponse FakeResponse::Redirect(int status, std::string location) {
  FakeResponse r = Status(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// Only sets a flag. Serve still reads and records the request, then shuts the connection without
// writing a byte.
FakeResponse FakeResponse::Dropped() {
  FakeResponse r;
  r.drop = true;
  return r;
}

FakeResponse FakeResponse::Reset() {
  FakeResponse r;
  r.reset = true;
  return r;
}

// The server ends its sending side but goes on reading, so the client sees the end of the stream
// while its own direction is still open.
FakeResponse FakeResponse::HalfClosed() {
  FakeResponse r;
  r.halfClose = true;
  return r;
}

FakeResponse FakeResponse::CutOff(Cut cut) {
  switch (cut) {
    case Cut::Reset: return Reset();
    case Cut::Close: return Dropped();
    case Cut::HalfClose: return HalfClosed();
    case Cut::ResetAfterWork: {
      FakeResponse r = Reset();
      // Serve waits out the delay before it looks at the reset flag, so the client has been
      // waiting for 100 ms when the connection breaks.
      r.delay = std::chrono::milliseconds(100);
      return r;
    }
  }
  // Reached only for a value outside the enumeration; the function has to return something.
  return Dropped();
}

const std::vector<NamedCut>& Cuts() {
  static const std::vector<NamedCut> cuts = {
      {"a reset", Cut::Reset},
      {"a close without an answer", Cut::Close},
      {"a half-close", Cut::HalfClose},
      {"a reset after 100 ms of work", Cut::ResetAfterWork},
  };
  return cuts;
}

// Works only from the front of the queue, where TakeBodyDrop looks before the body is read. The
// count must be above zero, since 0 means an ordinary answer.
FakeResponse FakeResponse::DroppedWithinBody(size_t bytes) {
  FakeResponse r;
  r.dropWithinBody = bytes;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Connections

struct FakeServer::Conn {
  // Owned by this object. It is -1 once Reset has closed it, which keeps the destructor from
  // closing the number a second time.
  int fd = -1;
  SSL* ssl = nullptr;
  std::string in;  // received, not yet parsed
  // Guards closed and the closing of fd, since Stop calls Shutdown from another thread while the
  // worker may be blocked in a read.
  std::mutex mu;
  bool closed = false;

  // Runs when both the worker and the server's list have let go of the connection. Until then the
  // descriptor's number cannot be given to another socket, unless Reset has closed it.
  ~Conn() {
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  // Appends what arrives to `in`; false at the end of the stream or on an error.
  bool Fill() {
    char buf[16384];
    ssize_t n;
    if (ssl != nullptr) {
      n = SSL_read(ssl, buf, sizeof buf);
    } else {
      n = ::recv(fd, buf, sizeof buf, 0);
    }
    if (n <= 0) return false;
    in.append(buf, static_cast<size_t>(n));
    return true;
  }
  // A send may take only part of the data, so the loop goes on with the remainder; false means
  // that the peer is gone or the write failed.
  bool Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t n;
      if (ssl != nullptr) {
        n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
      } else {
        n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Reads until `in` holds n bytes.
  bool Need(size_t n) {
    // More than n bytes may arrive. The surplus stays in the buffer and belongs to whatever is
    // read next, so callers erase just what they used.
    while (in.size() < n) {
      if (!Fill()) return false;
    }
    return true;
  }
  // Reads up to and including the next CRLF; the line is returned without it.
  bool Line(std::string& line) {
    for (;;) {
      auto pos = in.find("\r\n");
      if (pos != std::string::npos) {
        line = in.substr(0, pos);
        in.erase(0, pos + 2);
        return true;
      }
      // Gives up when more than 1 MiB is buffered without a line end, so that a peer that never
      // ends its line cannot fill the memory.
      if (in.size() > (1 << 20) || !Fill()) return false;
    }
  }
  // Shuts the socket down but leaves closing to the destructor: this wakes a worker blocked in a
  // read without freeing the descriptor under it. A second call does nothing more.
  void Shutdown() {
    std::lock_guard lock(mu);
    if (!closed && fd >= 0) ::shutdown(fd, SHUT_RDWR);
    closed = true;
  }
  // Closes at once with a reset instead of an orderly end.
  void Reset() {
    std::lock_guard lock(mu);
    if (closed || fd < 0) return;
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
    fd = -1;
    closed = true;
  }
};

FakeServer::FakeServer() { Init(std::nullopt); }
FakeServer::FakeServer(TlsFiles tls) { Init(std::move(tls)); }
FakeServer::FakeServer(std::string address, int port) : address_(std::move(address)) {
  Init(std::nullopt, port);
}
// The threads use this object, and destroying a std::thread that is still joinable ends the
// process, so they are joined first.
FakeServer::~FakeServer() { Stop(); }

void FakeServer::Init(std::optional<TlsFiles> tls, int port) {
  // A peer that hangs up while we write must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // A failed load fails the test and leaves tls_ unset; the context is freed here because Stop
    // frees only the one kept in sslCtx_.
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, tls->certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      ADD_FAILURE() << "fake server: cannot load TLS files " << tls->certFile << ", "
                    << tls->keyFile;
      if (ctx != nullptr) SSL_CTX_free(ctx);
    } else {
      sslCtx_ = ctx;
      tls_ = true;
    }
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose, and the chosen port is read back below with getsockname.
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 128) != 0) {
    ADD_FAILURE() << "fake server: cannot listen: " << std::strerror(errno);
    // No acceptor has been started at this point; Stop allows for that by checking joinable.
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, because the thread uses listenFd_ as soon as it runs.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

std::string FakeServer::HostPort() const { return address_ + ":" + std::to_string(port_); }
std::string FakeServer::Url() const { return (tls_ ? "https://" : "http://") + HostPort(); }

void FakeServer::AcceptLoop() {
  for (;;) {
    pollfd p{listenFd_, POLLIN, 0};
    // The wait ends after 100 ms at the latest, so stopping_ is looked at regularly even when no
    // client connects.
    int rc = ::poll(&p, 1, 100);
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
    }
    if (rc <= 0) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto conn = std::make_shared<Conn>();
    conn->fd = fd;
    std::lock_guard lock(mu_);
    // Looked at again because Stop may have begun during accept. Returning here drops the only
    // reference to the connection, which closes it. Past this check the worker is added under the
    // same lock, so Stop is sure to find it.
    if (stopping_) return;
    // Counted up before it is used; every request on this connection carries the number, so a test
    // can see whether a client reused its connection.
    int id = ++connections_;
    conns_.push_back(conn);
    workers_.emplace_back([this, conn, id, port = ntohs(peer.sin_port)] { Serve(conn, id, port); });
  }
}

// Returns true when the whole time has passed and false when the server is being stopped. New
// requests signal cv_ too, but the predicate sends the wait back to sleep.
bool FakeServer::SleepUnlessStopped(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return stopping_; });
}

// A queued answer goes first and is used up, then the handler is asked, and the default serves
// when there is neither.
FakeResponse FakeServer::Answer(const RecordedRequest& req) {
  std::unique_lock lock(mu_);
  if (!queue_.empty()) {
    FakeResponse r = std::move(queue_.front());
    queue_.pop_front();
    return r;
  }
  if (handler_) {
    // The handler is copied and called without the lock, so it may be slow or call the server's
    // own methods; with mu_ held, those would deadlock. Several workers may run it at the same
    // time.
    Handler h = handler_;
    lock.unlock();
    return h(req);
  }
  return default_;
}

// Asked after the headers and before the body; 0 means that the body is to be read in full. The
// queued entry is used up here, so Answer never sees it.
size_t FakeServer::TakeBodyDrop(const RecordedRequest& head) {
  std::unique_lock lock(mu_);
  if (!queue_.empty() && queue_.front().dropWithinBody > 0) {
    size_t n = queue_.front().dropWithinBody;
    queue_.pop_front();
    return n;
  }
  // Any other queued answer takes precedence over the body-drop function, which is asked only when
  // the queue is empty.
  if (!queue_.empty() || !bodyDrop_) return 0;
  auto drop = bodyDrop_;
  lock.unlock();
  return drop(head);
}

// Completes a successful answer with the checksum a storage service would send. A checksum header
// set by the test is left alone, so a test can send a wrong one on purpose.
void FakeServer::AddStorageChecksum(const RecordedRequest& req, FakeResponse& r) {
  // This also keeps a refused part from being stored: one answered with 500 does not count as
  // received.
  if (r.status < 200 || r.status > 299) return;
  for (const auto& h : r.headers) {
    if (EqualFold(h.first, "x-qiz-content-crc64ecma")) return;
  }
  auto q = req.QueryParams();
  std::lock_guard lock(mu_);
  if (!storage_) return;
  std::string crc;
  // Covers a whole object, which has no query, and a single part. A copy is left out because its
  // body is not the content.
  if (req.method == "PUT" && !req.HasHeader("x-qiz-copy-source") &&
      (req.rawQuery.empty() || q.count("partNumber"))) {
    crc = StorageCrc64(req.body);
    if (q.count("partNumber") && q.count("uploadId")) {
      // Kept by upload and part number until the upload is completed. Sending a part again
      // replaces the earlier bytes.
      parts_[q["uploadId"]][std::atoi(q["partNumber"].c_str())] = req.body;
    }
  } else if (req.method == "POST" && q.count("append")) {
    crc = StorageCrc64(req.body);
  } else if (req.method == "POST" && q.count("uploadId")) {
    // The object is its listed parts in the order listed; a part never received gives none.
    auto& stored = parts_[q["uploadId"]];
    std::string object;
    // The body is searched as text, so the colon has to follow the name directly; atoi skips
    // blanks after it. If part 2 is listed before part 1, the object is part 2's bytes followed by
    // part 1's.
    const std::string key = "\"partNumber\":";
    for (size_t at = req.body.find(key); at != std::string::npos;
         at = req.body.find(key, at + key.size())) {
      int n = std::atoi(req.body.c_str() + at + key.size());
      auto part = stored.find(n);
      if (part == stored.end()) return;
      object += part->second;
    }
    crc = StorageCrc64(object);
  } else {
    return;
  }
  r.headers.emplace_back("x-qiz-content-crc64ecma", crc);
}

void FakeServer::Serve(std::shared_ptr<Conn> conn, int id, int remotePort) {
  {
    std::lock_guard lock(mu_);
    // The peak is taken in the same locked step as the increase, so a short overlap of connections
    // is not missed.
    peakOpen_ = std::max(peakOpen_, ++open_);
  }
  // Lowers the open count on every way out of this function, including the many early returns.
  struct Closed {
    FakeServer* s;
    ~Closed() {
      std::lock_guard lock(s->mu_);
      --s->open_;
    }
  } closed{this};
  if (tls_) {
    conn->ssl = SSL_new(static_cast<SSL_CTX*>(sslCtx_));
    SSL_set_fd(conn->ssl, conn->fd);
    if (SSL_accept(conn->ssl) != 1) {
      // A client that refuses our certificate ends up here; that is its right.
      ERR_clear_error();
      conn->Shutdown();
      return;
    }
  }
  for (;;) {
    RecordedRequest req;
    req.connection = id;
    req.remotePort = remotePort;
    std::string line;
    do {
      // The usual end of a kept-alive connection: the client has closed it, or Stop has shut it
      // down.
      if (!conn->Line(line)) return;
    } while (line.empty());  // stray CRLF between requests
    auto sp1 = line.find(' ');
    // Splits at the first and the last blank. "GET /a?b=1 HTTP/1.1" gives GET, /a?b=1 and
    // HTTP/1.1; a line with fewer than two blanks ends the connection.
    auto sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = line.substr(sp2 + 1);
    auto q = req.target.find('?');
    req.rawPath = req.target.substr(0, q);
    if (q != std::string::npos) {
      // Tells "/a?" from "/a", for both of which rawQuery is empty.
      req.hasQuery = true;
      req.rawQuery = req.target.substr(q + 1);
    }
    for (;;) {
      if (!conn->Line(line)) return;
      if (line.empty()) break;
      // Only the first colon separates, so "Host: h:80" keeps h:80 as its value.
      auto colon = line.find(':');
      if (colon == std::string::npos) {
        req.headers.emplace_back(line, "");
        continue;
      }
      req.headers.emplace_back(line.substr(0, colon),
                               std::string(Trim(std::string_view(line).substr(colon + 1))));
    }
    // Such a client holds its body back until it gets this line, so it has to be sent before any
    // of the body is read.
    if (EqualFold(req.Header("Expect"), "100-continue")) {
      if (!conn->Write("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    if (size_t cut = TakeBodyDrop(req); cut > 0) {
      // As much of the body as was asked for, then the connection goes.
      size_t size = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
      // Never waits for more than the client announced: with a cut of 100 and a length of 40, 40
      // bytes are read.
      size_t take = std::min(cut, size);
      if (!conn->Need(take)) return;
      req.body = conn->in.substr(0, take);
      req.bodyCut = true;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req);
      }
      cv_.notify_all();
      conn->Shutdown();
      return;
    }
    if (EqualFold(req.Header("Transfer-Encoding"), "chunked")) {
      req.chunked = true;
      for (;;) {
        if (!conn->Line(line)) return;
        // The size is hexadecimal and parsing stops at the first other character, so an extension
        // is ignored: "1a;x" means 26 bytes.
        size_t size = std::strtoul(line.c_str(), nullptr, 16);
        if (size == 0) {
          // Trailers up to the empty line.
          do {
            if (!conn->Line(line)) return;
          } while (!line.empty());
          break;
        }
        // The two extra bytes are the CRLF after the chunk's data; they are erased but not added
        // to the body.
        if (!conn->Need(size + 2)) return;
        req.body.append(conn->in, 0, size);
        conn->in.erase(0, size + 2);
      }
    } else if (std::string cl = req.Header("Content-Length"); !cl.empty()) {
      size_t size = std::strtoul(cl.c_str(), nullptr, 10);
      if (!conn->Need(size)) return;
      req.body = conn->in.substr(0, size);
      conn->in.erase(0, size);
    }
    bool clientCloses = EqualFold(req.Header("Connection"), "close") || req.version == "HTTP/1.0";
    {
      // Recorded before the answer is chosen, so a request is visible even when its connection is
      // dropped, and a client that has its answer can rely on finding the request in the record.
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    cv_.notify_all();

    FakeResponse r = Answer(req);
    AddStorageChecksum(req, r);
    // Applies before the drop, reset and half-close below, which is what lets them happen after a
    // delay.
    if (r.delay.count() > 0 && !SleepUnlessStopped(r.delay)) return;
    if (r.drop) {
      conn->Shutdown();
      return;
    }
    if (r.reset) {
      conn->Reset();
      return;
    }
    if (r.halfClose) {
      // Nothing more is sent; the connection stays open until the client closes it.
      ::shutdown(conn->fd, SHUT_WR);
      // Goes back to reading; when the client closes its side, the next read fails and the worker
      // ends.
      continue;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                       (r.reason.empty() ? std::string(Reason(r.status)) : r.reason) + "\r\n";
    bool hasLength = false;
    for (const auto& [n, v] : r.headers) {
      head += n + ": " + v + "\r\n";
      // A length set by the test is sent as it is, even if it does not match the body.
      if (EqualFold(n, "Content-Length")) hasLength = true;
    }
    // Without a length or chunks, closing is the only mark of the body's end; after a shortened
    // body the connection cannot be used again.
    bool closeAfter =
        r.close || clientCloses || r.omitContentLength || r.truncateBody || r.streamBody;
    if (r.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength && !r.omitContentLength && !r.streamBody) {
      head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    }
    if (r.close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!conn->Write(head)) return;
    if (r.bodyDelay.count() > 0 && !SleepUnlessStopped(r.bodyDelay)) return;
    // These answers carry headers only. Bytes sent after them would be taken for the start of the
    // next answer.
    bool noBody = req.method == "HEAD" || r.status == 204 || r.status == 304;
    if (!noBody) {
      if (r.streamBody) {
        // The callback gets a writer that returns false once the client is gone, so a long stream
        // can stop.
        r.streamBody([&conn](std::string_view data) { return conn->Write(data); });
        conn->Shutdown();
        return;
      }
      if (r.truncateBody) {
        // For a body of 10 bytes the head announces 10, unless told otherwise, and 5 follow before
        // the connection ends.
        conn->Write(std::string_view(r.body).substr(0, r.body.size() / 2));
        conn->Shutdown();
        return;
      }
      if (r.chunked) {
        // chunkSize must be above zero, or the loop would not advance. A body of 10 bytes with
        // size 4 goes out as chunks of 4, 4 and 2.
        for (size_t off = 0; off < r.body.size(); off += r.chunkSize) {
          size_t n = std::min(r.chunkSize, r.body.size() - off);
          char size[32];
          std::snprintf(size, sizeof size, "%zx\r\n", n);
          if (!conn->Write(size) || !conn->Write(std::string_view(r.body).substr(off, n)) ||
              !conn->Write("\r\n")) {
            return;
          }
        }
        if (!conn->Write("0\r\n\r\n")) return;
      } else if (!conn->Write(r.body)) {
        return;
      }
    }
    if (closeAfter) {
      // Tells a TLS client that the end is intended. The cut-off paths above leave this out, so
      // there the end looks like a break.
      if (conn->ssl != nullptr) SSL_shutdown(conn->ssl);
      conn->Shutdown();
      return;
    }
  }
}

void FakeServer::Enqueue(FakeResponse response) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(response));
}

void FakeServer::SetHandler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void FakeServer::SetDefault(FakeResponse response) {
  std::lock_guard lock(mu_);
  default_ = std::move(response);
}

void FakeServer::ActAsStorage() {
  std::lock_guard lock(mu_);
  storage_ = true;
}

// The function sees the request's head only, as the body has not been read, and returns how many
// body bytes to take before the connection goes; 0 leaves the request alone.
void FakeServer::SetBodyDrop(std::function<size_t(const RecordedRequest&)> drop) {
  std::lock_guard lock(mu_);
  bodyDrop_ = std::move(drop);
}

// Returns a copy, since workers may add requests while the test looks through the list.
std::vector<RecordedRequest> FakeServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t FakeServer::RequestCount() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

// With nothing recorded the test is marked as failed and gets an empty request, so it can go on
// without reading an element that is not there.
RecordedRequest FakeServer::LastRequest() const {
  std::lock_guard lock(mu_);
  if (requests_.empty()) {
    ADD_FAILURE() << "fake server: no request was received";
    return {};
  }
  return requests_.back();
}

// Returns at once if enough requests are already recorded, and false if the time runs out first.
// The count starts again after Clear.
bool FakeServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

int FakeServer::ConnectionCount() const {
  std::lock_guard lock(mu_);
  return connections_;
}

int FakeServer::OpenConnections() const {
  std::lock_guard lock(mu_);
  return open_;
}

int FakeServer::PeakOpenConnections() const {
  std::lock_guard lock(mu_);
  return peakOpen_;
}

// Forgets the requests and the queued answers only. The handler, the default, the stored parts and
// the connection counts stay, and open connections are kept.
void FakeServer::Clear() {
  std::lock_guard lock(mu_);
  requests_.clear();
  queue_.clear();
}

// May be called more than once, as the destructor calls it again after an explicit stop. It must
// not be called from a handler, because it joins the worker that would be running it.
void FakeServer::Stop() {
  std::vector<std::shared_ptr<Conn>> conns;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  // Wakes the acceptor's poll at once.
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  // Once the acceptor has ended, no further worker or connection can appear, so the lists taken
  // below are complete.
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    conns = conns_;
    // The threads are moved out so that they can be joined without the lock, which each worker
    // needs in order to lower the open count as it ends.
    workers.swap(workers_);
  }
  // Ends reads that would otherwise block for as long as a client keeps its connection open, and
  // the joins below with them.
  for (auto& c : conns) c->Shutdown();
  for (auto& w : workers) w.join();
  {
    std::lock_guard lock(mu_);
    conns_.clear();
  }
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  if (sslCtx_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(sslCtx_));
  sslCtx_ = nullptr;
}

namespace {

// A socket bound to a port of 127.0.0.1 that the system picks, never listening, and its port;
// fd is -1 when none could be had.
std::pair<int, int> BoundLoopbackSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot bind a port of 127.0.0.1: " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    // The port is 1 in this case, so callers have to look at fd to see whether a socket is held.
    return {-1, 1};
  }
  return {fd, ntohs(addr.sin_port)};
}

}  // namespace

int ClosedPort() {
  // The sockets are kept, never listening, until the process ends: a port that was closed again
  // could be given to a fake of a test that runs beside this one, and this test's requests would
  // reach it. Without SO_REUSEADDR no one else can bind the port meanwhile.
  static std::mutex mu;
  // Never closed by this code; each call adds one descriptor for the rest of the process.
  static std::vector<int> held;
  auto [fd, port] = BoundLoopbackSocket();
  if (fd >= 0) {
    std::lock_guard lock(mu);
    held.push_back(fd);
  }
  return port;
}

// The socket is closed before the return so that the caller can bind the port itself. Nothing
// reserves the port in between, unlike with ClosedPort.
int FreePort() {
  auto [fd, port] = BoundLoopbackSocket();
  if (fd >= 0) ::close(fd);
  return port;
}

// Tries to connect about every 20 ms until something accepts. The successful trial connection is
// closed at once, so the server being waited for sees one connection without a request. With a
// timeout of zero no attempt is made and the result is false.
bool WaitForPort(int port, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    // A new socket for each try, since one whose connect has failed cannot be relied on for
    // another.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace testsupport
