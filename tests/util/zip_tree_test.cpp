// Packing a folder: the archive's order and names, the same bytes on any number of threads, the
// failures met in the walk's order, and the end of a canceled packing.
#include "util/zip_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "support/helpers.hpp"
#include "support/zip_reader.hpp"
#include "util/heap.hpp"

namespace util {
namespace {

namespace fs = std::filesystem;
using Step = ZipTreeError::Step;
using Packed = std::expected<void, ZipTreeError>;

// Files are read in parts of this size; sizes around it cut them at and beside the seams.
constexpr size_t kPart = 512 * 1024;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Describe(const Packed& r) {
  if (r) return "packed";
  return testing::PrintToString(static_cast<int>(r.error().step)) + " " + r.error().path + ": " +
         r.error().cause.message();
}

size_t Threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class ZipTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = dir_ / "src";
    zip_ = dir_ / "out.zip";
    fs::create_directories(src_);
  }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((src_ / rel).parent_path());
    std::ofstream(src_ / rel, std::ios::binary) << text;
  }
  std::string Noise(size_t n) {
    std::string b(n, '\0');
    for (char& c : b) c = static_cast<char>(rng_());
    return b;
  }
  std::string Text(size_t n) {
    std::string t;
    while (t.size() < n)
      t += "def step(self, batch): return self.model(batch) # " + std::to_string(rng_() % 1000) +
           "\n";
    return t.substr(0, n);
  }
  // Packs src into out.zip with the options, into an archive over `out` (the file's own when
  // null), closed after; the archive's bytes and the result.
  std::pair<std::string, Packed> PackWith(const ZipTreeOptions& o, Writer* out = nullptr) {
    auto f = File::Open(zip_.string(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_TRUE(f);
    Packed r;
    {
      ZipWriter zw(out != nullptr ? *out : *f);
      r = ZipTree(zw, src_.string() + "/", o);
      EXPECT_TRUE(zw.Close() || !r);
    }
    return {Read(zip_), r};
  }
  std::vector<testsupport::ZipEntry> Entries() {
    std::string err;
    auto l = testsupport::ReadZipWithPython(zip_, &err);
    EXPECT_TRUE(l) << err;
    if (!l) return {};
    EXPECT_EQ(l->badFile, "");
    return l->entries;
  }

  testsupport::TempDir tmp_{"vokt-ziptree"};
  const fs::path& dir_ = tmp_.path();
  fs::path src_;
  fs::path zip_;
  std::mt19937_64 rng_{3};
};

TEST_F(ZipTreeTest, NamesInByteOrderDirectoriesFirstUtf8Marked) {
  Write("é.txt", "e");
  Write("a.txt", "a");
  Write("B.txt", "b");
  Write("a/x", "x");
  ASSERT_TRUE(PackWith({}).second);
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : Entries()) got.emplace_back(e.name, e.flags);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"B.txt", 0x8}, {"a/", 0}, {"a/x", 0x8}, {"a.txt", 0x8}, {"é.txt", 0x808}}));
}

// A name is marked UTF-8 only when it is: a folder may hold names in a legacy encoding (here
// Latin-1), which are written as their bytes, unmarked, in both headers. Readers that decode a
// marked name as UTF-8 must then open the archive, and find every name's bytes as they were.
TEST_F(ZipTreeTest, OnlyNamesThatAreUtf8AreMarkedUtf8) {
  Write("a.txt", "ascii");
  Write("é.txt", "utf-8");
  Write("\xff.txt", "latin-1");
  Write("caf\xe9/menu", "latin-1 folder");
  ASSERT_TRUE(PackWith({}).second);
  auto unzip = testsupport::TestZipWithUnzip(zip_);
  EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;

  struct Want {
    std::string name;
    int flags;
    std::string data;
  };
  const std::vector<Want> want = {{"a.txt", 0x8, "ascii"},
                                  {"caf\xe9/", 0, ""},
                                  {"caf\xe9/menu", 0x8, "latin-1 folder"},
                                  {"é.txt", 0x808, "utf-8"},
                                  {"\xff.txt", 0x8, "latin-1"}};
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(want[i].name));
    EXPECT_EQ(entries[i].rawName, want[i].name);
    EXPECT_EQ(entries[i].localRawName, want[i].name);
    EXPECT_EQ(entries[i].flags, want[i].flags);
    EXPECT_EQ(entries[i].localFlags, want[i].flags);
    EXPECT_EQ(entries[i].data, want[i].data);
  }
}

