/*
 * Exercises the file and path helpers against a real directory: atomic replacement, directory
 * creation, existence checks, the home directory and the textual path functions. The file tests
 * run in a directory of their own and list it after writing, so a forgotten temporary file fails
 * the comparison. Tests that change the umask or HOME hold a guard object that puts the
 * process-wide value back on leaving, also when an ASSERT returns early. The path tests compare
 * tables of strings.
 */
#include "util/fs.hpp"
#include "support/helpers.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace util {
namespace {

class TempDir : public ::testing::Test {
 protected:
  // Sorted because directory_iterator promises no order. Hidden names are listed too, so a
  // leftover dot file shows up.
  std::vector<std::string> Entries(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // lstat reports on a link itself, not on its target. The mask drops the file type and keeps the
  // permission, set-ID and sticky bits.
  static mode_t ModeOf(const std::string& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // Must stay declared before dir_, whose initializer reads it.
  testsupport::TempDir tmp_{"vokt-fs"};
  std::string dir_ = tmp_.path().string();
};

// Sets the umask for one test and restores it.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST_F(TempDir, WriteFileAtomicCreatesReplacesAndLeavesNoTemporary) {
  Umask u(077);  // the mode is exact, whatever the umask
  std::string p = dir_ + "/profile";
  ASSERT_TRUE(WriteFileAtomic(p, "first content, rather long", 0644));
  EXPECT_EQ(ReadFile(p).value(), "first content, rather long");
  EXPECT_EQ(ModeOf(p), 0644u);

  // Shorter than the first text, so a write over the old bytes without truncation would leave a
  // visible tail.
  ASSERT_TRUE(WriteFileAtomic(p, "short", 0600));
  EXPECT_EQ(ReadFile(p).value(), "short");
  EXPECT_EQ(ModeOf(p), 0600u);

  ASSERT_TRUE(WriteFileAtomic(p, "", 0600));
  EXPECT_EQ(ReadFile(p).value(), "");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"profile"});
}

TEST_F(TempDir, WriteFileAtomicFailuresLeaveNothingBehind) {
  auto missing = WriteFileAtomic(dir_ + "/no/such/dir/file", "x", 0644);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("no such file or directory"), std::string::npos)
      << missing.error().message();

  // A directory in the way: the rename fails and the temporary file is removed.
  ASSERT_EQ(::mkdir((dir_ + "/target").c_str(), 0755), 0);
  // Gives the directory content whose survival shows that the failed write left it alone.
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/target/inner", "keep", 0644));
  auto onDir = WriteFileAtomic(dir_ + "/target", "x", 0644);
  EXPECT_FALSE(onDir);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"target"});
  EXPECT_EQ(ReadFile(dir_ + "/target/inner").value(), "keep");
}

TEST_F(TempDir, WriteFileAtomicWritesThroughASymbolicLink) {
  std::string real = dir_ + "/real";
  std::string link = dir_ + "/link";
  ASSERT_TRUE(WriteFileAtomic(real, "old", 0644));
  // The link text is relative, so it resolves against the link's own directory, not the working
  // directory.
  ASSERT_EQ(::symlink("real", link.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "new", 0600));
  EXPECT_EQ(ReadFile(real).value(), "new");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(TempDir, ConcurrentWritersNeverExposeAPartialFile) {
  std::string p = dir_ + "/shared";
  const std::string a(200000, 'a');
  const std::string b(100, 'b');
  // Written before the reader starts, so a read that finds no file counts as a failure.
  ASSERT_TRUE(WriteFileAtomic(p, a, 0644));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 40; ++i) {
        // The parity makes neighbouring writers alternate: at i = 0, writers 0 and 2 write b while
        // writer 1 writes a. The lengths differ widely (100 and 200000), so a cut or mixed file
        // equals neither.
        if (!WriteFileAtomic(p, (i + w) % 2 ? a : b, 0644)) failures++;
      }
    });
  }
  std::thread reader([&] {
    while (!stop) {
      auto got = ReadFile(p);
      if (!got || (*got != a && *got != b)) failures++;
    }
  });
  for (auto& t : writers) t.join();
  // Set after the writers are joined, so the reader keeps checking during all their writes;
  // without it the reader's join would never return.
  stop = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"shared"});
}

