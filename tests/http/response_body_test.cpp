// Reading a received body whole: into one buffer of the announced length, or by taking over the
// bytes a body holds in memory.
#include "http/response.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/helpers.hpp"
#include "support/string_body.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::Pattern;
using testsupport::PatternByte;

// Delivers its bytes in pieces of at most `piece`, noting the room of every read; may fail
// after `failAfter` bytes.
class PiecewiseBody final : public qiz::http::ResponseBody {
 public:
  PiecewiseBody(std::string data, size_t piece, size_t failAfter = std::string::npos)
      : data_(std::move(data)), piece_(piece), failAfter_(failAfter) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    rooms.push_back(buf.size());
    if (pos_ >= failAfter_) return util::Fail("connection reset by peer");
    size_t n = std::min({buf.size(), piece_, data_.size() - pos_, failAfter_ - pos_});
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  util::Status Close() override {
    closed = true;
    return {};
  }
  size_t Delivered() const { return pos_; }
  std::vector<size_t> rooms;
  bool closed = false;

 private:
  std::string data_;
  size_t piece_;
  size_t failAfter_;
  size_t pos_ = 0;
};

qiz::http::Response ResponseOf(std::shared_ptr<qiz::http::ResponseBody> body, int64_t length) {
  qiz::http::HttpResponse hr;
  hr.StatusCode = 200;
  hr.Status = "200 OK";
  hr.ContentLength = length;
  hr.Body = std::move(body);
  return qiz::http::Response(std::move(hr), 1ms);
}

TEST(ResponseBodyRead, WholeBodyWhateverTheAnnouncedLength) {
  const std::string data = Pattern(300000);
  struct Case {
    std::string name;
    int64_t announced;
    size_t piece;
  };
  const std::vector<Case> cases = {
      {"length announced", int64_t(data.size()), 65536},
      {"no length", -1, 65536},
      {"no length, small pieces", -1, 1000},
      {"announced longer than sent", int64_t(data.size()) + 5000, 40000},
      {"announced shorter than sent", 1000, 70000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = std::make_shared<PiecewiseBody>(data, c.piece);
    auto got = ResponseOf(body, c.announced).ReadBody();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(*got == data);
    EXPECT_TRUE(body->closed);
  }
  // Bodies of several MiB without a length, or beyond the one announced, come whole and in
  // order, however the pieces fall.
  const std::string large = Pattern((size_t{5} << 20) + 12345);
  const std::vector<Case> largeCases = {
      {"no length", -1, 100000},
      {"no length, pieces of 1 MiB and a byte", -1, (size_t{1} << 20) + 1},
      {"announced shorter than sent", 3000000, 65536},
  };
  for (const auto& c : largeCases) {
    SCOPED_TRACE("large, " + c.name);
    auto body = std::make_shared<PiecewiseBody>(large, c.piece);
    auto got = ResponseOf(body, c.announced).ReadBody();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(*got == large);
  }
  auto empty = std::make_shared<PiecewiseBody>("", 10);
  auto none = ResponseOf(empty, 0).ReadBody();
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
}

// The bytes of Pattern(size), made as they are read, in pieces of at most `piece`; notes the room
// of every read.
class PatternBody final : public qiz::http::ResponseBody {
 public:
  PatternBody(size_t size, size_t piece) : size_(size), piece_(piece) {}
  util::Result<size_t> Read(std::span<char> buf) override {
    rooms.push_back(buf.size());
    const size_t n = std::min({buf.size(), piece_, size_ - pos_});
    for (size_t k = 0; k < n; ++k, ++pos_) buf[k] = PatternByte(pos_);
    return n;
  }
  util::Status Close() override { return {}; }
  std::vector<size_t> rooms;

 private:
  size_t size_;
  size_t piece_;
  size_t pos_ = 0;
};

TEST(ResponseBodyRead, AnAnnouncedLengthIsReadStraightIntoOneBufferOfThatSize) {
  // Up to the limit of a whole read, whatever the length: a body of 80 MiB is no exception.
  for (const size_t size : {size_t{3} << 20, size_t{80} << 20}) {
    SCOPED_TRACE(size);
    auto body = std::make_shared<PatternBody>(size, size_t(1) << 20);
    auto got = ResponseOf(body, int64_t(size)).ReadBody();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), size);
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i) wrong += (*got)[i] != PatternByte(i);
    EXPECT_EQ(wrong, 0u);
    // No buffer grown piece by piece, nor copied into a larger one: the first read is offered
    // the whole length, and the text takes no more room than that.
    ASSERT_FALSE(body->rooms.empty());
    EXPECT_EQ(body->rooms.front(), size);
    EXPECT_EQ(got->capacity(), size);
  }
}