// The ways packing may spread its work: on the calling thread (the reference), on a pool, and on
// a pool whose bounds are so small that the reading waits for the writing at every step.
const ZipTreeOptions kTunings[] = {
    {.workers = 1},
    {.workers = 4},
    {.workers = 3, .queueLength = 2},
    {.workers = 3, .queueBytes = 64 << 10},
};

class PoolPacking : public ZipTreeTest {
 protected:
  void SetUp() override {
    ZipTreeTest::SetUp();
    // Large files (many parts) ahead of small ones, as in a tree with data beside code; empty
    // files and folders; a name beyond ASCII.
    Write("data/a-weights.bin", Noise(900 << 10));
    Write("data/b-corpus.txt", Text(2 << 20));
    Write("data/c-mixed.bin", Text(300 << 10) + Noise(400 << 10));
    for (int i = 0; i < 120; ++i) {
      const size_t n = rng_() % 20000;
      Write("src/p" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py",
            i % 3 == 0 ? Noise(n) : Text(n));
    }
    Write("src/empty.txt", "");
    Write("src/数据.txt", Text(5000));
    fs::create_directories(src_ / "src" / "empty" / "deeper");
  }
};

TEST_F(PoolPacking, EveryTuningMakesTheSameArchive) {
  const size_t threads = Threads();
  const auto [want, wantSt] = PackWith(kTunings[0]);
  ASSERT_TRUE(wantSt) << Describe(wantSt);
  for (const auto& t : kTunings) {
    SCOPED_TRACE(testing::Message() << t.workers << " workers, queue " << t.queueLength << ", "
                                    << t.queueBytes << " bytes");
    const auto [got, st] = PackWith(t);
    ASSERT_TRUE(st) << Describe(st);
    EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
    EXPECT_EQ(Threads(), threads);
  }
  // Independent readers take it: every entry, with the bytes it was made from.
  EXPECT_EQ(testsupport::TestZipWithUnzip(zip_).status, 0);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 136u);  // 11 folders, 125 files
  EXPECT_EQ(entries[0].name, "data/");
  EXPECT_EQ(entries[1].name, "data/a-weights.bin");
  EXPECT_EQ(entries[1].size, 900 << 10);
  EXPECT_TRUE(entries[2].data == Read(src_ / "data" / "b-corpus.txt"));
  EXPECT_TRUE(entries[3].data == Read(src_ / "data" / "c-mixed.bin"));
}

// A file is read to its end, whatever its size said and wherever that end falls among the parts
// it is read in; and to the same archive on any number of threads.
TEST_F(ZipTreeTest, EveryFileIsReadToItsEnd) {
  const size_t sizes[] = {0, 1, kPart - 1, kPart, kPart + 1, 2 * kPart, 3 * kPart + 7};
  std::vector<std::pair<std::string, std::string>> want;
  for (const size_t n : sizes) {
    const std::string name = "f" + std::to_string(n);
    want.emplace_back(name, n % 2 == 0 ? Text(n) : Noise(n));
    Write(name, want.back().second);
  }
  // Its size says 0, and it holds the process's command line.
  fs::create_symlink("/proc/self/cmdline", src_ / "proc");
  want.emplace_back("proc", Read("/proc/self/cmdline"));
  ASSERT_FALSE(want.back().second.empty());
  std::sort(want.begin(), want.end());

  const auto [archive, st] = PackWith({.workers = 1});
  ASSERT_TRUE(st) << Describe(st);
  for (const auto& t : kTunings) {
    SCOPED_TRACE(t.workers);
    const auto [got, st] = PackWith(t);
    ASSERT_TRUE(st) << Describe(st);
    EXPECT_TRUE(got == archive) << got.size() << " bytes, not " << archive.size();
  }
  EXPECT_EQ(testsupport::TestZipWithUnzip(zip_).status, 0);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(entries[i].name, want[i].first);
    EXPECT_TRUE(entries[i].data == want[i].second)
        << want[i].first << ": " << entries[i].data.size() << " bytes";
  }
}

