// util::File writes: by position and at the file position, and what their failures say.
#include "util/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/helpers.hpp"
#include "util/fs.hpp"

namespace util {
namespace {

class FileWrites : public ::testing::Test {
 protected:
  std::string Contents() const {
    auto got = ReadFile(path_);
    return got ? *got : "<" + got.error().message() + ">";
  }
  testsupport::TempDir tmp_{"vokt-io"};
  std::string dir_ = tmp_.path().string();
  std::string path_ = dir_ + "/f";
};

// Parts written by position in any order land at their offsets, a gap reads as zeros, and the
// file position is left where it was for the next plain write.
TEST_F(FileWrites, WriteAtPutsEachPieceAtItsOffsetAndKeepsThePosition) {
  auto f = File::Open(path_, O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(f) << f.error().message();
  const std::string big(200000, 'b');  // more than one write may take on some file systems
  ASSERT_TRUE(f->WriteAt("tail", 10 + big.size()));
  ASSERT_TRUE(f->WriteAt(big, 10));
  ASSERT_TRUE(f->WriteAt("ab", 2));
  ASSERT_TRUE(f->Write("XY"));  // at position 0, which no WriteAt moved
  ASSERT_TRUE(f->Close());
  EXPECT_TRUE(Contents() == "XYab" + std::string(6, '\0') + big + "tail");
  EXPECT_EQ(Contents().size(), 10 + big.size() + 4);
}

// Both writes fail alike: the file's name when it has one, the reason, and a closed file said so.
TEST_F(FileWrites, FailuresNameTheFileAndTheReason) {
  ASSERT_TRUE(WriteFileAtomic(path_, "x", 0644));
  auto readOnly = File::OpenRead(path_);
  ASSERT_TRUE(readOnly) << readOnly.error().message();
  File borrowed = File::Borrow(readOnly->fd());
  File closed;
  auto text = [](const Status& st) { return st ? "ok" : st.error().message(); };
  const std::string named = "write " + path_ + ": bad file descriptor";
  EXPECT_EQ(text(readOnly->Write("y")), named);
  EXPECT_EQ(text(readOnly->WriteAt("y", 4)), named);
  EXPECT_EQ(text(borrowed.Write("y")), "write: bad file descriptor");
  EXPECT_EQ(text(borrowed.WriteAt("y", 4)), "write: bad file descriptor");
  EXPECT_EQ(text(closed.Write("y")), "write: file already closed");
  EXPECT_EQ(text(closed.WriteAt("y", 4)), "write: file already closed");
  EXPECT_EQ(Contents(), "x");
}

}  // namespace
}  // namespace util
