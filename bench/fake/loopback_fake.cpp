// A loopback fake of the object storage and of the few platform calls the benchmarks make. It is
// built for speed, not for checking: signatures are not verified and uploaded bytes are thrown
// away (or written to one file), so that what is measured is the client, not the server.
//
//   bench_fake --port-file F [--object FILE] [--save-put FILE] [--code-key HEX]
//              [--jobs-total N] [--save-create FILE] [--log FILE]
//
// Storage (any path that does not start with /api/; buckets travel in the path):
//   HEAD /b/k                 200, Content-Length of --object
//   GET  /b/k [Range]         206 of the range (200 of the whole without one), sent by sendfile
//   POST /b/k?uploads         a new multipart upload
//   PUT  /b/k?partNumber=N    the part is read and dropped; ETag "etag-N"
//   POST /b/k?uploadId=U      the completion
//   PUT  /b/k                 a whole object, kept in --save-put; its timing goes to --log
//   DELETE                    204
// Platform:
//   GET /api/v1/aijobs/cluster/ai/uploadCode   temporary credentials sealed with --code-key,
//                                              naming this server as the storage endpoint
//   GET /api/v1/aijobs?pageSize=N              a page of N jobs of --jobs-total (built once per
//                                              page size, then served from memory)
//   POST /api/v1/aijobs                        a job created at once, with an id of its own; the
//                                              first create's body is kept in --save-create
//   GET /api/v1/answer?size=N&framing=F        N bytes of text lines (one JSON text with
//       [&body=json]                           body=json), by Content-Length (F = length) or in
//                                              chunks of 1 MiB (F = chunked)
//
// Every connection has a thread of its own and is kept alive. The chosen port is written to
// --port-file once the socket listens. The server runs until it is killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Options {
  std::string portFile;
  int port = 0;
  std::string object;
  std::string savePut;
  std::string codeKeyHex;
  int64_t jobsTotal = 100000;
  std::string saveCreate;
  std::string log;
};

Options g_opt;
int g_port = 0;
// Stays -1 without --object, and Storage then answers HEAD and GET with 404. Connections share
// this one descriptor, which works because SendFile passes an offset of its own.
int g_objectFd = -1;
int64_t g_objectSize = 0;
std::string g_credentials;  // the whole answer of uploadCode
std::mutex g_jobsMu;
// One entry per page size asked for, kept until the process ends. The shared_ptr lets a connection
// send a page after g_jobsMu is released.
std::map<int64_t, std::shared_ptr<const std::string>> g_jobPages;
std::mutex g_logMu;
// Zero means no credentials have been sent yet; the PUT log line then shows -1.
std::atomic<int64_t> g_lastCredentialsNs{0};
std::atomic<uint64_t> g_nextUpload{1};
std::atomic<uint64_t> g_nextJob{1};
std::atomic<bool> g_createSaved{false};

// Reads the steady clock, so differences are not disturbed when the wall clock is set. The value
// itself is not a date.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Prints the text of errno, so it belongs directly after the failed system call, before anything
// else can change errno.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_fake: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// ---- Sealing of the credentials: standard Base64 of nonce, AES-GCM ciphertext and tag ---------

