// WriteFileAtomic against the targets a user types: things that are no regular file, links,
// directories that refuse a temporary file, long names, and the modes that come out.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/helpers.hpp"
#include "util/context.hpp"
#include "util/fs.hpp"

namespace util {
namespace {

class WriteTarget : public ::testing::Test {
 protected:
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      out.push_back(e.path().filename());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static struct stat LStat(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  }
  static struct stat Stat(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
  }
  static std::string Slurp(const std::string& p) {
    auto got = ReadFile(p);
    return got ? *got : "<" + got.error().message() + ">";
  }
  testsupport::TempDir tmp_{"vokt-fsw"};
  std::string dir_ = tmp_.path().string();
};

using testsupport::Drain;

// A FIFO with a reader: the data reaches the reader and the FIFO stays a FIFO, also through a
// link to it.
TEST_F(WriteTarget, AFifoIsWrittenInPlaceForItsReader) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", (dir_ + "/to-fifo").c_str()), 0);
  for (const std::string& target : {fifo, dir_ + "/to-fifo"}) {
    // Opened without blocking: the reader is there before the writer comes.
    const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    std::string got;
    std::thread reader([&] { got = Drain(rd); });
    const std::string data = "{\n  \"name\": \"box\"\n}" + std::string(100000, 'x');
    auto st = WriteFileAtomic(target, data, 0600);
    EXPECT_TRUE(st) << target << ": " << (st ? "" : st.error().message());
    reader.join();
    ::close(rd);
    EXPECT_EQ(got.size(), data.size()) << target;
    EXPECT_TRUE(got == data) << target;  // (not printed: a hundred kilobytes)
    EXPECT_TRUE(S_ISFIFO(LStat(fifo).st_mode)) << target;
    EXPECT_TRUE(S_ISLNK(LStat(dir_ + "/to-fifo").st_mode)) << target;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fifo", "to-fifo"})) << target;
  }
}

// A character device takes the data in place and is never replaced: a null device of our own
// when the test may make one (so the system's is never at stake), else /dev/null itself.
TEST_F(WriteTarget, ADeviceIsWrittenInPlaceAndStaysADevice) {
  std::string null = "/dev/null";
  if (::mknod((dir_ + "/null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    null = dir_ + "/null";
  } else if (::access("/dev", W_OK) == 0) {
    GTEST_SKIP() << "cannot make a device node, and /dev is writable";
  }
  ASSERT_EQ(::symlink(null.c_str(), (dir_ + "/to-null").c_str()), 0);
  const struct stat before = Stat(null);
  for (const std::string& target : {null, dir_ + "/to-null"}) {
    auto st = WriteFileAtomic(target, "discarded", 0644);
    EXPECT_TRUE(st) << target << ": " << (st ? "" : st.error().message());
    const struct stat after = LStat(null);
    EXPECT_TRUE(S_ISCHR(after.st_mode)) << target;
    EXPECT_EQ(after.st_rdev, before.st_rdev) << target;
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << target;  // no chmod of a device
    EXPECT_TRUE(S_ISLNK(LStat(dir_ + "/to-null").st_mode)) << target;
  }
}

// A link to /proc/self/fd/N (what /dev/stdout is) whose descriptor is a pipe: the data goes down
// the pipe and the link stays.
TEST_F(WriteTarget, ALinkToAnOpenPipeWritesDownThePipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string link = dir_ + "/stdout";
  ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), link.c_str()), 0);
  auto st = WriteFileAtomic(link, "through the pipe\n", 0644);
  ::close(fds[1]);
  const std::string got = Drain(fds[0]);
  ::close(fds[0]);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(got, "through the pipe\n");
  EXPECT_TRUE(S_ISLNK(LStat(link).st_mode));
  EXPECT_EQ(Entries(), std::vector<std::string>{"stdout"});
}

