// A scripted HTTP/1.1 server for tests, on 127.0.0.1 and a port of its own, optionally over TLS.
//
// It records every request exactly as it came over the wire - method, raw path and query, every
// header line with its case and in its order, the body - and answers from a script: queued
// answers first (one per request, in order), then a handler if one is set, then the default
// answer. An answer may wait before it is sent, arrive slowly, be cut off, or not come at all.
//
// It is written on plain sockets rather than on an HTTP library because the checks need what a
// library normalises away: the original case and order of header lines, duplicate lines, and
// which connection carried which request.
//
//   testsupport::FakeServer server;
//   server.Enqueue(testsupport::FakeResponse::Json(404, R"({"code":"NotFound"})"));
//   ... send to server.Url() ...
//   auto req = server.LastRequest();
//   EXPECT_EQ(req.Header("content-type"), "application/json");
//   EXPECT_TRUE(checker.Verify(req));   // a RecordedRequest is a ReceivedRequest
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/signature_checker.hpp"

namespace testsupport {

struct RecordedRequest : ReceivedRequest {
  // ReceivedRequest gives: method, rawPath, rawQuery, headers (name, value) as received.
  std::string target;     // the request target as received: rawPath, and "?" rawQuery if present
  bool hasQuery = false;  // a "?" was present (even with an empty query)
  std::string version;    // "HTTP/1.1"
  std::string body;       // de-chunked when it came chunked
  bool chunked = false;   // the body came with "Transfer-Encoding: chunked"
  int connection = 0;     // 1, 2, ...: which accepted connection carried the request
  int remotePort = 0;     // the client's port of that connection
  bool bodyCut = false;   // the connection was closed part-way through the body (dropWithinBody)

  // The first value under name, matched without regard to case; "" when missing.
  std::string Header(std::string_view name) const;
  std::vector<std::string> HeaderValues(std::string_view name) const;
  // How many lines arrived under the name (any case).
  size_t HeaderCount(std::string_view name) const;
  bool HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }
  // The names exactly as received, in order.
  std::vector<std::string> HeaderNames() const;
  // The query split at "&" and the first "=", percent-decoded ("+" as blank); the first value of
  // a repeated name wins.
  std::map<std::string, std::string> QueryParams() const;
  // The path percent-decoded.
  std::string DecodedPath() const;
};

// How a peer ends a connection that carried a whole request, without answering it: a reset, a
// close, a half-close (it stops sending, reads on), or a reset after 100 ms of "work".
enum class Cut { Reset, Close, HalfClose, ResetAfterWork };
struct NamedCut {
  const char* name;
  Cut cut;
};
// Every cut, for tables of cases.
const std::vector<NamedCut>& Cuts();

struct FakeResponse {
  int status = 200;
  std::string reason;  // "" gives the usual phrase ("OK", "Not Found", ...)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};      // before the status line is sent
  std::chrono::milliseconds bodyDelay{0};  // between the headers and the body
  bool drop = false;          // read the request, then close the connection without an answer
  bool reset = false;         // read the request, then reset the connection (no answer)
  bool halfClose = false;     // read the request, then end the sending side only (no answer)
  bool truncateBody = false;  // state the full Content-Length, send half the body, close
  bool close = false;         // send "Connection: close" and close after the answer
  bool chunked = false;       // send the body in chunks of at most chunkSize bytes
  size_t chunkSize = 4096;
  bool omitContentLength = false;  // neither Content-Length nor chunked: body ends at close
  // A queued answer only: read this many bytes of the request's body (all of a shorter one), then
  // close the connection without an answer. 0: off.
  size_t dropWithinBody = 0;
  // Produces the body as it is sent, for answers too large to hold or without an end: called
  // after the head with a writer that is false once the client has hung up (or the server
  // stops). The head gets no framing line of its own: the answer's headers state it (a
  // "Content-Length", or "Transfer-Encoding: chunked" with the chunks written by the producer),
  // else the body ends when the connection closes, as it does after the producer returns.
  std::function<void(const std::function<bool(std::string_view)>& write)> streamBody;