// A failure part way through the walk leaves, with any tuning, the archive that packing on one
// thread leaves (what came before, finished), with the same reason, and no thread behind.
TEST_F(PoolPacking, FailuresEndAsOnOneThread) {
  const size_t threads = Threads();
  struct Case {
    const char* what;
    std::function<void()> make, undo;
    Step step;
    fs::path path;
    std::string cause;
  };
  const Case cases[] = {
      {"a pipe after large files (the walk refuses it)",
       [&] { ASSERT_EQ(::mkfifo((src_ / "data" / "d-pipe").c_str(), 0600), 0); },
       [&] { fs::remove(src_ / "data" / "d-pipe"); }, Step::Open, src_ / "data" / "d-pipe",
       "not a regular file: " + (src_ / "data" / "d-pipe").string()},
      {"a link to a folder (its read fails)",
       [&] { fs::create_directory_symlink(src_ / "src", src_ / "src" / "p3" / "link"); },
       [&] { fs::remove(src_ / "src" / "p3" / "link"); }, Step::Copy, src_ / "src" / "p3" / "link",
       "read " + (src_ / "src" / "p3" / "link").string() + ": is a directory"},
      {"a dangling link", [&] { fs::create_symlink(dir_ / "gone", src_ / "src" / "p5" / "m0"); },
       [&] { fs::remove(src_ / "src" / "p5" / "m0"); }, Step::Open, src_ / "src" / "p5" / "m0",
       "open " + (src_ / "src" / "p5" / "m0").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto [want, wantSt] = PackWith(kTunings[0]);
    ASSERT_FALSE(wantSt);
    EXPECT_EQ(wantSt.error().step, c.step);
    EXPECT_EQ(wantSt.error().path, c.path.string());
    EXPECT_EQ(wantSt.error().cause.message(), c.cause);
    for (const auto& t : kTunings) {
      SCOPED_TRACE(testing::Message() << t.workers << " workers, queue " << t.queueLength);
      const auto [got, st] = PackWith(t);
      EXPECT_EQ(Describe(st), Describe(wantSt));
      EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
      EXPECT_EQ(Threads(), threads);
    }
    EXPECT_EQ(testsupport::TestZipWithUnzip(zip_).status, 0);
    c.undo();
  }

  // An archive that cannot be written: the failure is met at the same point of the archive.
  std::ofstream(dir_ / "ro.zip") << "";
  std::string want;
  for (const auto& t : kTunings) {
    auto f = File::Open((dir_ / "ro.zip").string(), O_RDONLY);
    ASSERT_TRUE(f);
    ZipWriter zw(*f);
    const auto st = ZipTree(zw, src_.string() + "/", t);
    ASSERT_FALSE(st);
    if (want.empty()) want = Describe(st);
    EXPECT_EQ(Describe(st), want);
    EXPECT_TRUE(st.error().step == Step::Entry || st.error().step == Step::Copy) << want;
    EXPECT_EQ(Threads(), threads);
  }
}

// Workers that cannot be had (an address space too small for their stacks) leave the packing to
// fewer of them, or to the calling thread: it works as on one thread, with the same archive.
TEST_F(PoolPacking, WorkersThatCannotStartLeaveTheWorkToOthers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit a bounded address space";
#endif
  const auto [want, wantSt] = PackWith(kTunings[0]);
  ASSERT_TRUE(wantSt);
  const std::string out = (dir_ / "bounded.zip").string();
  for (const long room : {0L, 12L << 20}) {
    SCOPED_TRACE(room);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The address space in use, and `room` more: no thread stack of 8 MiB fits, or one.
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t limit = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + (4 << 20) + room);
      const rlimit r{limit, limit};
      if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(3);
      try {
        auto f = File::Open(out, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (!f) ::_exit(4);
        ZipWriter zw(*f);
        auto st = ZipTree(zw, src_.string() + "/", {.workers = 8});
        if (!st) std::fprintf(stderr, "%s\n", Describe(st).c_str());
        ::_exit(st && zw.Close() ? 0 : 1);
      } catch (...) {
        ::_exit(5);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Read(out) == want);
  }
}

// Reading runs far ahead of compressing, most of all through holes: what is held on the way is
// bounded all the same, so the packing's peak stays within 64 MiB on any number of threads.
TEST_F(ZipTreeTest, MemoryStaysWithinItsBoundWhateverTheTree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own memory is no measure of the packing's";
#endif
  for (const char* name : {"a-zeros", "b-zeros", "c-zeros"}) {
    auto f = File::Open((src_ / name).string(), O_WRONLY | O_CREAT, 0600);
    ASSERT_TRUE(f);
    ASSERT_EQ(::ftruncate(f->fd(), off_t{256} << 20), 0);
  }
  Write("d-noise.bin", Noise(24 << 20));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As the program sets up its heap; the archive goes nowhere.
    TuneHeap();
    auto f = File::Open("/dev/null", O_WRONLY);
    if (!f) ::_exit(4);
    ZipWriter zw(*f);
    auto st = ZipTree(zw, src_.string() + "/", {.workers = kZipTreeMaxWorkers});
    ::_exit(st && zw.Close() ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LE(usage.ru_maxrss, 64L << 10) << "KiB at the peak";
}

// The archive's file, whose first write cancels the packing.
class CancelingWriter final : public Writer {
 public:
  CancelingWriter(Writer& out, const Context& ctx) : out_(out), ctx_(ctx) {}
  Status Write(std::string_view data) override {
    ctx_.Cancel();
    return out_.Write(data);
  }

 private:
  Writer& out_;
  Context ctx_;
};

// Canceled, packing ends at once: before a file of gigabytes is read, or before anything is,
// with an archive that holds what was written (ended where it was cut) and no thread behind.
TEST_F(ZipTreeTest, ACanceledPackingEndsAtOnce) {
  const size_t threads = Threads();
  Write("a-noise.bin", Noise(3 << 20));
  constexpr uint64_t kHuge = uint64_t{8} << 30;  // holes: nothing on the disk, zeros to read
  {
    auto f = File::Open((src_ / "b-zeros").string(), O_WRONLY | O_CREAT, 0600);
    ASSERT_TRUE(f);
    ASSERT_EQ(::ftruncate(f->fd(), static_cast<off_t>(kHuge)), 0);
  }
  // The writer's first flush (a megabyte of output, within the noise) cancels.
  Context ctx = Context().WithCancel();
  auto f = File::Open(zip_.string(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(f);
  CancelingWriter out(*f, ctx);
  const auto [archive, st] = PackWith({.workers = 4, .ctx = ctx}, &out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().step, Step::Canceled);
  EXPECT_EQ(st.error().cause.message(), kContextCanceled);
  EXPECT_EQ(Threads(), threads);
  EXPECT_EQ(testsupport::TestZipWithUnzip(zip_).status, 0);
  const auto entries = Entries();
  ASSERT_LE(entries.size(), 1u);
  if (!entries.empty()) {
    EXPECT_EQ(entries[0].name, "a-noise.bin");
    EXPECT_TRUE(Read(src_ / "a-noise.bin").starts_with(entries[0].data));
  }

  // Canceled before it starts: no entry at all.
  Context done = Context().WithCancel();
  done.Cancel();
  const auto [empty, canceled] = PackWith({.workers = 4, .ctx = done});
  EXPECT_EQ(Describe(canceled), Describe(st));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace util