// A FIFO whose reader stops reading holds the writer in a write that an interrupt ends with
// "context canceled", though the write had put part of the data into the FIFO (so the kernel
// reports a short write, not an interrupted one); the alarm that ends a process that failed to
// stop on its own must not be what ends it.
TEST_F(WriteTarget, AnInterruptEndsAWriteThatAStalledReaderHolds) {
  const std::string fifo = dir_ + "/stalled";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(rd, 0);
  const int capacity = ::fcntl(rd, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    Context::InstallSignalHandlers();
    auto st = WriteFileAtomic(fifo, std::string(4 * static_cast<size_t>(capacity), 'x'), 0644);
    const std::string text = st ? "written" : st.error().message();
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  // The writer is held once the FIFO is full.
  int queued = 0;
  for (int i = 0; i < 2000 && queued < capacity; ++i) {
    if (::ioctl(rd, FIONREAD, &queued) != 0) queued = 0;
    if (queued < capacity) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(queued, capacity);
  ::kill(pid, SIGINT);
  const std::string got = Drain(report[0]);
  ::close(report[0]);
  int status = 0;
  if (got.empty()) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ::close(rd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "");
  EXPECT_EQ(got, "write " + fifo + ": context canceled");
}

// A link to a regular file: the file behind it is replaced whole, with the mode asked for, and
// the link stays a link.
TEST_F(WriteTarget, ALinkToARegularFileReplacesTheFileBehindIt) {
  ASSERT_EQ(::mkdir((dir_ + "/real").c_str(), 0755), 0);
  const std::string file = dir_ + "/real/profile";
  ASSERT_TRUE(WriteFileAtomic(file, "old", 0644));
  ASSERT_EQ(::symlink("real/profile", (dir_ + "/link").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/link", "new", 0600));
  EXPECT_EQ(Slurp(file), "new");
  EXPECT_TRUE(S_ISLNK(LStat(dir_ + "/link").st_mode));
  EXPECT_EQ(LStat(file).st_mode & 07777, 0600u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link", "real"}));
  std::vector<std::string> inner;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/real")) {
    inner.push_back(e.path().filename());
  }
  EXPECT_EQ(inner, std::vector<std::string>{"profile"});
}

// Runs `body` in a child process as the unprivileged user "nobody" and returns its exit status
// (the child returns 0 for the outcome the test expects). Needs root to change users.
int AsNobody(const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What WriteFileAtomic does, piece by piece through a TempFile, as a download does.
Status WriteInPieces(const std::string& path, std::string_view data, mode_t mode) {
  auto tmp = TempFile::Create(path, mode);
  if (!tmp) return Failf("open {}: {}", path, tmp.error().message());
  for (size_t at = 0; at < data.size(); at += 5) VOKT_TRY(tmp->file().Write(data.substr(at, 5)));
  return tmp->Commit();
}

// A regular file already there keeps its mode, whatever a new one would get, unless the caller
// asks for a private file (a secret): then it is narrowed to that, never loosened. Its owner and
// group stay where the writer may set them; a group it may not keep gets no rights in the new
// file (nor does a set-ID bit survive an owner or group that changed).
TEST_F(WriteTarget, AFileAlreadyThereKeepsItsModeAndOwner) {
  struct Case {
    const char* name;
    mode_t old;
    mode_t asked;
    mode_t want;
    uid_t owner;  // of the file before (root's cases need root)
    gid_t group;
    bool asNobody;  // written by the unprivileged user "nobody", in a directory it owns
    uid_t wantOwner;
    gid_t wantGroup;
  };
  const uid_t me = ::geteuid();
  const gid_t mine = ::getegid();
  const Case cases[] = {
      {"private kept for a readable request", 0600, 0644, 0600, me, mine, false, me, mine},
      {"executable kept", 0755, 0644, 0755, me, mine, false, me, mine},
      {"group-readable kept", 0640, 0644, 0640, me, mine, false, me, mine},
      {"readable narrowed for a secret", 0644, 0600, 0600, me, mine, false, me, mine},
      {"writable by all narrowed for a secret", 0666, 0600, 0600, me, mine, false, me, mine},
      {"read-only stays read-only for a secret", 0400, 0600, 0400, me, mine, false, me, mine},
      {"another user's file keeps its owner", 0640, 0644, 0640, 65534, 65534, false, 65534, 65534},
      {"another user's secret keeps its owner", 0644, 0600, 0600, 65534, 65534, false, 65534,
       65534},
      // nobody may not give its file root's group: that group's rights go, and so does set-gid.
      {"a group that cannot be kept gets nothing", 02664, 0644, 0604, 0, 0, true, 65534, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.owner != me || c.asNobody) && me != 0) continue;
    const std::string sub = dir_ + "/" + std::to_string(&c - cases);
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    if (c.asNobody) {
      ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
      ASSERT_EQ(::chown(sub.c_str(), 65534, 65534), 0);
    }
    const std::string target = sub + "/out.json";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "before", 6), 6);
    ASSERT_EQ(::fchown(fd, c.owner, c.group), 0);
    ASSERT_EQ(::fchmod(fd, c.old), 0);
    ::close(fd);
    auto write = [&] {
      auto st = WriteFileAtomic(target, "after", c.asked);
      if (!st) std::fprintf(stderr, "%s: %s\n", c.name, st.error().message().c_str());
      return static_cast<bool>(st);
    };
    if (c.asNobody) {
      EXPECT_EQ(AsNobody(write), 0);
    } else {
      EXPECT_TRUE(write());
    }
    EXPECT_EQ(Slurp(target), "after");
    const struct stat after = LStat(target);
    EXPECT_EQ(after.st_mode & 07777, c.want);
    EXPECT_EQ(after.st_uid, c.wantOwner);
    EXPECT_EQ(after.st_gid, c.wantGroup);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(sub)) {
      left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"out.json"});
  }
}