std::string Base64(const std::string& raw) {
  // Four characters for each three bytes begun, plus one for the NUL that EVP_EncodeBlock writes.
  // Sealing the 12-byte "BENCH-TMP-AK" gives 12 + 12 + 16 = 40 raw bytes, so 57 are reserved; the
  // call returns 56 and the resize drops the NUL.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(raw.data()),
                                static_cast<int>(raw.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Encrypts with AES-128-GCM and no additional data. The cipher reads 16 bytes from key whatever
// its length, so the caller must check the size, as main does. The nonce is drawn afresh per call
// because several values are sealed under one key, and GCM must not see a nonce twice with the
// same key.
std::string Seal(const std::string& key, const std::string& plain) {
  unsigned char nonce[12];
  if (RAND_bytes(nonce, sizeof nonce) != 1) Die("RAND_bytes");
  std::string out(reinterpret_cast<char*>(nonce), sizeof nonce);
  // GCM adds no padding, so the ciphertext is as long as the plain text; the 16 extra bytes take
  // the tag.
  std::string body(plain.size() + 16, '\0');
  auto* u = reinterpret_cast<unsigned char*>(body.data());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  int fin = 0;
  // The chain stops at the first failure, and the context is freed either way before Die can run.
  // The tag can be fetched only after the final step, so the order matters.
  const bool ok =
      ctx != nullptr &&
      EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
      EVP_EncryptUpdate(ctx, u, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, u + len, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, u + len + fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) Die("AES-GCM");
  return Base64(out + body);
}

// Takes two digits at a time, so "0aff" becomes the bytes 0a and ff. A lone last digit is left
// out.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// ---- Canned platform answers -------------------------------------------------------------------

// One page of jobs: about 300 bytes a job (10,000 jobs are a 3 MB answer), the fields a job
// list shows and a few others.
std::string JobPage(int64_t pageSize, int64_t total) {
  static const char* kStatus[] = {"Running", "Pending", "Succeeded", "Failed", "Stopped"};
  static const char* kFramework[] = {"PyTorchJob", "MPIJob", "TFJob"};
  std::string out = R"({"requestId":"bench-list","result":{"total":)" + std::to_string(total) +
                    R"(,"orderBy":"createdAt","order":"desc","jobs":[)";
  // 320 bytes is slightly above the average entry and 128 covers the text around the array, so the
  // appends should seldom make the string grow.
  out.reserve(static_cast<size_t>(pageSize) * 320 + 128);
  char job[640];
  for (int64_t i = 0; i < pageSize; ++i) {
    // snprintf returns the length the full text needs, and the append trusts that number. An entry
    // is about 320 bytes at most with five-digit numbers, well inside the 640 of job.
    const int n = std::snprintf(
        job, sizeof job,
        R"(%s{"jobId":"pytorchjob-%08llx-%05lld","name":"train-resnet50-lr0.01-run%05lld",)"
        R"("resourcePoolId":"vokt-serverless","queue":"q1","status":"%s","jobFramework":"%s",)"
        R"("priority":"normal","replicas":%d,"createdAt":"2026-12-%02lldT10:%02lld:00Z",)"
        R"("idleTask":%s,"enableRDMA":true,"labels":[{"key":"team","value":"vision"}]})",
        i == 0 ? "" : ",", static_cast<unsigned long long>(i * 2654435761u % 0xffffffffu),
        static_cast<long long>(i), static_cast<long long>(i), kStatus[i % 5], kFramework[i % 3],
        static_cast<int>(1 + i % 4), static_cast<long long>(1 + i % 28),
        static_cast<long long>(i % 60), i % 7 == 0 ? "true" : "false");
    out.append(job, static_cast<size_t>(n));
  }
  out += "]}}";
  return out;
}

// The page is built with the lock held, so simultaneous first requests for one size wait and share
// a single build. The total passed in is merely printed; pageSize alone decides how many jobs the
// page has.
std::shared_ptr<const std::string> CachedJobPage(int64_t pageSize) {
  std::lock_guard<std::mutex> lock(g_jobsMu);
  auto& slot = g_jobPages[pageSize];
  if (!slot) slot = std::make_shared<const std::string>(JobPage(pageSize, g_opt.jobsTotal));
  return slot;
}

// ---- HTTP
// ----------------------------------------------------------------------------------------

struct Request {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names lower-cased
  bool keepAlive = true;
  // An absent header and an empty one both give an empty string. Pass the name in lower case,
  // since that is how ParseHead stores it.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// Owns the socket and closes it on destruction. Bytes received but not yet used lie in buf_ from
// pos_ on, so reads have to go through this class or they would miss them. It has no lock: one
// thread uses one Conn.
class Conn {
 public:
  explicit Conn(int fd) : fd_(fd), scratch_(1 << 20) {}
  ~Conn() { ::close(fd_); }

  // Loops because send may take just part of the data. With more set, the kernel may hold back a
  // partial segment, so a head and the body after it can share packets. False means the peer is
  // gone or the send failed.
  bool SendAll(std::string_view data, bool more = false) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // sendfile advances the local off and leaves the file's own position alone, so several threads
  // can send from the same descriptor. It returns 0 if the file ends early, which counts as
  // failure here. A closed peer would raise SIGPIPE, which main ignores.
  bool SendFile(int fd, int64_t offset, int64_t length) {
    off_t off = static_cast<off_t>(offset);
    while (length > 0) {
      ssize_t n =
          ::sendfile(fd_, fd, &off, static_cast<size_t>(std::min<int64_t>(length, 1 << 30)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      length -= n;
    }
    return true;
  }

  // The head of the next request, without its final empty line; false at end of connection.
  bool ReadHead(std::string& head) {
    for (;;) {
      const size_t end = buf_.find("\r\n\r\n", pos_);
      if (end != std::string::npos) {
        head.assign(buf_, pos_, end - pos_);
        // Steps over the four bytes of the empty line. Whatever follows, a body or the next
        // request, stays buffered for the next read.
        pos_ = end + 4;
        return true;
      }
      if (!Fill()) return false;
    }
  }

  bool ReadLine(std::string& line) {
    for (;;) {
      const size_t end = buf_.find("\r\n", pos_);
      if (end != std::string::npos) {
        line.assign(buf_, pos_, end - pos_);
        pos_ = end + 2;
        return true;
      }
      if (!Fill()) return false;
    }
  }

  // Reads length bytes of body; each piece goes to sink(data, size) when given.
  template <typename Sink>
  bool ReadBody(int64_t length, Sink&& sink) {
    // Part of the body often arrives together with the head, so the buffer is drained before the
    // socket is read. With 100 of 1000 bytes buffered, sink gets those 100 first and the other 900
    // from recv.
    while (length > 0 && pos_ < buf_.size()) {
      const size_t take = static_cast<size_t>(std::min<int64_t>(length, buf_.size() - pos_));
      sink(buf_.data() + pos_, take);
      pos_ += take;
      length -= static_cast<int64_t>(take);
    }
    Compact();
    while (length > 0) {
      // Asks for no more than the body still lacks, so the start of a following request is not
      // swallowed into scratch_.
      const size_t want = static_cast<size_t>(std::min<int64_t>(length, scratch_.size()));
      ssize_t n = ::recv(fd_, scratch_.data(), want, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sink(scratch_.data(), static_cast<size_t>(n));
      length -= n;
    }
    return true;
  }

 private:
  // Drops the used bytes first, so the buffer does not keep growing over a long connection, then
  // appends what one recv delivers. False at end of stream or on an error.
  bool Fill() {
    Compact();
    char tmp[64 * 1024];
    for (;;) {
      ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buf_.append(tmp, static_cast<size_t>(n));
      return true;
    }
  }
  void Compact() {
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
  }

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  std::vector<char> scratch_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects the head as ReadHead gives it, without the final empty line. The request line is cut at
// its first and last space; with fewer than two spaces it returns false and Serve closes the
// connection. Path and query are kept as sent, with no percent-decoding.
bool ParseHead(const std::string& head, Request& req) {
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const size_t sp1 = first.find(' ');
  const size_t sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  req.method = first.substr(0, sp1);
  const std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string version = first.substr(sp2 + 1);
  const size_t q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) {
    std::string_view rest(target);
    rest.remove_prefix(q + 1);
    while (!rest.empty()) {
      const size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      const size_t eq = pair.find('=');
      // A name without "=" is stored with an empty value: "?uploads" gives query["uploads"] = "",
      // which is why Storage tests with count. A repeated name keeps its last value.
      req.query[std::string(pair.substr(0, eq))] =
          eq == std::string::npos ? std::string() : std::string(pair.substr(eq + 1));
      if (amp == std::string::npos) break;
      rest.remove_prefix(amp + 1);
    }
  }
  // lineEnd is the break before the next header and becomes npos at the last one. A request line
  // without headers skips the loop.
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    req.headers[Lower(line.substr(0, colon))] = line.substr(v);
  }
  const std::string connection = Lower(req.Header("connection"));
  // HTTP/1.1 connections stay open unless the client says close; with other versions they close
  // unless it says keep-alive.
  req.keepAlive = version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
  return true;
}

// Reads the request's body (Content-Length or chunked) into sink; answers Expect first.
template <typename Sink>
bool ReadRequestBody(Conn& c, const Request& req, Sink&& sink) {
  // A client that sends this header may hold its body back until the interim answer comes, so the
  // answer has to go out before the first read.
  if (Lower(req.Header("expect")) == "100-continue" &&
      !c.SendAll("HTTP/1.1 100 Continue\r\n\r\n")) {
    return false;
  }
  if (Lower(req.Header("transfer-encoding")).find("chunked") != std::string::npos) {
    std::string line;
    for (;;) {
      if (!c.ReadLine(line)) return false;
      // The size is hexadecimal, and strtoll stops at the first other character, so "1000;name=x"
      // gives 4096.
      const int64_t size = std::strtoll(line.c_str(), nullptr, 16);
      if (size == 0) {
        // Trailers up to the empty line.
        do {
          if (!c.ReadLine(line)) return false;
        } while (!line.empty());
        return true;
      }
      if (!c.ReadBody(size, sink)) return false;
      // Consumes the line break that closes the chunk's data; otherwise the next size line would
      // read as empty.
      if (!c.ReadLine(line)) return false;
    }
  }
  const std::string length = req.Header("content-length");
  // With neither chunked coding nor a length there is no body, and nothing is read.
  return length.empty() || c.ReadBody(std::strtoll(length.c_str(), nullptr, 10), sink);
}

// extra must consist of whole header lines, each ending in CRLF, because it is pasted in as it is.
// length is the announced size, which for a HEAD answer is that of an object that is not sent.
std::string Head(int status, const char* reason, const std::string& extra, int64_t length,
                 bool keepAlive) {
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  h += "Server: bench-fake\r\nDate: Mon, 01 Dec 2026 10:00:00 GMT\r\n";
  h += "x-qiz-request-id: bench-request\r\n";
  h += extra;
  h += "Content-Length: " + std::to_string(length) + "\r\n";
  if (!keepAlive) h += "Connection: close\r\n";
  h += "\r\n";
  return h;
}

// Joins head and body into one string, so a small answer goes out in one call. The content type is
// left out when the body is empty.
bool Reply(Conn& c, const Request& req, int status, const char* reason, const std::string& body,
           const std::string& extra = "") {
  const std::string type = body.empty() ? "" : "Content-Type: application/json; charset=utf-8\r\n";
  return c.SendAll(
      Head(status, reason, type + extra, static_cast<int64_t>(body.size()), req.keepAlive) + body);
}

// The file is opened for appending per line, under the lock, so lines from several connections do
// not mix. A log that cannot be opened is ignored, and the request goes on.
void LogLine(const std::string& line) {
  if (g_opt.log.empty()) return;
  std::lock_guard<std::mutex> lock(g_logMu);
  const int fd = ::open(g_opt.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

// "bytes=a-b" of an object of size bytes; false when absent or not understood.
bool ParseRange(const std::string& range, int64_t size, int64_t& a, int64_t& b) {
  if (range.rfind("bytes=", 0) != 0) return false;
  const size_t dash = range.find('-', 6);
  if (dash == std::string::npos) return false;
  const std::string first = range.substr(6, dash - 6);
  const std::string last = range.substr(dash + 1);
  if (first.empty()) {  // the last N bytes
    // "bytes=-500" of a 2000-byte object gives a = 1500 and b = 1999. A count larger than the
    // object starts at 0.
    a = std::max<int64_t>(0, size - static_cast<int64_t>(std::strtoll(last.c_str(), nullptr, 10)));
    b = size - 1;
  } else {
    a = std::strtoll(first.c_str(), nullptr, 10);
    // Both ends are inclusive. An open end as in "bytes=100-" runs to the last byte, and an end
    // past the object is cut back to size - 1.
    b = last.empty() ? size - 1
                     : std::min<int64_t>(size - 1, std::strtoll(last.c_str(), nullptr, 10));
  }
  return a <= b && a < size;
}

// An answer of `size` bytes: lines of 63 letters, or one JSON text of letters, sent whole by
// its length or in chunks of 1 MiB.
bool Answer(Conn& c, const Request& req) {
  auto param = [&req](const char* name) {
    auto it = req.query.find(name);
    return it == req.query.end() ? std::string() : it->second;
  };
  // Two bytes is the least that can hold both quotes of a JSON string. A missing size parses as 0
  // and so becomes 2 as well.
  const int64_t size = std::max<int64_t>(2, std::strtoll(param("size").c_str(), nullptr, 10));
  const bool json = param("body") == "json";
  const bool chunked = param("framing") == "chunked";
  constexpr int64_t kChunk = 1 << 20;
  std::string block(kChunk, 'x');
  if (!json) {
    // Newlines fall at 63, 127 and so on. The block's length is a multiple of 64, so the lines run
    // on evenly from one block to the next.
    for (size_t i = 63; i < block.size(); i += 64) block[i] = '\n';
  }
  std::string head = "HTTP/1.1 200 OK\r\nServer: bench-fake\r\nx-qiz-request-id: bench-request\r\n";
  head += json ? "Content-Type: application/json\r\n" : "Content-Type: text/plain\r\n";
  head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                  : "Content-Length: " + std::to_string(size) + "\r\n";
  if (!req.keepAlive) head += "Connection: close\r\n";
  if (!c.SendAll(head + "\r\n", true)) return false;
  char hex[32];
  for (int64_t at = 0; at < size;) {
    const int64_t n = std::min<int64_t>(kChunk, size - at);
    std::string piece = block.substr(0, static_cast<size_t>(n));
    // The quotes replace letters rather than adding to them, so the total stays at size: 5 bytes
    // come out as "xxx" with its quotes. Both can fall in the same piece.
    if (json && at == 0) piece.front() = '"';
    if (json && at + n == size) piece.back() = '"';
    std::snprintf(hex, sizeof hex, "%llx\r\n", static_cast<unsigned long long>(n));
    if (chunked && !c.SendAll(hex, true)) return false;
    if (!c.SendAll(piece, true)) return false;
    if (chunked && !c.SendAll("\r\n", true)) return false;
    at += n;
  }
  // The zero-sized chunk and the empty line after it end a chunked body.
  return !chunked || c.SendAll("0\r\n\r\n");
}

bool Platform(Conn& c, const Request& req) {
  // Stands ahead of the shared read below because this call keeps its body, while the others
  // discard theirs.
  if (req.path == "/api/v1/aijobs" && req.method == "POST") {
    std::string body;
    auto keep = [&body](const char* data, size_t n) { body.append(data, n); };
    if (!ReadRequestBody(c, req, keep)) return false;
    // exchange returns the old value, so exactly one create sees false and writes the file, even
    // when several arrive at once.
    if (!g_opt.saveCreate.empty() && !g_createSaved.exchange(true)) {
      FILE* f = std::fopen(g_opt.saveCreate.c_str(), "w");
      if (f != nullptr) {
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
      }
    }
    return Reply(c, req, 200, "OK",
                 R"({"requestId":"bench-create","result":{"jobId":"bench-job-)" +
                     std::to_string(g_nextJob++) + R"(","jobName":"bench"}})");
  }
  auto drop = [](const char*, size_t) {};
  if (!ReadRequestBody(c, req, drop)) return false;
  if (req.path == "/api/v1/aijobs/cluster/ai/uploadCode") {
    const bool ok = Reply(c, req, 200, "OK", g_credentials);
    // Stamped after the answer is sent, so the since_credentials_ms of a later PUT counts from
    // when the client could begin to use them.
    g_lastCredentialsNs = NowNs();
    return ok;
  }
  if (req.path == "/api/v1/aijobs" && req.method == "GET") {
    auto it = req.query.find("pageSize");
    // Without pageSize the page has 10 jobs; a negative value becomes 0 and gives an empty jobs
    // array.
    const int64_t size = it == req.query.end() ? 10 : std::max<int64_t>(0, std::stoll(it->second));
    auto page = CachedJobPage(size);
    const std::string head = Head(200, "OK", "Content-Type: application/json; charset=utf-8\r\n",
                                  static_cast<int64_t>(page->size()), req.keepAlive);
    return c.SendAll(head, true) && c.SendAll(*page);
  }
  if (req.path == "/api/v1/answer" && req.method == "GET") return Answer(c, req);
  return Reply(c, req, 404, "Not Found", R"({"code":"NotFound","message":"no such call"})");
}

// Tells the calls apart by method and query names and ignores bucket and key. The PUT with
// partNumber has to be tested before the plain PUT, or parts would be saved and logged as whole
// objects.
bool Storage(Conn& c, const Request& req) {
  const auto& q = req.query;
  auto drop = [](const char*, size_t) {};
  if (req.method == "HEAD" || req.method == "GET") {
    if (!ReadRequestBody(c, req, drop)) return false;
    if (g_objectFd < 0) return Reply(c, req, 404, "Not Found", R"({"code":"NoSuchKey"})");
    const std::string meta =
        "ETag: \"bench-object\"\r\nContent-Type: application/octet-stream\r\n"
        "Last-Modified: Mon, 01 Dec 2026 09:00:00 GMT\r\nAccept-Ranges: bytes\r\n"
        "x-qiz-storage-class: STANDARD\r\n";
    if (req.method == "HEAD") return c.SendAll(Head(200, "OK", meta, g_objectSize, req.keepAlive));
    int64_t a = 0;
    int64_t b = g_objectSize - 1;
    const bool ranged = ParseRange(req.Header("range"), g_objectSize, a, b);
    const std::string extra = ranged ? meta + "Content-Range: bytes " + std::to_string(a) + "-" +
                                           std::to_string(b) + "/" + std::to_string(g_objectSize) +
                                           "\r\n"
                                     : meta;
    return c.SendAll(Head(ranged ? 206 : 200, ranged ? "Partial Content" : "OK", extra, b - a + 1,
                          req.keepAlive),
                     true) &&
           c.SendFile(g_objectFd, a, b - a + 1);
  }
  if (req.method == "POST" && q.count("uploads")) {
    if (!ReadRequestBody(c, req, drop)) return false;
    return Reply(c, req, 200, "OK",
                 R"({"bucket":"bkt","key":"k","uploadId":"bench-upload-)" +
                     std::to_string(g_nextUpload++) + R"("})");
  }
  if (req.method == "PUT" && q.count("partNumber")) {
    if (!ReadRequestBody(c, req, drop)) return false;
    return Reply(c, req, 200, "OK", "", "ETag: \"etag-" + q.at("partNumber") + "\"\r\n");
  }
  if (req.method == "POST" && q.count("uploadId")) {
    if (!ReadRequestBody(c, req, drop)) return false;
    return Reply(c, req, 200, "OK",
                 R"({"bucket":"bkt","key":"k","eTag":"bench-final","location":"bench"})");
  }
  if (req.method == "PUT") {
    // Taken once the head is parsed and before the body is read, so request_ms covers receiving
    // the body, writing it to the file and sending the reply.
    const int64_t start = NowNs();
    int fd = -1;
    if (!g_opt.savePut.empty()) {
      // Truncates, so the file starts empty for each upload and does not keep the tail of a longer
      // one before it.
      fd = ::open(g_opt.savePut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) Die("open " + g_opt.savePut);
    }
    int64_t bytes = 0;
    auto save = [&](const char* data, size_t n) {
      bytes += static_cast<int64_t>(n);
      if (fd >= 0) (void)!::write(fd, data, n);
    };
    const bool read = ReadRequestBody(c, req, save);
    // Closed before the result is looked at, so a broken upload does not leak the descriptor.
    if (fd >= 0) ::close(fd);
    if (!read) return false;
    const bool ok = Reply(c, req, 200, "OK", "", "ETag: \"bench-put\"\r\n");
    const int64_t end = NowNs();
    const int64_t cred = g_lastCredentialsNs.load();
    char line[200];
    // Nanoseconds divided by 1e6 give milliseconds: a start at 5,000,000 and an end at 12,500,000
    // print 7.500.
    std::snprintf(line, sizeof line, "put bytes=%lld request_ms=%.3f since_credentials_ms=%.3f\n",
                  static_cast<long long>(bytes), (end - start) / 1e6,
                  cred > 0 ? (end - cred) / 1e6 : -1.0);
    LogLine(line);
    return ok;
  }
  // Even a request that gets 400 has its body read, which keeps the connection usable for the next
  // one.
  if (!ReadRequestBody(c, req, drop)) return false;
  if (req.method == "DELETE") return Reply(c, req, 204, "No Content", "");
  return Reply(c, req, 400, "Bad Request", R"({"code":"InvalidRequest"})");
}

// Runs one connection on its own thread until the client leaves, a handler fails or keep-alive
// ends; returning destroys c, which closes the socket. TCP_NODELAY sends small answers without
// waiting for earlier data to be acknowledged.
void Serve(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Conn c(fd);
  std::string head;
  for (;;) {
    if (!c.ReadHead(head)) return;
    Request req;
    if (!ParseHead(head, req)) return;
    const bool ok = req.path.rfind("/api/", 0) == 0 ? Platform(c, req) : Storage(c, req);
    if (!ok || !req.keepAlive) return;
  }
}

void Usage() {
  std::fprintf(stderr,
               "usage: bench_fake --port-file FILE [--port N] [--object FILE] [--save-put FILE]\n"
               "                  [--code-key HEX] [--jobs-total N] [--save-create FILE]\n"
               "                  [--log FILE]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options come in name and value pairs, so a last argument without a value ends in the usage
    // text.
    if (i + 1 >= argc) Usage();
    const std::string v = argv[++i];
    if (a == "--port-file") g_opt.portFile = v;
    else if (a == "--port") g_opt.port = std::stoi(v);
    else if (a == "--object") g_opt.object = v;
    else if (a == "--save-put") g_opt.savePut = v;
    else if (a == "--code-key") g_opt.codeKeyHex = v;
    else if (a == "--jobs-total") g_opt.jobsTotal = std::stoll(v);
    else if (a == "--save-create") g_opt.saveCreate = v;
    else if (a == "--log") g_opt.log = v;
    else Usage();
  }
  if (g_opt.portFile.empty()) Usage();
  ::signal(SIGPIPE, SIG_IGN);

  if (!g_opt.object.empty()) {
    g_objectFd = ::open(g_opt.object.c_str(), O_RDONLY);
    if (g_objectFd < 0) Die("open " + g_opt.object);
    struct stat st {};
    if (::fstat(g_objectFd, &st) != 0) Die("stat " + g_opt.object);
    g_objectSize = st.st_size;
  }

  const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  if (ls < 0) Die("socket");
  // Lets a restarted server bind a fixed --port while old connections on it are still in
  // TIME_WAIT.
  const int one = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(g_opt.port));
  // Binds to the loopback address, so other machines cannot connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Die("bind");
  if (::listen(ls, 128) != 0) Die("listen");
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks a free port at bind, and this call reads back which one.
  if (::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Die("getsockname");
  g_port = ntohs(addr.sin_port);

  if (!g_opt.codeKeyHex.empty()) {
    const std::string key = FromHex(g_opt.codeKeyHex);
    // AES-128 takes exactly 16 key bytes, and Seal does not check that itself.
    if (key.size() != 16) {
      std::fprintf(stderr, "bench_fake: --code-key needs 32 hex digits\n");
      return 2;
    }
    // Needs the bound port, so the sealing cannot move ahead of getsockname. The address sends the
    // client's storage requests back to this same server.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(g_port);
    g_credentials = R"({"requestId":"bench-up","result":{"filePath":"","token":"","fileID":"",)"
                    R"("ak":")" +
                    Seal(key, "BENCH-TMP-AK") + R"(","sk":")" + Seal(key, "bench-tmp-secret") +
                    R"(","bucket":")" + Seal(key, "code-bucket") + R"(","endpoint":")" +
                    Seal(key, endpoint) + R"("}})";
  } else {
    g_credentials = R"({"code":"NoKey","message":"started without --code-key"})";
  }

  // Written through a rename, so a reader never sees a half-written port.
  const std::string tmp = g_opt.portFile + ".tmp";
  // listen has already succeeded by now, so a client that connects as soon as it reads the port is
  // queued until accept takes it.
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) Die("open " + tmp);
  std::fprintf(f, "%d\n", g_port);
  std::fclose(f);
  if (std::rename(tmp.c_str(), g_opt.portFile.c_str()) != 0) Die("rename " + g_opt.portFile);

  for (;;) {
    const int fd = ::accept(ls, nullptr, nullptr);
    if (fd < 0) {
      // An interrupted call, or a client that gave up before being accepted, is no reason to stop;
      // other errors end the process.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      Die("accept");
    }
    // The thread takes over fd and closes it through its Conn. It is never joined, which fits a
    // loop that does not return.
    std::thread(Serve, fd).detach();
  }
}
