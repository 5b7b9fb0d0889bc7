// Packing a folder and decrypting the upload credentials.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "cmd/code/code.hpp"
#include "support/zip_reader.hpp"
#include "util/crypto.hpp"

namespace vokt::cmd::code {
namespace {

namespace fs = std::filesystem;

class Packing : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vokt-pack-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "src");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir_ / "src" / rel).parent_path());
    std::ofstream(dir_ / "src" / rel, std::ios::binary) << text;
  }
  // Packs src into out.zip; the listing when packing worked.
  util::Status Pack(const std::string& path) {
    auto f = util::File::Open((dir_ / "out.zip").string(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_TRUE(f);
    return compressDirToZip(path, *f);
  }
  std::vector<testsupport::ZipEntry> Entries() {
    auto l = testsupport::ReadZipWithPython(dir_ / "out.zip");
    EXPECT_TRUE(l);
    return l ? l->entries : std::vector<testsupport::ZipEntry>{};
  }
  fs::path dir_;
};

TEST_F(Packing, NamesInByteOrderDirectoriesFirstUtf8Marked) {
  Write("é.txt", "e");
  Write("a.txt", "a");
  Write("B.txt", "b");
  Write("a/x", "x");
  ASSERT_TRUE(Pack((dir_ / "src").string()));
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : Entries()) got.emplace_back(e.name, e.flags);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"B.txt", 0x8}, {"a/", 0}, {"a/x", 0x8}, {"a.txt", 0x8}, {"é.txt", 0x808}}));
}

TEST_F(Packing, SpecialFilesAndLinksThatCannotBeRead) {
  Write("ok.txt", "ok");
  ASSERT_EQ(::mkfifo((dir_ / "src" / "pipe").c_str(), 0600), 0);
  auto st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  const std::string pipe = (dir_ / "src" / "pipe").string();
  EXPECT_EQ(st.error().message(), "打开文件失败[" + pipe + "]: not a regular file: " + pipe);
  // The archive of a failed packing is still finished, with what came before.
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "ok.txt");

  fs::remove(dir_ / "src" / "pipe");
  fs::create_directories(dir_ / "src" / "sub");
  fs::create_directory_symlink("sub", dir_ / "src" / "dirlink");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("写入文件内容失败: ")) << st.error().message();

  fs::remove(dir_ / "src" / "dirlink");
  // A link is read through wherever it leads; what it leads to must still be a file.
  std::ofstream(dir_ / "outside.txt", std::ios::binary) << "shared";
  fs::create_symlink(dir_ / "outside.txt", dir_ / "src" / "out");
  st = Pack((dir_ / "src").string());
  ASSERT_TRUE(st) << st.error().message();
  entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "out");
  EXPECT_EQ(entries[1].data, "shared");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "pipe", dir_ / "src" / "topipe");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  const std::string topipe = (dir_ / "src" / "topipe").string();
  EXPECT_EQ(st.error().message(), "打开文件失败[" + topipe + "]: not a regular file: " + topipe);
  fs::create_symlink(dir_ / "gone", dir_ / "src" / "u-dangling");
  fs::remove(dir_ / "src" / "topipe");
  st = Pack((dir_ / "src").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("打开文件失败[")) << st.error().message();

  fs::remove(dir_ / "src" / "out");
  fs::remove(dir_ / "src" / "u-dangling");
  st = Pack((dir_ / "nothing").string());
  ASSERT_FALSE(st);
  EXPECT_TRUE(
      st.error().message().starts_with("访问文件失败[" + (dir_ / "nothing").string() + "/]: "))
      << st.error().message();
}

TEST_F(Packing, AnArchiveThatCannotBeWrittenIsAFailure) {
  Write("a.txt", "a");
  std::ofstream(dir_ / "ro.zip") << "";
  // Small archives stay in the writer's buffer until it finishes, so only finishing fails here.
  auto f = util::File::Open((dir_ / "ro.zip").string(), O_RDONLY);
  ASSERT_TRUE(f);
  auto st = compressDirToZip((dir_ / "src").string(), *f);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("写入文件内容失败: ")) << st.error().message();
}