// The temporary name does not grow with the target's: names up to the file system's limit work.
TEST_F(WriteTarget, TargetsWithTheLongestNamesAreWritten) {
  for (size_t len : {200u, 242u, 250u, 255u}) {
    const std::string p = dir_ + "/" + std::string(len, 'n');
    auto first = WriteFileAtomic(p, "first", 0644);
    ASSERT_TRUE(first) << len << ": " << first.error().message();
    ASSERT_TRUE(WriteFileAtomic(p, "second", 0600)) << len;
    EXPECT_EQ(Slurp(p), "second") << len;
    EXPECT_EQ(Entries(), std::vector<std::string>{std::string(len, 'n')}) << len;
    std::filesystem::remove(p);
  }
}

// A directory the writer cannot write (so no temporary file can be made there, nor a rename
// done) with a target it may write: the target is written in place, by bytes in hand and by a
// file filled piece by piece alike. A target it may not write, or no target at all, fails and
// leaves everything as it was.
TEST_F(WriteTarget, ADirectoryThatRefusesATemporaryFileFallsBackToTheWritableTarget) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing to an unprivileged user needs root";
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  struct Case {
    const char* name;
    mode_t dirMode;  // the directory's mode (owned by root)
    int fileMode;    // the target's mode, -1 for no target
    uid_t owner;     // the target's owner
    mode_t asked;
    bool succeeds;
    int wantMode;  // the target's mode afterwards, -1 for no target
  };
  const Case cases[] = {
      // Read-only directory, world-writable file: written in place, keeping its mode (only a
      // secret narrows it).
      {"ro-writable", 0755, 0666, 0, 0644, true, 0666},
      // Read-only directory, file the writer may not write.
      {"ro-readonly", 0755, 0644, 0, 0644, false, 0644},
      // Read-only directory, no file: nothing can be made.
      {"ro-missing", 0755, -1, 0, 0644, false, -1},
      // A sticky world-writable directory: the temporary file can be made but not renamed over
      // root's file, which the writer may write.
      {"sticky", 01777, 0666, 0, 0644, true, 0666},
      // A secret may not go into a file that others can read and the writer cannot restrict.
      {"ro-secret", 0755, 0666, 0, 0600, false, 0666},
      // The writer's own file: a private one is not loosened, a readable one is made private
      // for a secret.
      {"own-private", 0755, 0600, 65534, 0644, true, 0600},
      {"own-secret", 0755, 0644, 65534, 0600, true, 0600},
  };
  for (const bool pieces : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(pieces ? "piece by piece" : "bytes in hand");
      const std::string sub = dir_ + "/" + c.name + (pieces ? "-pieces" : "");
      ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
      const std::string target = sub + "/out.json";
      if (c.fileMode >= 0) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "before", 6), 6);
        ASSERT_EQ(::fchmod(fd, static_cast<mode_t>(c.fileMode)), 0);
        ASSERT_EQ(::fchown(fd, c.owner, c.owner), 0);
        ::close(fd);
      }
      ASSERT_EQ(::chmod(sub.c_str(), c.dirMode), 0);
      const ino_t inode = c.fileMode >= 0 ? Stat(target).st_ino : 0;

      const int status = AsNobody([&] {
        const std::string data = "after, longer than before";
        auto st =
            pieces ? WriteInPieces(target, data, c.asked) : WriteFileAtomic(target, data, c.asked);
        if (!st) std::fprintf(stderr, "%s: %s\n", c.name, st.error().message().c_str());
        return static_cast<bool>(st) == c.succeeds;
      });
      EXPECT_EQ(status, 0) << c.name;

      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(sub)) {
        left.push_back(e.path().filename());
      }
      if (c.fileMode < 0) {
        EXPECT_TRUE(left.empty()) << c.name;
        continue;
      }
      EXPECT_EQ(left, std::vector<std::string>{"out.json"}) << c.name;
      EXPECT_EQ(Slurp(target), c.succeeds ? "after, longer than before" : "before") << c.name;
      EXPECT_EQ(Stat(target).st_ino, inode) << c.name;
      EXPECT_EQ(static_cast<int>(Stat(target).st_mode & 07777), c.wantMode) << c.name;
    }
  }
}