  static FakeResponse Status(int status, std::string body = "");
  static FakeResponse Json(int status, std::string body);
  static FakeResponse Redirect(int status, std::string location);
  static FakeResponse Dropped();
  static FakeResponse Reset();
  static FakeResponse HalfClosed();
  static FakeResponse CutOff(Cut cut);
  static FakeResponse DroppedWithinBody(size_t bytes);
  FakeResponse& WithHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

struct TlsFiles {
  std::string certFile;  // PEM chain of the server (leaf first)
  std::string keyFile;   // PEM private key
};

class FakeServer {
 public:
  using Handler = std::function<FakeResponse(const RecordedRequest&)>;

  // Listens on 127.0.0.1 port 0 at once; plain HTTP, or TLS with the given files.
  FakeServer();
  explicit FakeServer(TlsFiles tls);
  // Plain HTTP on the given IPv4 address and port (0: one the system picks).
  FakeServer(std::string address, int port);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const;  // "127.0.0.1:PORT", or the address it was given
  std::string Url() const;       // "http://127.0.0.1:PORT" or "https://..."

  // The answer to the next request not yet answered; queued answers are used in order.
  void Enqueue(FakeResponse response);
  // Consulted when no queued answer is left (before the default answer).
  void SetHandler(Handler handler);
  // The answer when nothing else applies; at first an empty 200.
  void SetDefault(FakeResponse response);
  // Answers as an object storage service does: every 2xx answer to an upload carries
  // "x-qiz-content-crc64ecma", the CRC-64 (ECMA-182, reflected, all-ones start and end) of the
  // bytes received: of the request's body for a put, a part (not a part copied from an object)
  // and an append; for the completion of a multipart upload, of the object that the parts it
  // lists make up. An answer that names the header itself keeps its value.
  void ActAsStorage();
  // Consulted, when no queued answer drops within the body, with a request whose line and
  // headers have arrived (no body yet): a count above 0 drops the connection after that many
  // bytes of the body, as dropWithinBody does.
  void SetBodyDrop(std::function<size_t(const RecordedRequest&)> drop);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  // The last request; fails the current test when there is none.
  RecordedRequest LastRequest() const;
  // Waits until at least n requests were recorded.
  bool WaitForRequests(size_t n,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  int ConnectionCount() const;
  // The connections open now (accepted and not yet closed by either side), and the most that were
  // open at once.
  int OpenConnections() const;
  int PeakOpenConnections() const;
  // Forgets recorded requests and queued answers.
  void Clear();
  // Closes the listener and every connection; also done by the destructor.
  void Stop();

 private:
  struct Conn;
  void Init(std::optional<TlsFiles> tls, int port = 0);
  void AcceptLoop();
  void Serve(std::shared_ptr<Conn> conn, int id, int remotePort);
  FakeResponse Answer(const RecordedRequest& req);
  // Takes the next queued answer when it drops within the body, or asks the body-drop hook; 0
  // when the body is to be read whole.
  size_t TakeBodyDrop(const RecordedRequest& head);
  void AddStorageChecksum(const RecordedRequest& req, FakeResponse& r);
  bool SleepUnlessStopped(std::chrono::milliseconds d);

  std::string address_ = "127.0.0.1";
  int listenFd_ = -1;
  int port_ = 0;
  bool tls_ = false;
  void* sslCtx_ = nullptr;  // SSL_CTX*

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::deque<FakeResponse> queue_;
  Handler handler_;
  FakeResponse default_;
  bool storage_ = false;
  std::function<size_t(const RecordedRequest&)> bodyDrop_;
  std::map<std::string, std::map<int, std::string>> parts_;  // upload id -> part number -> bytes
  int connections_ = 0;
  int open_ = 0;
  int peakOpen_ = 0;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// The CRC-64 that a storage service states for data, in decimal.
std::string StorageCrc64(std::string_view data);

// A port on 127.0.0.1 that refuses connections, and stays so for the rest of this process.
int ClosedPort();
// A port on 127.0.0.1 that was free a moment ago, for a peer of our own that cannot listen on
// port 0 (anything else may be given it meanwhile: a closed port is ClosedPort()).
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForPort(int port, std::chrono::milliseconds timeout);

}  // namespace testsupport
