// TempFile: a file filled without a name that either replaces its target whole or leaves no
// trace.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/helpers.hpp"
#include "util/fs.hpp"

namespace util {
namespace {

namespace fs = std::filesystem;

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override { target_ = dir_ + "/out.bin"; }

  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  testsupport::TempDir tmp_{"vokt-tmpfile"};
  const std::string dir_ = tmp_.path().string();
  std::string target_;
};

// The target is replaced at the commit and keeps its mode; a new one gets the mode asked, set on
// the descriptor whatever the umask.
TEST_F(TempFileTest, CommitReplacesTheTargetWithTheExactMode) {
  Write(target_, "old content that is longer");
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  const mode_t old = ::umask(0077);
  auto tmp = TempFile::Create(target_, 0644);
  auto fresh = TempFile::Create(dir_ + "/fresh.bin", 0644);
  ::umask(old);
  ASSERT_TRUE(tmp) << tmp.error().message();
  ASSERT_TRUE(fresh) << fresh.error().message();
  ASSERT_TRUE(tmp->file().Write("new"));
  // Nothing of it has a name yet: a kill now would leave the directory as it was.
  EXPECT_EQ(Entries(), 1u);
  EXPECT_EQ(Read(tmp->path()), "new");                     // its path still opens it
  EXPECT_EQ(Read(target_), "old content that is longer");  // untouched until the commit

  ASSERT_TRUE(tmp->Commit());
  EXPECT_EQ(Read(target_), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(tmp->path().empty());
  EXPECT_EQ(Entries(), 1u);

  ASSERT_TRUE(fresh->file().Write("fresh"));
  ASSERT_TRUE(fresh->Commit());
  ASSERT_EQ(::stat((dir_ + "/fresh.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(TempFileTest, EndOfScopeWithoutCommitLeavesNothingAndKeepsTheTarget) {
  Write(target_, "old");
  {
    auto tmp = TempFile::Create(target_, 0600);
    ASSERT_TRUE(tmp) << tmp.error().message();
    ASSERT_TRUE(tmp->file().Write("partial"));
    ASSERT_TRUE(tmp->Close());
    ASSERT_TRUE(tmp->Close());  // a second close is a no-op
    struct stat st {};
    ASSERT_EQ(::fstat(tmp->file().fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(tmp->Chmod(0755));
    ASSERT_EQ(::fstat(tmp->file().fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(Read(tmp->path()), "partial");  // synced, still readable through its path
    const std::string path = tmp->path();
    TempFile moved = std::move(*tmp);  // the moved-from one removes nothing
    EXPECT_EQ(moved.path(), path);
    EXPECT_EQ(Entries(), 1u);
  }
  EXPECT_EQ(Read(target_), "old");
  EXPECT_EQ(Entries(), 1u);
}

// What a kill in the instant between naming and renaming left under a temporary name is removed
// by the next file for that directory; a file that a running writer holds, an empty one and
// other names stay.
TEST_F(TempFileTest, CreateRemovesWhatAKilledWriterLeft) {
  const std::string stale = dir_ + "/.tmp-0a1b2c3d";
  const std::string held = dir_ + "/.tmp-aaaabbbb";
  const std::string empty = dir_ + "/.tmp-76543210";
  const std::string other = dir_ + "/.tmp-0a1b2c3d4";
  Write(stale, "secret of a killed writer");
  Write(held, "a writer still at work");
  Write(empty, "");
  Write(other, "not one of ours");
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  auto tmp = TempFile::Create(target_, 0644);
  ASSERT_TRUE(tmp) << tmp.error().message();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_TRUE(fs::exists(other));
  ::close(fd);
}

TEST_F(TempFileTest, FailuresNameTheFileAndLeaveNothingBehind) {
  auto missing = TempFile::Create(dir_ + "/no/such/dir/x", 0644);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no such file or directory");

  fs::create_directory(target_);  // a directory is no file to replace
  auto refused = TempFile::Create(target_, 0644);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "is a directory");
  fs::remove(target_);
  {
    auto tmp = TempFile::Create(target_, 0644);
    ASSERT_TRUE(tmp) << tmp.error().message();
    ASSERT_TRUE(tmp->file().Write("data"));
    fs::create_directory(target_);  // one that comes meanwhile cannot be renamed over
    auto st = tmp->Commit();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message().rfind("rename " + target_ + ": ", 0), 0u)
        << st.error().message();
  }
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace util
