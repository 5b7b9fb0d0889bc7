// TempFile: a file filled under a temporary name that either replaces its target whole or
// leaves no trace.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/fs.hpp"

namespace util {
namespace {

namespace fs = std::filesystem;

class TempFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vokt-tmpfile-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    target_ = dir_ + "/out.bin";
  }
  void TearDown() override { fs::remove_all(dir_); }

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

  std::string dir_;
  std::string target_;
};

TEST_F(TempFileTest, CommitReplacesTheTargetWithTheExactMode) {
  Write(target_, "old content that is longer");
  const mode_t old = ::umask(0077);  // the mode is set on the descriptor, whatever the umask
  auto tmp = TempFile::Create(target_ + ".part-XXXXXX", 0644);
  ::umask(old);
  ASSERT_TRUE(tmp) << tmp.error().message();
  EXPECT_EQ(tmp->path().rfind(target_ + ".part-", 0), 0u) << tmp->path();
  EXPECT_EQ(tmp->path().find("XXXXXX"), std::string::npos);
  ASSERT_TRUE(tmp->file().Write("new"));
  EXPECT_EQ(Read(target_), "old content that is longer");  // untouched until the commit

  const std::string name = tmp->path();
  ASSERT_TRUE(tmp->Commit(target_));
  EXPECT_EQ(Read(target_), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(fs::exists(name));
  EXPECT_TRUE(tmp->path().empty());
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(TempFileTest, EndOfScopeWithoutCommitRemovesItAndKeepsTheTarget) {
  Write(target_, "old");
  std::string name;
  {
    auto tmp = TempFile::Create(dir_ + "/vokt-upgrade-XXXXXX", 0600);
    ASSERT_TRUE(tmp) << tmp.error().message();
    name = tmp->path();
    ASSERT_TRUE(tmp->file().Write("partial"));
    ASSERT_TRUE(tmp->Close());
    ASSERT_TRUE(tmp->Close());  // a second close is a no-op
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(name), "partial");  // closed, still there under its name
    TempFile moved = std::move(*tmp);  // the moved-from one removes nothing
    EXPECT_EQ(moved.path(), name);
  }
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(Read(target_), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(TempFileTest, FailuresNameTheFileAndLeaveNothingBehind) {
  auto missing = TempFile::Create(dir_ + "/no/such/dir/x-XXXXXX", 0644);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no such file or directory");

  fs::create_directory(target_);  // a directory cannot be renamed over
  {
    auto tmp = TempFile::Create(dir_ + "/t-XXXXXX", 0644);
    ASSERT_TRUE(tmp) << tmp.error().message();
    ASSERT_TRUE(tmp->file().Write("data"));
    auto st = tmp->Commit(target_);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message().rfind("rename " + target_ + ": ", 0), 0u)
        << st.error().message();
  }
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace util
