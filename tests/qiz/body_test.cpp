/*
 * Checks request bodies made from strings, files, sections of files and readers: their size,
 * digest, content, rewinding and closing. Bytes flow from a source stream through a body or a tee,
 * which hands a copy to its writers on the way to the caller. Small readers and writers play the
 * source and the target of the copy, some with a built-in failure or a count of closes. Rewinding
 * needs a fixed order of mark, read and reset, since a reset without a mark is an error. The file
 * tests share a fixture that puts sixteen known bytes on disk.
 */
#include "qiz/body.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "qiz/core_support.hpp"
#include "util/checksum.hpp"
#include "util/crypto.hpp"

namespace {

using coretest::Md5Of;

// The error is looked at only when the check fails, so a good result is not asked for one. A
// failed read counts as a test failure and yields an empty string, so the caller's comparison
// still runs.
std::string Drain(util::Reader& r) {
  auto all = util::ReadAll(r);
  EXPECT_TRUE(all.has_value()) << all.error().message();
  return all.value_or("");
}

// Makes a single Read call, so a short read gives fewer than n bytes; the buffer is cut to the
// count that came.
std::string ReadN(util::Reader& r, size_t n) {
  std::string buf(n, '\0');
  auto got = r.Read(buf);
  EXPECT_TRUE(got.has_value());
  buf.resize(got.value_or(0));
  return buf;
}

// A CRC-32 writer that can start over, as the object storage layer feeds through a body.
class Crc32Writer final : public qiz::Hash32, public qiz::reseter {
 public:
  util::Status Write(std::string_view data) override {
    // Carries on from the checksum so far; 0 is the start value, both for a new writer and after
    // Reset.
    crc_ = util::Crc32(data, crc_);
    return {};
  }
  uint32_t Sum32() const override { return crc_; }
  void Reset() override { crc_ = 0; }

 private:
  uint32_t crc_ = 0;
};

class FailingWriter final : public util::Writer {
 public:
  util::Status Write(std::string_view) override { return util::Fail("disk full"); }
};

// Records Close calls; its own Close fails, which Body::Close must swallow.
class ClosingReader final : public util::Reader, public util::Closer {
 public:
  // 0 bytes read means the end of the stream, so this reader is empty.
  util::Result<size_t> Read(std::span<char>) override { return 0; }
  util::Status Close() override {
    ++closed;
    return util::Fail("close failed");
  }
  // A count, not a flag, so that a second close would show.
  int closed = 0;
};
class ClosingWriter final : public util::Writer, public util::Closer {
 public:
  util::Status Write(std::string_view) override { return {}; }
  util::Status Close() override {
    ++closed;
    return {};
  }
  int closed = 0;
};

// A reader that cannot seek.
class PipeReader final : public util::Reader {
 public:
  // The reader inside could seek, but this class does not derive from util::Seeker, so a caller
  // that asks for one finds none.
  explicit PipeReader(std::string data) : inner_(std::move(data)) {}
  util::Result<size_t> Read(std::span<char> buf) override { return inner_.Read(buf); }

