/*
 * Drives ZipWriter and ZipDeflater through whole archives in memory, then checks the result by
 * handing it to readers that share no code with them: the unzip program and Python's zipfile. Most
 * tests follow one path: entries go into a StringWriter, the bytes are saved to a temporary file,
 * and the readers' listing is compared with what went in. The writer usually lives in an inner
 * block, so it is closed and destroyed before its output is looked at. The remaining checks
 * compare raw bytes, or expect calls made out of order and failing outputs to return errors.
 */
#include "util/zip.hpp"
#include "support/helpers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/zip_reader.hpp"
#include "util/checksum.hpp"

namespace util {
namespace {

namespace fs = std::filesystem;

class ZipArchive : public ::testing::Test {
 protected:
  // The stream is a temporary, destroyed at the end of its statement, so the bytes are flushed and
  // the file closed before a reader gets the path. The name is fixed: a second call in the same
  // test replaces the first archive.
  fs::path Save(const std::string& bytes) {
    const fs::path p = dir_ / "a.zip";
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  testsupport::TempDir tmp_{"vokt-zip"};
  // Initialized from tmp_, so it must stay declared after it: members are built in declaration
  // order.
  const fs::path dir_ = tmp_.path();
};

// The seed is fixed, so every run gets the same bytes and a failure can be repeated. A longer
// result begins with the shorter one.
std::string Incompressible(size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST_F(ZipArchive, EntriesReadBackExactlyByIndependentReaders) {
  const std::string text(100000, 'x');
  const std::string noise = Incompressible(300000);  // more than one output buffer
  StringWriter out;
  {
    ZipWriter zw(out);
    ASSERT_TRUE(zw.CreateHeader("src/", ZipWriter::Method::Store));
    auto w = zw.CreateHeader("src/main.py", ZipWriter::Method::Deflate);
    ASSERT_TRUE(w);
    // Written in pieces: the checksum and the sizes run across writes.
    ASSERT_TRUE((*w)->Write(text.substr(0, 10)));
    ASSERT_TRUE((*w)->Write(text.substr(10)));
    // Nothing ends an entry explicitly: opening the next one, or closing the archive, finishes the
    // one before. This entry gets no write at all and must still come out as a valid empty file.
    ASSERT_TRUE(zw.CreateHeader("empty.txt", ZipWriter::Method::Deflate));
    w = zw.CreateHeader("数据/noise.bin", ZipWriter::Method::Deflate);
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->Write(noise));
    w = zw.CreateHeader("stored.txt", ZipWriter::Method::Store);
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->Write("plain"));
    ASSERT_TRUE(zw.Close());
  }
  const auto path = Save(out.out);
  auto unzip = testsupport::TestZipWithUnzip(path);
  EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;

