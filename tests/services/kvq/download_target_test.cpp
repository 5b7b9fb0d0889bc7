// Downloads into a file the caller names, on both roads (the parallel ranged download and the
// single get): a file already there keeps its mode and owner, a link stays a link and the file
// behind it takes the bytes, a FIFO gets them in place, a failed download changes nothing, and a
// new file gets the mode of downloads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/kvq/client.hpp"
#include "services/kvq/client_test_support.hpp"
#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "util/fs.hpp"

namespace download_target {
namespace {

namespace fs = std::filesystem;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RecordedRequest;

struct Road {
  const char* name;
  std::function<util::Status(const services::kvq::Client&, const std::string& path)> run;
};

const Road kRoads[] = {
    {"parallel download",
     [](const services::kvq::Client& c, const std::string& path) {
       return c.DownloadSuperFile("bkt", "obj", path);
     }},
    {"single get",
     [](const services::kvq::Client& c, const std::string& path) {
       return c.BasicGetObjectToFile("bkt", "obj", path);
     }},
};

class DownloadTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two parts and a bit on the parallel road.
    object_ = std::string(1 << 20, 'a') + std::string(1 << 20, 'b') + "tail";
    server_.SetHandler([this](const RecordedRequest& req) {
      if (fail_) return FakeResponse::Json(500, R"({"code":"InternalError"})");
      if (req.method == "HEAD") {
        return FakeResponse::Status(200)
            .WithHeader("Content-Length", std::to_string(object_.size()))
            .WithHeader("ETag", "\"e1\"");
      }
      const std::string range = req.Header("Range");  // bytes=a-b, or none for the whole
      if (req.method != "GET") return FakeResponse::Status(400);
      if (range.empty()) return FakeResponse::Status(200, object_);
      const size_t dash = range.find('-');
      const size_t a = std::stoull(range.substr(6, dash - 6));
      const size_t b = std::stoull(range.substr(dash + 1));
      return FakeResponse::Status(206, object_.substr(a, b - a + 1));
    });
    server_.ActAsStorage();
    client_ = kvqtest::ClientOn(server_.HostPort());
    ASSERT_NE(client_, nullptr);
    client_->MultipartSize = 102400;  // 1 MiB parts
  }

  // A regular file with text, mode and owner as given.
  static void Put(const std::string& path, const std::string& text, mode_t mode,
                  uid_t owner = ::geteuid(), gid_t group = ::getegid()) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::fchown(fd, owner, group), 0);
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
  }
  static std::string Text(const std::string& path) {
    auto got = util::ReadFile(path);
    return got ? *got : "<" + got.error().message() + ">";
  }
  static struct stat LStat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  static std::vector<std::string> Entries(const std::string& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempDir tmp_{"vokt-dltarget"};
  std::string dir_ = tmp_.path().string();
  std::string object_;
  std::atomic<bool> fail_{false};
  FakeServer server_;
  std::shared_ptr<services::kvq::Client> client_;
};

// A file already there keeps its mode, private or not, and (where the process may set it) its
// owner and group; the bytes are the object's.
TEST_F(DownloadTarget, AFileAlreadyThereKeepsItsModeAndOwner) {
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;  // owned by another user and group (needs root to set up and keep)
  };
  const Case cases[] = {
      {"private", 0600, false},
      {"group-readable", 0640, false},
      {"executable", 0755, false},
      {"another user's", 0640, true},
  };
  for (const Road& road : kRoads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road.name) + ", " + c.name);
      if (c.otherOwner && ::geteuid() != 0) continue;
      const uid_t owner = c.otherOwner ? 65534 : ::geteuid();
      const gid_t group = c.otherOwner ? 65534 : ::getegid();
      const std::string path = dir_ + "/out.bin";
      Put(path, "old", c.mode, owner, group);
      auto st = road.run(*client_, path);
      ASSERT_TRUE(st) << st.error().message();
      EXPECT_TRUE(Text(path) == object_);
      const struct stat after = LStat(path);
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(after.st_mode & 07777, c.mode);
      EXPECT_EQ(after.st_uid, owner);
      EXPECT_EQ(after.st_gid, group);
      EXPECT_EQ(Entries(dir_), std::vector<std::string>{"out.bin"});
      fs::remove(path);
    }
  }
}