TEST_F(TempDir, MkdirAllAndPathExists) {
  // This mask leaves 0755 intact (0755 & ~022 = 0755), so the mode check below doesn't depend on
  // the caller's umask.
  Umask u(022);
  std::string deep = dir_ + "/a/b//c/";
  ASSERT_TRUE(MkdirAll(deep, 0755));
  EXPECT_TRUE(IsDir(dir_ + "/a/b/c"));
  EXPECT_EQ(ModeOf(dir_ + "/a/b"), 0755u);
  EXPECT_TRUE(MkdirAll(dir_ + "/a/b", 0755));  // existing is fine

  ASSERT_TRUE(WriteFileAtomic(dir_ + "/file", "x", 0644));
  EXPECT_FALSE(MkdirAll(dir_ + "/file", 0755));
  EXPECT_FALSE(MkdirAll(dir_ + "/file/sub", 0755));

  EXPECT_EQ(PathExists(dir_ + "/file").value(), true);
  EXPECT_EQ(PathExists(dir_ + "/a").value(), true);
  EXPECT_EQ(PathExists(dir_ + "/missing").value(), false);
  // A path below a regular file counts as absent, not as an error.
  EXPECT_EQ(PathExists(dir_ + "/file/below").value(), false);
  ASSERT_EQ(::symlink("loop", (dir_ + "/loop").c_str()), 0);
  auto loop = PathExists(dir_ + "/loop");  // a fault other than absence is an error
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message().find("stat "), std::string::npos);
  // Tests the result, not the bool inside it: a 300-byte name exceeds the usual limit of 255, and
  // that is an error rather than "absent".
  EXPECT_FALSE(PathExists(dir_ + "/" + std::string(300, 'n')));
}

// Restores HOME after a test changes it.
struct HomeEnv {
  HomeEnv() {
    if (const char* h = std::getenv("HOME")) saved = h;
  }
  ~HomeEnv() {
    if (saved) {
      ::setenv("HOME", saved->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // Empty when HOME was unset, which differs from HOME set to "". Holds a copy, because setenv may
  // invalidate the pointer getenv returned.
  std::optional<std::string> saved;
};

TEST(HomeDir, FromEnvironmentElsePasswordDatabase) {
  HomeEnv keep;
  struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  // Copied at once, since a later password lookup may overwrite the storage pw points to.
  std::string fromDb = pw->pw_dir;

  ::setenv("HOME", "/some/where", 1);
  EXPECT_EQ(HomeDir(), "/some/where");
  for (const char* broken : {"", "~"}) {
    ::setenv("HOME", broken, 1);
    EXPECT_EQ(HomeDir(), fromDb) << "HOME=" << broken;
  }
  ::unsetenv("HOME");
  auto home = HomeDir();
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(*home, fromDb);
  EXPECT_NE(*home, "~");
}

TEST(Paths, CleanLikeGo) {
  // A ".." removes the name before it, is kept when a relative path has none left, and is dropped
  // at the root. In "abc/def/../../../ghi/jkl/../../../mno" the first three leave "..", the next
  // three cancel ghi and jkl and add another "..", giving "../../mno".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/def", "abc/def"},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      {"abc/", "abc"},
      {"./", "."},
      {"../", ".."},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc", "/abc"},
      {"//abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/./../def", "def"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
      {"..a/.b./...", "..a/.b./..."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(Paths, JoinBaseDirAbs) {
  EXPECT_EQ(JoinPath("a", "b"), "a/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(JoinPath("a", ""), "a");
  EXPECT_EQ(JoinPath("", ""), "");
  // The joined text is cleaned as a whole, so ".." in the second part can climb out of the first.
  EXPECT_EQ(JoinPath("/tmp", "../etc/x"), "/etc/x");
  EXPECT_EQ(JoinPath({"a", "", "b/", "c"}), "a/b/c");

  // A trailing slash is treated differently by the two: for "/a/b/" the base ignores it and gives
  // "b", while the directory is everything before it, "/a/b".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"", ".", "."},         {"/", "/", "/"},   {"a", "a", "."},        {"a/b", "b", "a"},
      {"/a/b/", "b", "/a/b"}, {"//a", "a", "/"}, {"a/b/../c", "c", "a"},
  };
  for (const auto& [in, base, dir] : cases) {
    EXPECT_EQ(BaseName(in), base) << in;
    EXPECT_EQ(DirName(in), dir) << in;
  }

  std::string cwd = std::filesystem::current_path();
  // In the root directory cwd already ends in a slash, so plain concatenation would expect "//y".
  EXPECT_EQ(AbsPath("x/../y").value(), cwd == "/" ? "/y" : cwd + "/y");
  EXPECT_EQ(AbsPath("/a/./b").value(), "/a/b");
  EXPECT_EQ(AbsPath("").value(), cwd);
}

}  // namespace
}  // namespace util
