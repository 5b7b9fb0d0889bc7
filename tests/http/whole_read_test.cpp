// A body read whole through the shared driver: what its loop holds before the reader first asks,
// the reader taking that buffer over, and reads that wait until their span is full.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http/client.hpp"
#include "http/exchanges.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"

namespace qiz::http {
namespace {

using namespace std::chrono_literals;
using httptest::Get;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::Pattern;

// The most the loop takes in of a large body before its reader asked: 64 KiB, and the block
// that crossed that line (a transfer receives at most 64 KiB at a time).
constexpr size_t kMostHeldOfALargeBody = (64 << 10) + (64 << 10);

// The reader asks only 300 ms after the headers arrived, long after all of the body could have.
// What it takes over meanwhile is all of a body the buffer may hold, or the first bytes of a
// larger one (the loop holds the rest back even as the buffer is taken), and what it reads after
// them completes the body exactly.
TEST(WholeRead, WhatTheLoopHoldsBeforeTheReaderAsks) {
  struct Case {
    const char* name;
    size_t size;
    bool chunked;
    bool held;  // all of it held; else at most kMostHeldOfALargeBody
  };
  const Case cases[] = {
      {"a small answer", 3 << 10, false, true},
      {"a page that fits", 300 << 10, false, true},
      {"a page that fits, chunked", 300 << 10, true, false},
      {"just within the buffer", 1 << 20, false, true},
      {"a large page", 3 << 20, false, false},
      {"a large page, chunked", 3 << 20, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = Pattern(c.size);
    FakeServer server;
    server.SetHandler([&](const testsupport::RecordedRequest&) {
      FakeResponse r = FakeResponse::Status(200, body);
      r.chunked = c.chunked;
      r.chunkSize = 16 << 10;
      return r;
    });
    auto client = InitExclusiveHTTPClient({});
    auto resp = Execute(Get(client, server, "/page"));
    ASSERT_TRUE(resp) << resp.error().message();

    // What is held: all of a body that fits, taken as it comes, until it is in; of one that does
    // not, what the buffer holds 300 ms on (or once anything came, however slowly the loop is
    // given a CPU).
    std::string taken;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      std::this_thread::sleep_for(20ms);
      const auto waited = std::chrono::steady_clock::now() - start;
      if (c.held || waited >= 300ms) taken += resp->Body()->TakeBuffered();
      const bool in = c.held ? taken.size() == body.size() : !taken.empty();
      if ((in && waited >= 300ms) || waited >= 10s) break;
    }
    if (c.held) {
      EXPECT_EQ(taken.size(), body.size());
    } else {
      EXPECT_GT(taken.size(), 0u);
      EXPECT_LE(taken.size(), kMostHeldOfALargeBody);
    }
    auto rest = resp->ReadBody();
    ASSERT_TRUE(rest) << rest.error().message();
    EXPECT_TRUE(taken + *rest == body)
        << "got " << taken.size() << " + " << rest->size() << " bytes of " << body.size();
  }
}

// A body sent in 64 KiB steps 20 ms apart: a read to fill returns once its span is full (or the
// body ended, or failed), where a plain read returns what came so far.
TEST(WholeRead, AReadToFillWaitsUntilItsSpanIsFull) {
  constexpr size_t kStep = 64 << 10;
  const std::string body = Pattern(16 * kStep);
  FakeServer server;
  server.SetHandler([&](const testsupport::RecordedRequest& req) {
    FakeResponse r = FakeResponse::Status(200);
    r.headers.emplace_back("Content-Length", std::to_string(body.size()));
    const bool stall = req.rawPath == "/stall";
    r.streamBody = [&body, stall](const std::function<bool(std::string_view)>& write) {
      for (size_t at = 0; at < body.size(); at += kStep) {
        if (!write(std::string_view(body).substr(at, kStep))) return;
        if (stall && at >= 4 * kStep) {
          std::this_thread::sleep_for(3s);  // far past the request's limit
          return;
        }
        std::this_thread::sleep_for(20ms);
      }
    };
    return r;
  });
  auto client = InitExclusiveHTTPClient({});

  {
    auto resp = Execute(Get(client, server, "/steps"));
    ASSERT_TRUE(resp) << resp.error().message();
    std::string got(body.size() + 1, '\0');
    auto n = resp->Body()->ReadToFill(std::span<char>(got.data(), body.size() - 1));
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(*n, body.size() - 1);
    // The last byte, and then the end: a span longer than what is left returns at the end.
    auto last = resp->Body()->ReadToFill(std::span<char>(got.data() + *n, 2));
    ASSERT_TRUE(last) << last.error().message();
    EXPECT_EQ(*last, 1u);
    got.resize(*n + *last);
    EXPECT_TRUE(got == body);
  }
  {
    auto resp = Execute(Get(client, server, "/steps"));
    ASSERT_TRUE(resp) << resp.error().message();
    std::string got(body.size(), '\0');
    auto n = resp->Body()->Read(std::span<char>(got.data(), got.size()));
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_LT(*n, body.size());
  }
  {
    // Cut by its limit part-way: what came returns first, then the failure, at the limit.
    Request req = Get(client, server, "/stall");
    req.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    auto resp = Execute(req);
    ASSERT_TRUE(resp) << resp.error().message();
    std::string got(body.size(), '\0');
    auto n = resp->Body()->ReadToFill(std::span<char>(got.data(), got.size()));
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_GE(*n, 5 * kStep);
    EXPECT_LT(*n, body.size());
    EXPECT_EQ(got.substr(0, *n), body.substr(0, *n));
    auto then = resp->Body()->ReadToFill(std::span<char>(got.data(), got.size()));
    ASSERT_FALSE(then);
    EXPECT_NE(then.error().message().find("context deadline exceeded"), std::string::npos)
        << then.error().message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  }
}

// A peer that states the whole length, sends half and closes: the whole read keeps the half that
// came and fails with the cut.
TEST(WholeRead, ABodyCutShortKeepsWhatCameAndFails) {
  const std::string body = Pattern(2 << 20);
  FakeServer server;
  server.SetHandler([&](const testsupport::RecordedRequest&) {
    FakeResponse r = FakeResponse::Status(200, body);
    r.truncateBody = true;
    return r;
  });
  auto client = InitExclusiveHTTPClient({});
  auto resp = Execute(Get(client, server, "/cut"));
  ASSERT_TRUE(resp) << resp.error().message();
  std::string out;
  auto st = ReadRestInto(*resp->Body(), resp->ContentLength(), kMaxWholeBody, out);
  ASSERT_FALSE(st);
  EXPECT_EQ(out.size(), body.size() / 2);
  EXPECT_TRUE(out == body.substr(0, out.size()));
}

}  // namespace
}  // namespace qiz::http