// The ways packing may spread its work: on the calling thread (the reference), on a pool, and on
// a pool whose bounds are so small that output waits in the spill file, or, without one, that
// workers wait for the writing.
const PackTuning kTunings[] = {
    {.workers = 1},
    {.workers = 4},
    {.workers = 3, .window = 2, .held = 64 << 10, .headHeld = 64 << 10},
    {.workers = 3, .window = 3, .held = 64 << 10, .headHeld = 64 << 10, .spill = false},
};

size_t Threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class PoolPacking : public Packing {
 protected:
  void SetUp() override {
    Packing::SetUp();
    std::mt19937_64 rng(3);
    auto noise = [&](size_t n) {
      std::string b(n, '\0');
      for (char& c : b) c = static_cast<char>(rng());
      return b;
    };
    auto text = [&](size_t n) {
      std::string t;
      while (t.size() < n)
        t += "def step(self, batch): return self.model(batch) # " + std::to_string(rng() % 1000) +
             "\n";
      return t.substr(0, n);
    };
    // Large files (several read buffers, many output pieces) ahead of small ones, as in a tree
    // with data beside code; empty files and folders; a name beyond ASCII.
    Write("data/a-weights.bin", noise(900 << 10));
    Write("data/b-corpus.txt", text(2 << 20));
    Write("data/c-mixed.bin", text(300 << 10) + noise(400 << 10));
    for (int i = 0; i < 120; ++i) {
      const size_t n = rng() % 20000;
      Write("src/p" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py",
            i % 3 == 0 ? noise(n) : text(n));
    }
    Write("src/empty.txt", "");
    Write("src/数据.txt", text(5000));
    fs::create_directories(dir_ / "src" / "src" / "empty" / "deeper");
  }

  // Packs src with the tuning; the archive's bytes and the result.
  std::pair<std::string, util::Status> PackWith(const PackTuning& t) {
    const fs::path out = dir_ / "out.zip";
    auto f = util::File::Open(out.string(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_TRUE(f);
    auto st = compressDirToZip((dir_ / "src").string(), *f, t);
    std::ifstream in(out, std::ios::binary);
    return {std::string(std::istreambuf_iterator<char>(in), {}), st};
  }
};

TEST_F(PoolPacking, EveryTuningMakesTheSameArchive) {
  const size_t threads = Threads();
  const auto [want, wantSt] = PackWith(kTunings[0]);
  ASSERT_TRUE(wantSt) << wantSt.error().message();
  for (const auto& t : kTunings) {
    SCOPED_TRACE(testing::Message() << t.workers << " workers, window " << t.window);
    const auto [got, st] = PackWith(t);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
    EXPECT_EQ(Threads(), threads);
  }
  // Independent readers take it: every entry, with the bytes it was made from.
  EXPECT_EQ(testsupport::TestZipWithUnzip(dir_ / "out.zip").status, 0);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 136u);  // 11 folders, 125 files
  EXPECT_EQ(entries[0].name, "data/");
  EXPECT_EQ(entries[1].name, "data/a-weights.bin");
  EXPECT_EQ(entries[1].size, 900 << 10);
  std::ifstream corpus(dir_ / "src" / "data" / "b-corpus.txt", std::ios::binary);
  EXPECT_TRUE(entries[2].data == std::string(std::istreambuf_iterator<char>(corpus), {}));
}

// A failure part way through the walk leaves, with any tuning, the archive that packing on one
// thread leaves (what came before, finished), with the same message, and no thread behind.
TEST_F(PoolPacking, FailuresEndAsOnOneThread) {
  const size_t threads = Threads();
  struct Case {
    const char* what;
    std::function<void()> make, undo;
    std::string messageStart;
  };
  const fs::path src = dir_ / "src";
  const Case cases[] = {
      {"a pipe after large files (the walk refuses it)",
       [&] { ASSERT_EQ(::mkfifo((src / "data" / "d-pipe").c_str(), 0600), 0); },
       [&] { fs::remove(src / "data" / "d-pipe"); },
       "打开文件失败[" + (src / "data" / "d-pipe").string() + "]: not a regular file: "},
      {"a link to a folder (its read fails on a worker)",
       [&] { fs::create_directory_symlink(src / "src", src / "src" / "p3" / "link"); },
       [&] { fs::remove(src / "src" / "p3" / "link"); }, "写入文件内容失败: "},
      {"a dangling link", [&] { fs::create_symlink(dir_ / "gone", src / "src" / "p5" / "m0"); },
       [&] { fs::remove(src / "src" / "p5" / "m0"); }, "打开文件失败["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto [want, wantSt] = PackWith(kTunings[0]);
    ASSERT_FALSE(wantSt);
    EXPECT_TRUE(wantSt.error().message().starts_with(c.messageStart)) << wantSt.error().message();
    for (const auto& t : kTunings) {
      SCOPED_TRACE(testing::Message() << t.workers << " workers, window " << t.window);
      const auto [got, st] = PackWith(t);
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), wantSt.error().message());
      EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
      EXPECT_EQ(Threads(), threads);
    }
    EXPECT_EQ(testsupport::TestZipWithUnzip(dir_ / "out.zip").status, 0);
    c.undo();
  }

  // An archive that cannot be written: the failure is met at the same point of the archive.
  std::ofstream(dir_ / "ro.zip") << "";
  std::string want;
  for (const auto& t : kTunings) {
    auto f = util::File::Open((dir_ / "ro.zip").string(), O_RDONLY);
    ASSERT_TRUE(f);
    auto st = compressDirToZip(src.string(), *f, t);
    ASSERT_FALSE(st);
    if (want.empty()) want = st.error().message();
    EXPECT_EQ(st.error().message(), want);
    EXPECT_EQ(Threads(), threads);
  }
  EXPECT_TRUE(want.starts_with("创建ZIP条目失败: ") || want.starts_with("写入文件内容失败: "))
      << want;
}