TEST(ResponseBodyRead, BytesHeldInMemoryAreTakenOverNotCopied) {
  std::string data = Pattern(1 << 20);
  const char* held = data.data();
  auto got = ResponseOf(testsupport::NewStringBody(std::move(data)), 1 << 20).ReadBody();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), size_t(1) << 20);
  EXPECT_EQ(got->data(), held);

  // Part of it read already: the rest still comes whole.
  auto body = testsupport::NewStringBody("0123456789");
  char two[2];
  ASSERT_EQ(body->Read(two).value_or(0), 2u);
  auto rest = body->ReadAllAndClose();
  ASSERT_TRUE(rest);
  EXPECT_EQ(*rest, "23456789");
  EXPECT_FALSE(body->Read(two));  // closed
}

TEST(ResponseBodyRead, AFailedReadFailsTheWholeAndClosesTheBody) {
  for (int64_t announced : {int64_t(-1), int64_t(200000)}) {
    SCOPED_TRACE(announced);
    auto body = std::make_shared<PiecewiseBody>(Pattern(200000), 30000, 100000);
    auto got = ResponseOf(body, announced).ReadBody();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "connection reset by peer");
    EXPECT_TRUE(body->closed);
  }
  auto closed = testsupport::NewStringBody("abc");
  ASSERT_TRUE(closed->Close());
  EXPECT_FALSE(ResponseOf(closed, 3).ReadBody());

  // What came before the failure is kept, however much it was.
  for (const size_t before : {size_t{100000}, (size_t{3} << 20) + 7}) {
    SCOPED_TRACE(before);
    const std::string data = Pattern(before + 50000);
    PiecewiseBody body(data, 65536, before);
    std::string out;
    auto st = qiz::http::ReadRestInto(body, -1, qiz::http::kMaxWholeBody, out);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "connection reset by peer");
    EXPECT_TRUE(out == data.substr(0, before));
  }
}

TEST(ResponseBodyRead, AWholeReadStopsAtItsLimit) {
  constexpr int64_t kLimit = 1 << 20;
  const std::string data = Pattern(3 << 20);
  struct Case {
    std::string name;
    size_t size;  // bytes the body holds
    int64_t announced;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"at the limit, announced", kLimit, kLimit, true},
      {"at the limit, no length", kLimit, -1, true},
      {"one byte beyond, no length", kLimit + 1, -1, false},
      {"beyond, announced below the limit", 3 << 20, 1000, false},
      {"far beyond, no length", 3 << 20, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = std::make_shared<PiecewiseBody>(data.substr(0, c.size), 100000);
    auto got = ResponseOf(body, c.announced).ReadBody(kLimit);
    EXPECT_TRUE(body->closed);
    // Never more is taken from the peer than one byte beyond the limit.
    EXPECT_LE(body->Delivered(), size_t(kLimit) + 1);
    if (c.fits) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_TRUE(*got == data.substr(0, c.size));
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "response body too large: more than 1 MiB");
  }

  // An announced length beyond the limit fails before anything is read.
  auto stated = std::make_shared<PiecewiseBody>(data, 100000);
  auto got = ResponseOf(stated, int64_t(3) << 20).ReadBody(kLimit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "response body too large: more than 1 MiB");
  EXPECT_TRUE(stated->rooms.empty());

  // Bytes held in memory count as well; a limit that is no whole number of MiB is in bytes.
  auto held = testsupport::NewStringBody(Pattern(1001));
  auto all = held->ReadAllAndClose(1000);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message(), "response body too large: more than 1000 bytes");

  // Without a limit of its own a whole read stops at 256 MiB.
  auto big = std::make_shared<PiecewiseBody>("", 10);
  auto none = ResponseOf(big, (int64_t(256) << 20) + 1).ReadBody();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "response body too large: more than 256 MiB");
}

// The most the heap grows while a body is read whole and refused at its limit, the heap kept as
// the program keeps it (every block from the heap itself, none given back when freed, so a
// block freed on the way is room still taken): the limit and a little, whatever the framing.
// The allocator of a sanitizer build keeps its own books.
TEST(ResponseBodyRead, ABodyRefusedAtItsLimitTakesNoMoreThanTheLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator is not the heap the program tunes";
#else
  constexpr int64_t kLimit = int64_t(64) << 20;
  constexpr size_t kEndless = SIZE_MAX / 2;
  struct Case {
    std::string name;
    int64_t announced;
  };
  const std::vector<Case> cases = {
      {"no length", -1},
      {"a length below the limit, and more after it", int64_t(1) << 20},
      {"a length beyond the limit", kLimit + 1},
  };
  // The program's tuning for the length of the test, the allocator's defaults after it.
  struct HeapKept {
    HeapKept() {
      mallopt(M_MMAP_MAX, 0);
      mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    }
    ~HeapKept() {
      mallopt(M_MMAP_MAX, 65536);
      mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
  } kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    malloc_trim(0);
    const size_t before = mallinfo2().arena;
    {
      auto body = std::make_shared<PatternBody>(kEndless, size_t{1} << 20);
      auto got = ResponseOf(body, c.announced).ReadBody(kLimit);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "response body too large: more than 64 MiB");
    }
    EXPECT_LE(mallinfo2().arena - before, size_t(kLimit) + (size_t{4} << 20));
  }
#endif
}

}  // namespace