  std::string err;
  auto listing = testsupport::ReadZipWithPython(path, &err);
  ASSERT_TRUE(listing) << err;
  EXPECT_EQ(listing->badFile, "");
  // An ASSERT, because the loop below indexes five entries.
  ASSERT_EQ(listing->entries.size(), 5u);
  struct Want {
    const char* name;
    int method;
    int flags;
    std::string data;
  };
  // Flag 0x8 says that the checksum and sizes follow the data, as they must when the header goes
  // out first; a directory has no data and so no flag. 0x808 adds 0x800, the UTF-8 mark, for the
  // one name beyond ASCII.
  const Want want[] = {{"src/", 0, 0, ""},
                       {"src/main.py", 8, 0x8, text},
                       {"empty.txt", 8, 0x8, ""},
                       {"数据/noise.bin", 8, 0x808, noise},
                       {"stored.txt", 0, 0x8, "plain"}};
  for (size_t i = 0; i < 5; ++i) {
    const auto& e = listing->entries[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.method, want[i].method);
    EXPECT_EQ(e.flags, want[i].flags);
    EXPECT_EQ(e.data, want[i].data);
    EXPECT_EQ(e.size, static_cast<long long>(want[i].data.size()));
    // No time, no permissions, no extra fields.
    EXPECT_EQ(e.dateTime, (std::vector<int>{1980, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e.externalAttr, 0);
    EXPECT_EQ(e.extraHex, "");
    EXPECT_EQ(e.createVersion, 20);
  }
  // The text compresses; the directory entry has no data at all.
  EXPECT_LT(listing->entries[1].compressedSize, 1000);
  EXPECT_EQ(listing->entries[0].compressedSize, 0);
}

// The UTF-8 mark says that a reader may decode the name as UTF-8, so it goes only on names that
// are: no surrogate, no overlong form, nothing above U+10FFFF, no sequence cut short. Every other
// name is written as its bytes, unmarked.
TEST_F(ZipArchive, OnlyNamesThatAreUtf8AreMarkedUtf8) {
  const struct {
    std::string name;
    bool utf8;
  } cases[] = {
      {"plain.txt", false},
      {"数据.txt", true},
      {"\xf0\x9f\x98\x80", true},           // U+1F600
      {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF, the last code point
      {"\xed\x9f\xbf", true},               // U+D7FF, just below the surrogates
      {"caf\xe9.txt", false},               // Latin-1
      {"\xb6\xd3\xc1\xd0", false},          // GBK
      {"\xed\xa0\xbd\xed\xb8\x80", false},  // a surrogate pair written as two code points
      {"\xc0\xaf", false},                  // '/' in an overlong form
      {"\xf4\x90\x80\x80", false},          // above U+10FFFF
      {"\xe6\x95", false},                  // cut short
  };
  StringWriter out;
  {
    ZipWriter zw(out);
    for (const auto& c : cases) {
      auto w = zw.CreateHeader(c.name, ZipWriter::Method::Store);
      ASSERT_TRUE(w);
      // The name doubles as the content, so the data check also ties each entry to its case.
      ASSERT_TRUE((*w)->Write(c.name));
    }
    ASSERT_TRUE(zw.Close());
  }
  const auto path = Save(out.out);
  auto unzip = testsupport::TestZipWithUnzip(path);
  EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;
  std::string err;
  auto listing = testsupport::ReadZipWithPython(path, &err);
  ASSERT_TRUE(listing) << err;
  ASSERT_EQ(listing->entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& e = listing->entries[i];
    SCOPED_TRACE(testing::PrintToString(cases[i].name));
    // An ASCII name is valid UTF-8 too, but needs no mark: "plain.txt" expects 0x8, "数据.txt"
    // 0x808.
    const int want = 0x8 | (cases[i].utf8 ? 0x800 : 0);
    EXPECT_EQ(e.flags, want);
    EXPECT_EQ(e.localFlags, want);
    // Compared as raw bytes, since the decoded name depends on the mark.
    EXPECT_EQ(e.rawName, cases[i].name);
    EXPECT_EQ(e.data, cases[i].name);
  }
}

TEST_F(ZipArchive, EmptyArchiveIsOnlyTheEndRecord) {
  StringWriter out;
  {
    ZipWriter zw(out);
    ASSERT_TRUE(zw.Close());
  }
  // The 4-byte signature and 18 zero bytes make the 22 bytes of an end record with no entries and
  // no comment.
  EXPECT_EQ(out.out, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  auto listing = testsupport::ReadZipWithPython(Save(out.out));
  ASSERT_TRUE(listing);
  EXPECT_TRUE(listing->entries.empty());
}

// Close is never called: leaving the block must end the open entry and write the directory. The
// output is declared outside the block, so it outlives the writer.
TEST_F(ZipArchive, DestructorFinishesAnArchiveLeftOpen) {
  StringWriter out;
  {
    ZipWriter zw(out);
    auto w = zw.CreateHeader("a.txt", ZipWriter::Method::Deflate);
    ASSERT_TRUE(w);
    ASSERT_TRUE((*w)->Write("hello"));
  }
  auto listing = testsupport::ReadZipWithPython(Save(out.out));
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 1u);
  EXPECT_EQ(listing->entries[0].data, "hello");
}

TEST_F(ZipArchive, MoreEntriesThanTheClassicRecordCountsUseZip64) {
  StringWriter out;
  // Above 65535, the most that the classic end record's 16-bit count can hold. Directory entries
  // carry no data, which keeps the archive small.
  constexpr int kEntries = 70000;
  {
    ZipWriter zw(out);
    for (int i = 0; i < kEntries; ++i) {
      std::string name = "d";
      name += std::to_string(i);
      name += '/';
      ASSERT_TRUE(zw.CreateHeader(name, ZipWriter::Method::Store));
    }
    ASSERT_TRUE(zw.Close());
  }
  const auto path = Save(out.out);
  testsupport::RunOptions o;
  o.args = {"-c",
            "import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); "
            "print(len(n), n[0], n[-1])",
            path.string()};
  auto r = testsupport::RunProgram("/usr/bin/python3", o, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(r.out, "70000 d0/ d69999/\n") << r.err;
  EXPECT_EQ(testsupport::TestZipWithUnzip(path).status, 0);
}

// Entries compressed apart by a ZipDeflater, in pieces of any size, and added raw give the bytes
// of the same entries written through CreateHeader.
TEST_F(ZipArchive, RawEntriesMatchEntriesCompressedByTheWriter) {
  const std::string text(500000, 'y');
  const std::string noise = Incompressible(700000);
  const std::pair<std::string, std::string> files[] = {
      {"a.txt", text}, {"b/noise.bin", noise}, {"empty", ""}, {"c.txt", text + noise}};
  StringWriter direct;
  {
    ZipWriter zw(direct);
    ASSERT_TRUE(zw.CreateHeader("b/", ZipWriter::Method::Store));
    for (const auto& [name, data] : files) {
      auto w = zw.CreateHeader(name, ZipWriter::Method::Deflate);
      ASSERT_TRUE(w);
      // substr clamps the last piece: 700000 bytes go as 262144, 262144 and 175712. For the empty
      // file the loop does not run.
      for (size_t at = 0; at < data.size(); at += 256 * 1024)
        ASSERT_TRUE((*w)->Write(std::string_view(data).substr(at, 256 * 1024)));
    }
    ASSERT_TRUE(zw.Close());
  }
  StringWriter raw;
  {
    ZipWriter zw(raw);
    // One deflater serves all the files in turn; Begin starts each one afresh.
    ZipDeflater d;
    ASSERT_TRUE(zw.CreateHeader("b/", ZipWriter::Method::Store));
    for (const auto& [name, data] : files) {
      std::vector<std::string> pieces;
      // Copies each piece, so the views need not outlive the call. The check is an EXPECT because
      // ASSERT cannot be used in a function that returns a value.
      const auto keep = [&](std::string_view p) -> Status {
        EXPECT_LE(p.size(), ZipDeflater::kPiece);
        pieces.emplace_back(p);
        return Ok();
      };
      ASSERT_TRUE(d.Begin());
      for (size_t at = 0; at < data.size(); at += 256 * 1024)
        ASSERT_TRUE(d.Deflate(std::string_view(data).substr(at, 256 * 1024), false, keep));
      // Ends the stream and hands over what is still held back. For the empty file this is the
      // only call, and it must still yield a complete stream.
      ASSERT_TRUE(d.Deflate({}, true, keep));
      ASSERT_TRUE(zw.CreateRawHeader(name, ZipWriter::Method::Deflate));
      for (const auto& p : pieces) ASSERT_TRUE(zw.WriteRaw(p));
      // The checksum and size are those of the uncompressed data, which the writer never sees
      // here. The entry is over after this, so the next WriteRaw must fail, and the final
      // comparison shows that it added no bytes.
      ASSERT_TRUE(zw.EndRaw(Crc32(data), data.size()));
      EXPECT_FALSE(zw.WriteRaw("late"));
    }
    EXPECT_FALSE(zw.CreateRawHeader("dir/", ZipWriter::Method::Store));
    ASSERT_TRUE(zw.Close());
  }
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not megabytes of binary.
  EXPECT_TRUE(raw.out == direct.out) << raw.out.size() << " bytes, not " << direct.out.size();
  EXPECT_EQ(testsupport::TestZipWithUnzip(Save(raw.out)).status, 0);
}

class FailingWriter final : public Writer {
 public:
  Status Write(std::string_view) override { return Fail("disk full"); }
};

TEST_F(ZipArchive, MisuseAndOutputFailuresAreErrors) {
  StringWriter out;
  ZipWriter zw(out);
  // The trailing slash makes this a directory whatever the method says: opening it succeeds and
  // only the write is refused. That refusal does not spoil the archive, as Close still succeeds.
  auto d = zw.CreateHeader("dir/", ZipWriter::Method::Deflate);
  ASSERT_TRUE(d);
  auto st = (*d)->Write("x");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "zip: write to directory");
  ASSERT_TRUE(zw.Close());
  EXPECT_FALSE(zw.CreateHeader("late", ZipWriter::Method::Deflate));

  // The output fails only at the flush: Close reports it.
  FailingWriter bad;
  ZipWriter zb(bad);
  // Succeeds although the output is broken, because the header is only buffered so far.
  ASSERT_TRUE(zb.CreateHeader("a", ZipWriter::Method::Deflate));
  auto closed = zb.Close();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "disk full");
}

}  // namespace
}  // namespace util