// A new file gets the mode of downloads exactly, whatever the umask.
TEST_F(DownloadTarget, ANewFileGetsTheModeOfDownloads) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const std::string path = dir_ + "/fresh.bin";
    const mode_t umask = ::umask(0077);
    auto st = road.run(*client_, path);
    ::umask(umask);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_TRUE(Text(path) == object_);
    EXPECT_EQ(LStat(path).st_mode & 07777, 0644u);
    fs::remove(path);
  }
}

// Through a link (relative or absolute, also a link to a link): the file at its end takes the
// bytes and keeps its mode, every link stays a link, and neither directory keeps a temporary
// file.
TEST_F(DownloadTarget, ALinkStaysALinkAndItsTargetTakesTheBytes) {
  const std::string real = dir_ + "/real";
  ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
  const std::string file = real + "/data.bin";
  ASSERT_EQ(::symlink("real/data.bin", (dir_ + "/relative").c_str()), 0);
  ASSERT_EQ(::symlink(file.c_str(), (dir_ + "/absolute").c_str()), 0);
  ASSERT_EQ(::symlink("relative", (dir_ + "/chained").c_str()), 0);
  for (const Road& road : kRoads) {
    for (const char* link : {"relative", "absolute", "chained"}) {
      SCOPED_TRACE(std::string(road.name) + ", " + link);
      Put(file, "old", 0600);
      auto st = road.run(*client_, dir_ + "/" + link);
      ASSERT_TRUE(st) << st.error().message();
      EXPECT_TRUE(Text(file) == object_);
      EXPECT_EQ(LStat(file).st_mode & 07777, 0600u);
      for (const char* l : {"relative", "absolute", "chained"}) {
        EXPECT_TRUE(S_ISLNK(LStat(dir_ + "/" + l).st_mode)) << l;
      }
      EXPECT_EQ(Entries(dir_),
                (std::vector<std::string>{"absolute", "chained", "real", "relative"}));
      EXPECT_EQ(Entries(real), std::vector<std::string>{"data.bin"});
    }
  }
}

// A download that fails leaves the file, the link to it and its mode as they were, and no
// temporary file.
TEST_F(DownloadTarget, AFailedDownloadChangesNothing) {
  fail_ = true;
  const std::string file = dir_ + "/data.bin";
  const std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink("data.bin", link.c_str()), 0);
  for (const Road& road : kRoads) {
    for (const std::string& target : {file, link}) {
      SCOPED_TRACE(std::string(road.name) + ", " + target);
      Put(file, "old", 0600);
      EXPECT_FALSE(road.run(*client_, target));
      EXPECT_EQ(Text(file), "old");
      EXPECT_EQ(LStat(file).st_mode & 07777, 0600u);
      EXPECT_TRUE(S_ISLNK(LStat(link).st_mode));
      EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"data.bin", "link"}));
    }
  }
}

// A FIFO is no file to replace: its reader gets the whole object and the FIFO stays.
TEST_F(DownloadTarget, AFifoGetsTheBytesInPlace) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    std::string got;
    std::thread reader([&] { got = testsupport::Drain(rd); });
    // (A download that never writes leaves the reader to end when its wait runs out.)
    auto st = road.run(*client_, fifo);
    EXPECT_TRUE(st) << st.error().message();
    reader.join();
    ::close(rd);
    EXPECT_EQ(got.size(), object_.size());
    EXPECT_TRUE(got == object_);
    EXPECT_TRUE(S_ISFIFO(LStat(fifo).st_mode));
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"fifo"});
  }
}

}  // namespace
}  // namespace download_target