TEST_F(WriteTarget, TheNextWriteRemovesTheTemporaryFilesAKillLeft) {
  const std::string target = dir_ + "/config";
  auto put = [&](const std::string& name, const std::string& text) {
    const int fd = ::open((dir_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << name;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return fd;
  };
  // Left by killed writers: gone after the next write.
  ::close(put(".tmp-0123abcd", "secretkey: LEFT"));
  ::close(put(".tmp-ffffffff", "secretkey: LEFT"));
  // Held by a writer that is still at work (it locks its file): kept, as are files that only
  // look alike and an empty one that a writer may have just created.
  const int held = put(".tmp-aaaabbbb", "secretkey: BUSY");
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ::close(put(".tmp-0123abc", "x"));
  ::close(put(".tmp-0123ABCD", "x"));
  ::close(put(".tmp-01234567.bak", "x"));
  ::close(put(".tmp-76543210", ""));
  ASSERT_TRUE(WriteFileAtomic(target, "secretkey: NEW\n", 0600));
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{".tmp-01234567.bak", ".tmp-0123ABCD", ".tmp-0123abc",
                                      ".tmp-76543210", ".tmp-aaaabbbb", "config"}));
  EXPECT_EQ(Slurp(target), "secretkey: NEW\n");
  EXPECT_EQ(LStat(target).st_mode & 07777, 0600u);
  ::close(held);
}

TEST_F(WriteTarget, NoTemporaryNameIsVisibleWhileTheFileIsWritten) {
  // A large file takes a while to write: a watcher that lists the directory meanwhile sees a
  // third name at most for the instant of the rename, and then only a whole file under it.
  const std::string target = dir_ + "/export.yaml";
  const std::string big(16 << 20, 'x');
  std::atomic<bool> done{false};
  std::set<off_t> partial;
  std::thread watcher([&] {
    while (!done.load()) {
      for (const auto& name : Entries()) {
        struct stat st {};
        if (name == "export.yaml" || ::stat((dir_ + "/" + name).c_str(), &st) != 0) continue;
        if (static_cast<size_t>(st.st_size) != big.size()) partial.insert(st.st_size);
      }
    }
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileAtomic(target, big, 0644));
  done = true;
  watcher.join();
  EXPECT_EQ(partial, std::set<off_t>{});
  EXPECT_EQ(Entries(), std::vector<std::string>{"export.yaml"});
}

}  // namespace
}  // namespace util
