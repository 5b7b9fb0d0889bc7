// Execute from many threads at once on one transport: what a request in flight costs, and that no
// request waits for another one's slow body, slow reader or failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "http/client.hpp"
#include "http/exchanges.hpp"
#include "support/fake_server.hpp"

namespace qiz::http {
namespace {

using namespace httptest;

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// A body whose reads after the first wait for a while: the reader is slow, not the network.
class SlowReader final : public util::Reader {
 public:
  util::Result<size_t> Read(std::span<char> buf) override {
    if (reads_++ > 0) std::this_thread::sleep_for(1500ms);
    if (reads_ > 3 || buf.empty()) return size_t{0};
    buf[0] = static_cast<char>('a' + reads_);
    return size_t{1};
  }

 private:
  int reads_ = 0;
};

TEST(ConcurrentExchanges, ARequestInFlightHoldsOnlyItsConnection) {
  FakeServer server;
  server.SetHandler([](const RecordedRequest& req) {
    FakeResponse r = FakeResponse::Status(200, "done " + req.rawPath);
    r.delay = 1s;
    return r;
  });
  auto client = InitExclusiveHTTPClient({});
  // One request first, so that what the transport sets up once is not counted.
  ASSERT_EQ(BodyOf(Execute(Get(client, server, "/warm"))), "done /warm");

  constexpr int kRequests = 24;
  const int before = OpenDescriptors();
  const int serverBefore = server.ConnectionCount();
  std::atomic<int> good{0};
  int during = 0;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kRequests; ++i) {
      threads.emplace_back([&, i] {
        const std::string path = "/r" + std::to_string(i);
        if (BodyOf(Execute(Get(client, server, path))) == "done " + path) ++good;
      });
    }
    ASSERT_TRUE(server.WaitForRequests(kRequests + 1));
    std::this_thread::sleep_for(200ms);
    during = OpenDescriptors();
  }
  EXPECT_EQ(good.load(), kRequests);
  // The fake runs in this process: each connection it accepted is a descriptor here too.
  const int accepted = server.ConnectionCount() - serverBefore;
  EXPECT_LE(during - before - accepted, kRequests + 2)
      << during - before << " more descriptors for " << kRequests << " requests in flight and "
      << accepted << " accepted connections";
}

TEST(ConcurrentExchanges, NoRequestWaitsForAnotherOnesSlowPart) {
  FakeServer server;
  std::string big;
  for (int i = 0; big.size() < (4u << 20); ++i) big += std::to_string(i) + ",";
  server.SetHandler([&big](const RecordedRequest& req) {
    if (req.rawPath == "/big") return FakeResponse::Status(200, big);
    return FakeResponse::Status(200, "small " + req.rawPath);
  });
  auto client = InitExclusiveHTTPClient({});

  // A download whose reader takes its time, and an upload whose body is slow to produce, beside
  // small requests of the same transport.
  std::string download = "not read";
  std::string upload = "not sent";
  std::jthread slowReader([&] {
    auto resp = Execute(Get(client, server, "/big"));
    if (!resp) {
      download = resp.error().message();
      return;
    }
    std::string got;
    std::vector<char> buf(64 << 10);
    for (;;) {
      auto n = resp->Body()->Read(buf);
      if (!n || *n == 0) break;
      got.append(buf.data(), *n);
      if (got.size() < (512u << 10)) std::this_thread::sleep_for(100ms);
    }
    download = got == big ? "whole" : "damaged: " + std::to_string(got.size());
  });
  std::jthread slowBody([&] {
    Request r = Get(client, server, "/up");
    r.SetMethod("PUT");
    r.SetBody(std::make_shared<SlowReader>());
    r.SetLength(-1);
    upload = BodyOf(Execute(r));
  });
  std::this_thread::sleep_for(200ms);

  // Small requests all along the slow ones, each answered at once.
  std::chrono::steady_clock::duration slowest{0};
  for (int i = 0; i < 40; ++i) {
    const std::string path = "/s" + std::to_string(i);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BodyOf(Execute(Get(client, server, path))), "small " + path);
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_LT(slowest, 700ms);
  slowReader.join();
  slowBody.join();
  EXPECT_EQ(download, "whole");
  EXPECT_EQ(upload, "small /up");
  for (const auto& req : server.Requests()) {
    if (req.rawPath == "/up") {
      EXPECT_EQ(req.body, "bcd");
    }
  }
}

TEST(ConcurrentExchanges, AFailedUploadClosesTheConnectionsThatAreIdle) {
  FakeServer server;
  server.SetHandler([](const RecordedRequest& req) {
    if (req.rawPath == "/long") {
      FakeResponse r = FakeResponse::Status(200, "long");
      r.delay = 800ms;
      return r;
    }
    if (req.method == "POST") return FakeResponse::Status(400, "refused");
    return FakeResponse::Status(200, "ok");
  });
  auto client = InitExclusiveHTTPClient({});
  std::string longBody;
  std::jthread inFlight([&] { longBody = BodyOf(Execute(Get(client, server, "/long"))); });
  ASSERT_TRUE(server.WaitForRequests(1));

  Request post = Get(client, server, "/post");
  post.SetMethod("POST");
  auto refused = Execute(post);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->StatusCode(), 400);
  ASSERT_TRUE(refused->ReadBody());
  inFlight.join();
  EXPECT_EQ(longBody, "long");

  // The refused upload's connection is not reused; the one in use meanwhile was not idle then,
  // and is.
  EXPECT_EQ(BodyOf(Execute(Get(client, server, "/after"))), "ok");
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].connection, reqs[0].connection);
  EXPECT_NE(reqs[2].connection, reqs[1].connection);
}

}  // namespace
}  // namespace qiz::http