// Workers that cannot be had (an address space too small for their stacks) leave the packing to
// fewer of them, or to the calling thread: it works as on one thread, with the same archive.
TEST_F(PoolPacking, WorkersThatCannotStartLeaveTheWorkToOthers) {
#if defined(__SANITIZE_ADDRESS__)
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
        auto f = util::File::Open(out, O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (!f) ::_exit(4);
        auto st = compressDirToZip((dir_ / "src").string(), *f, {.workers = 8});
        if (!st) std::fprintf(stderr, "%s\n", st.error().message().c_str());
        ::_exit(st ? 0 : 1);
      } catch (...) {
        ::_exit(5);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(out, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == want);
  }
}

TEST(UploadCredentials, DecryptOpensOnlyWhatTheKeySealed) {
  const std::string key(16, 'K');
  auto sealed = util::Base64Encode(*util::AesGcmSeal(key, "endpoint.example:80"));
  EXPECT_EQ(Decrypt(key, sealed).value_or("?"), "endpoint.example:80");

  const std::pair<std::string, std::string> failures[] = {
      {"", "ciphertext too short"},
      {util::Base64Encode(std::string(11, 'n')), "ciphertext too short"},
      {util::Base64Encode(std::string(12, 'n')), "cipher: message authentication failed"},
      {util::Base64Encode(*util::AesGcmSeal(std::string(16, 'X'), "x")),
       "cipher: message authentication failed"},
  };
  for (const auto& [value, err] : failures) {
    auto r = Decrypt(key, value);
    ASSERT_FALSE(r) << value;
    EXPECT_EQ(r.error().message(), err) << value;
  }
  EXPECT_FALSE(Decrypt(key, "not base64!"));
}

TEST(UploadCredentials, ShortIdsAreEightDigits) {
  const std::string id = GenerateNumericShortID();
  ASSERT_EQ(id.size(), 8u);
  for (char c : id) EXPECT_TRUE(c >= '0' && c <= '9') << id;
}

}  // namespace
}  // namespace vokt::cmd::code