 private:
  util::StringReader inner_;
};

class FailingReader final : public util::Reader {
 public:
  util::Result<size_t> Read(std::span<char>) override { return util::Fail("connection reset"); }
};

// Gives a test its own file holding kContent and removes the directory afterwards.
class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name in the path keep tests that run side by side apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("vokt-body-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "content.bin").string();
    int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // sizeof counts the closing NUL, so 17 - 1 = 16 bytes are written.
    ASSERT_EQ(::write(fd, kContent, sizeof kContent - 1),
              static_cast<ssize_t>(sizeof kContent - 1));
    ::close(fd);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Opens the file anew with a position of its own, so seeks in one handle do not move another.
  std::shared_ptr<util::File> Open() {
    auto f = util::File::OpenRead(path_);
    EXPECT_TRUE(f.has_value());
    return std::make_shared<util::File>(std::move(*f));
  }

  // Each character is its own offset in hex, so an expected section can be read off: 6 bytes from
  // offset 4 are "456789".
  static constexpr char kContent[] = "0123456789abcdef";
  std::filesystem::path dir_;
  std::string path_;
};

// The forms without V2 compute a digest unasked and give a plain stream; the V2 forms compute it
// on request and wrap the stream in a tee that can be rewound.
TEST(BodyFromBytes, SizeDigestAndStreamKind) {
  struct {
    const char* name;
    std::function<util::Result<std::shared_ptr<qiz::Body>>(std::string)> make;
    bool md5;
    bool rewindable;
  } cases[] = {
      {"NewBodyFromBytes", [](std::string s) { return qiz::NewBodyFromBytes(std::move(s)); }, true,
       false},
      {"NewBodyFromString", [](std::string s) { return qiz::NewBodyFromString(std::move(s)); },
       true, false},
      {"NewBodyFromBytesV2 md5",
       [](std::string s) { return qiz::NewBodyFromBytesV2(std::move(s), true); }, true, true},
      {"NewBodyFromBytesV2",
       [](std::string s) { return qiz::NewBodyFromBytesV2(std::move(s), false); }, false, true},
      {"NewBodyFromStringV2 md5",
       [](std::string s) { return qiz::NewBodyFromStringV2(std::move(s), true); }, true, true},
      {"NewBodyFromStringV2",
       [](std::string s) { return qiz::NewBodyFromStringV2(std::move(s), false); }, false, true},
  };
  for (const auto& c : cases) {
    for (std::string content : {std::string(), std::string("{\"name\":\"job\"}")}) {
      SCOPED_TRACE(std::string(c.name) + " over \"" + content + "\"");
      auto body = c.make(content);
      ASSERT_TRUE(body.has_value());
      EXPECT_EQ((*body)->Size(), static_cast<int64_t>(content.size()));
      // Empty content still gets the digest of empty content, so "Content-Md5" is sent.
      EXPECT_EQ((*body)->ContentMD5(), c.md5 ? Md5Of(content) : "");
      EXPECT_EQ(std::dynamic_pointer_cast<qiz::TeeReadNopCloser>((*body)->Stream()) != nullptr,
                c.rewindable);
      // Computing the digest consumed nothing.
      EXPECT_EQ(Drain(**body), content);
    }
  }
  // Ties the helper to a fixed value, since the rows above compare against what it computes.
  EXPECT_EQ(Md5Of(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

TEST(Body, ReadFeedsTheWriterAndAFailedCopyFailsTheRead) {
  auto body = *qiz::NewBodyFromString("hello world");
  auto crc = std::make_shared<Crc32Writer>();
  EXPECT_EQ(body->Crc32(), 0u);  // no checksum writer yet
  body->SetWriter(crc);
  EXPECT_EQ(Drain(*body), "hello world");
  EXPECT_EQ(body->Crc32(), util::Crc32("hello world"));

  auto other = *qiz::NewBodyFromString("data");
  other->SetWriter(std::make_shared<util::StringWriter>());  // a writer, but not a checksum
  EXPECT_EQ(other->Crc32(), 0u);
  other->SetWriter(std::make_shared<FailingWriter>());
  char buf[4];
  // The source has the four bytes, but the copy to the writer fails, and the read reports the
  // writer's error.
  auto got = other->Read(buf);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "disk full");
}

// The stream's close fails, yet the writer is still closed and the body reports success.
TEST(Body, CloseClosesStreamAndWriterAndNeverFails) {
  auto stream = std::make_shared<ClosingReader>();
  auto writer = std::make_shared<ClosingWriter>();
  qiz::Body body(stream, writer, 0, "");
  EXPECT_TRUE(body.Close().has_value());
  EXPECT_EQ(stream->closed, 1);
  EXPECT_EQ(writer->closed, 1);
}

TEST(TeeReadNopCloser, CopiesToEveryWriterInOrderUntilOneFails) {
  auto tee = qiz::NewTeeReadNopCloser(std::make_shared<util::StringReader>("abcdef"));
  auto first = std::make_shared<util::StringWriter>();
  auto second = std::make_shared<util::StringWriter>();
  tee->AddWriter(first);
  tee->AddWriter(second);
  EXPECT_EQ(Drain(*tee), "abcdef");
  EXPECT_EQ(first->out, "abcdef");
  EXPECT_EQ(second->out, "abcdef");

  auto failing = qiz::NewTeeReadNopCloser(std::make_shared<util::StringReader>("xyz"));
  auto before = std::make_shared<util::StringWriter>();
  auto after = std::make_shared<util::StringWriter>();
  // The failing writer sits between the two others, so the one before it has the bytes and the one
  // after it gets none.
  failing->AddWriter(before);
  failing->AddWriter(std::make_shared<FailingWriter>());
  failing->AddWriter(after);
  char buf[8];
  auto got = failing->Read(buf);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "disk full");
  EXPECT_EQ(before->out, "xyz");
  EXPECT_EQ(after->out, "");
}

TEST(TeeReadNopCloser, MarkAndResetRules) {
  // A reader that cannot seek: no mark, no reset, Seek answers 0.
  auto pipe = qiz::NewTeeReadNopCloser(std::make_shared<PipeReader>("abc"));
  EXPECT_FALSE(pipe->IsSeekable());
  pipe->Mark();
  // -1 stands for no mark; Mark itself reports nothing when it cannot set one.
  EXPECT_EQ(pipe->MarkedPosition(), -1);
  EXPECT_EQ(pipe->Seek(2, util::Whence::Start).value(), 0);
  EXPECT_EQ(pipe->Reset().error().message(), "Mark/Reset not support");

  // A seekable one before Mark.
  auto tee = qiz::NewTeeReadNopCloser(std::make_shared<util::StringReader>("abcdef"));
  EXPECT_TRUE(tee->IsSeekable());
  EXPECT_EQ(tee->Reset().error().message(), "Mark is not called yet");

  // Mark in the middle, read on, rewind: the bytes after the mark come again.
  EXPECT_EQ(ReadN(*tee, 2), "ab");
  tee->Mark();
  EXPECT_EQ(tee->MarkedPosition(), 2);
  EXPECT_EQ(Drain(*tee), "cdef");
  ASSERT_TRUE(tee->Reset().has_value());
  EXPECT_EQ(Drain(*tee), "cdef");
}

// Unlike a body, the tee hands on the reader's close error. A reader that has no Close counts as
// closed without error.
TEST(TeeReadNopCloser, CloseClosesTheReaderAndReportsItsResult) {
  auto reader = std::make_shared<ClosingReader>();
  qiz::TeeReadNopCloser tee(reader);
  auto got = tee.Close();
  EXPECT_EQ(reader->closed, 1);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "close failed");
  EXPECT_TRUE(qiz::TeeReadNopCloser(std::make_shared<PipeReader>("")).Close().has_value());
}

TEST_F(TempFile, FileBodies) {
  auto body = qiz::NewBodyFromFile(path_);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ((*body)->Size(), 16);
  EXPECT_EQ((*body)->ContentMD5(), Md5Of(kContent));
  // The plain form streams from the file itself; the V2 form below puts a tee in front of it.
  EXPECT_NE(std::dynamic_pointer_cast<util::File>((*body)->Stream()), nullptr);
  EXPECT_EQ(Drain(**body), kContent);  // rewound after the digest
  EXPECT_TRUE((*body)->Close());

  for (bool md5 : {true, false}) {
    auto v2 = qiz::NewBodyFromFileV2(path_, md5);
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ((*v2)->Size(), 16);
    EXPECT_EQ((*v2)->ContentMD5(), md5 ? Md5Of(kContent) : "");
    auto tee = std::dynamic_pointer_cast<qiz::TeeReadNopCloser>((*v2)->Stream());
    ASSERT_NE(tee, nullptr);
    tee->Mark();
    EXPECT_EQ(Drain(*tee), kContent);
    ASSERT_TRUE(tee->Reset().has_value());
    EXPECT_EQ(Drain(*tee), kContent);
  }

  auto missing = qiz::NewBodyFromFile((dir_ / "missing").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message().find("open"), std::string::npos) << missing.error().message();
  EXPECT_FALSE(qiz::NewBodyFromFileV2((dir_ / "missing").string(), false).has_value());
}

TEST_F(TempFile, SectionBodyReadsByPositionAndRewindsWithItsChecksum) {
  auto file = Open();
  // 3 is neither the section's start nor the file's, so the checks below can tell an untouched
  // position (3) from one moved back to the start (0).
  ASSERT_TRUE(file->Seek(3, util::Whence::Start).has_value());

  auto plain = qiz::NewBodyFromSectionFileV2(file, 4, 6, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ((*plain)->ContentMD5(), "");
  EXPECT_EQ(Drain(**plain), "456789");
  // Reading by position leaves the file's own position alone.
  EXPECT_EQ(file->Seek(0, util::Whence::Current).value(), 3);

  auto body = qiz::NewBodyFromSectionFileV2(file, 4, 6, true);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ((*body)->Size(), 6);
  EXPECT_EQ((*body)->ContentMD5(), Md5Of("456789"));
  EXPECT_EQ(file->Seek(0, util::Whence::Current).value(), 0);  // sought back to the start

  auto tee = std::dynamic_pointer_cast<qiz::TeeReadNopCloser>((*body)->Stream());
  ASSERT_NE(tee, nullptr);
  auto crc = std::make_shared<Crc32Writer>();
  tee->AddWriter(crc);
  tee->Mark();
  EXPECT_EQ(tee->MarkedPosition(), 0);  // the section's start
  EXPECT_EQ(ReadN(*tee, 3), "456");
  // Reset must reach the writer too: otherwise the checksum would go on from "456" and cover
  // "456456789".
  ASSERT_TRUE(tee->Reset().has_value());
  EXPECT_EQ(crc->Sum32(), 0u);  // the checksum starts over with the rewind
  EXPECT_EQ(Drain(*tee), "456789");
  EXPECT_EQ(crc->Sum32(), util::Crc32("456789"));
}

TEST_F(TempFile, SectionEndSaturatesInsteadOfOverflowing) {
  // 10 plus the largest int64 would overflow, so the end is capped; from offset 10 the 16-byte
  // file has 6 bytes left.
  auto body = qiz::NewBodyFromSectionFileV2(Open(), 10, std::numeric_limits<int64_t>::max(), false);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(Drain(**body), "abcdef");  // up to the end of the file
}

TEST_F(TempFile, SectionDigestOfAShortFileFails) {
  // The digest needs all 100 bytes but 6 remain, so making the body fails at once. Without a
  // digest a section past the end is accepted, as the test above shows.
  auto body = qiz::NewBodyFromSectionFileV2(Open(), 10, 100, true);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message(), "calculate content-md5 occurs error: EOF");
}

TEST(BodyFromSizedReaderV2, CopiesExactlyWhatWasAskedFor) {
  struct {
    const char* name;
    int64_t size;
    bool md5;
    const char* want;     // the body's content, when it is made
    const char* failure;  // the error, otherwise
    const char* left;     // what the source still holds afterwards
  } cases[] = {
      {"exact size", 5, true, "hello", nullptr, ""},
      {"fewer bytes than the reader has", 3, false, "hel", nullptr, "lo"},
      {"everything for a negative size", -1, true, "hello", nullptr, ""},
      {"zero bytes", 0, true, "", nullptr, "hello"},
      {"more bytes than the reader has", 6, true, nullptr, "EOF", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    util::StringReader source("hello");
    auto body = qiz::NewBodyFromSizedReaderV2(source, c.size, c.md5);
    // Drained before the checks, since a failed copy has used up the source as well: asking for 6
    // of 5 bytes leaves nothing.
    EXPECT_EQ(Drain(source), c.left);
    if (c.failure != nullptr) {
      ASSERT_FALSE(body.has_value());
      EXPECT_EQ(body.error().message(), c.failure);
      continue;
    }
    ASSERT_TRUE(body.has_value()) << body.error().message();
    // The size is that of the bytes copied, not the one asked for: -1 gives 5.
    EXPECT_EQ((*body)->Size(), static_cast<int64_t>(std::strlen(c.want)));
    EXPECT_EQ((*body)->ContentMD5(), c.md5 ? Md5Of(c.want) : "");
    auto tee = std::dynamic_pointer_cast<qiz::TeeReadNopCloser>((*body)->Stream());
    ASSERT_NE(tee, nullptr);
    tee->Mark();
    EXPECT_EQ(Drain(*tee), c.want);
    ASSERT_TRUE(tee->Reset().has_value());  // the in-memory copy can be replayed
    EXPECT_EQ(Drain(*tee), c.want);
  }

  // A failure of the source comes back with its own message, not as a short copy.
  FailingReader broken;
  auto failed = qiz::NewBodyFromSizedReaderV2(broken, 4, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "connection reset");
}

}  // namespace
