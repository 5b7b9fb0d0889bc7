// Files the user names, as the built binary meets them: output targets that are no regular file
// (FIFOs, devices, /dev/stdout, links), names as long as the file system allows, inputs that
// never end or never come, documents too large for the memory, and flag values that are no text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "support/helpers.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::Drain;
using testsupport::FakeResponse;
using testsupport::FakeServer;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Sandbox;

constexpr const char* kProfile =
    "region: cn-bjtest\ncredentials:\n    accesskey: AKID\n    secretkey: SECRET\n"
    "defaultpool: vokt-pool1\ndefaultqueue: q1\n";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.PointEverythingAt(server_.HostPort());
    sb_.WriteFile(sb_.home() / ".vokt" / "config", kProfile);
  }

  // The environment that Sandbox::Run gives the binary.
  std::map<std::string, std::string> Env() const {
    std::map<std::string, std::string> env = {
        {"HOME", sb_.home().string()},
        {"PATH", "/usr/bin:/bin"},
        {"VOKT_SETTINGS", sb_.settings_path().string()},
        {"LANG", "C.UTF-8"},
    };
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = asan;
    return env;
  }

  // Runs `script` under bash in the working directory, with "$0" the binary and "$@" the args.
  RunResult Bash(const std::string& script, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) const {
    RunOptions o;
    o.args = {"-c", script, VOKT_BINARY};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.cwd = sb_.work();
    auto full = Env();
    for (const auto& [k, v] : env) full[k] = v;
    return testsupport::RunProgram("/bin/bash", o, full);
  }

  // Runs the binary with its address space bounded (1 GiB), so that a read without end fails
  // in the child instead of growing in the machine. The sanitizer's shadow memory does not fit
  // such a bound; there the code's own limits are all that bounds it.
  RunResult RunBounded(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) const {
    const std::string limit = kSanitized ? "" : "ulimit -v 1048576 && ";
    return Bash(limit + "exec \"$0\" \"$@\"", args, env);
  }

  FakeServer server_;
  Sandbox sb_;
};

// ---- Output targets -----------------------------------------------------------------------------

// Every export and template writer, given a path to write: a FIFO that a reader waits on, a link
// to /proc/self/fd/1 (what /dev/stdout is), a device node and a link to a regular file elsewhere
// are each written as what they are. The document is the one a regular file receives.
TEST_F(UserFiles, ExportsAndTemplatesWriteIntoWhatTheTargetIs) {
  server_.SetDefault(FakeResponse::Json(
      200, R"({"devInstance":{"id":"abc","name":"box"},"service":{"name":"svc"},)"
           R"("requestId":"r","result":{"jobId":"j","name":"job.train",)"
           R"("jobFramework":"PyTorchJob","replicas":1}})"));
  // How a writer is pointed at a path: by a flag, or by the file name it uses inside a
  // directory it is given (or its export directory).
  struct Writer {
    const char* name;
    std::function<std::vector<std::string>(const fs::path& target)> args;
    std::function<fs::path(const fs::path& dir)> place;  // null: the target is given as is
  };
  const fs::path exportDir = sb_.work() / "workspace" / "vokt";
  const Writer writers[] = {
      {"dev export",
       [](const fs::path& t) -> std::vector<std::string> {
         return {"dev", "export", "abc", "-o", t.string()};
       },
       nullptr},
      {"service export",
       [](const fs::path& t) -> std::vector<std::string> {
         return {"service", "export", "svc-1", "-o", t.string()};
       },
       nullptr},
      {"job export",
       [](const fs::path&) -> std::vector<std::string> {
         return {"job", "export", "j"};
       },
       [&](const fs::path&) { return exportDir / "train-copy.json"; }},
      {"dev template",
       [](const fs::path& t) -> std::vector<std::string> {
         return {"dev", "template", "-p", t.parent_path().string()};
       },
       [](const fs::path& d) { return d / "dev_conf.json"; }},
      {"service template",
       [](const fs::path& t) -> std::vector<std::string> {
         return {"service", "template", "-p", t.parent_path().string()};
       },
       [](const fs::path& d) { return d / "service_conf.json"; }},
  };
  const bool root = ::geteuid() == 0;
  int n = 0;
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    auto target = [&](const std::string& kind) {
      const fs::path dir = sb_.work() / (std::to_string(n++) + "-" + kind);
      fs::create_directories(dir);
      return w.place ? w.place(dir) : dir / "out.json";
    };
    auto run = [&](const fs::path& t) { return sb_.Run(w.args(t)); };
    auto clear = [&](const fs::path& t) {
      if (w.place && t.parent_path() == exportDir) fs::remove_all(exportDir);
      fs::create_directories(t.parent_path());
    };

    // The document as a regular file receives it.
    const fs::path plain = target("plain");
    clear(plain);
    ASSERT_EQ(run(plain).status, 0);
    const std::string doc = sb_.ReadFile(plain);
    ASSERT_FALSE(doc.empty());
    if (w.place && plain.parent_path() == exportDir) fs::remove_all(exportDir);

    // A FIFO with its reader.
    const fs::path fifo = target("fifo");
    clear(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int rd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    std::string got;
    std::thread reader([&] { got = Drain(rd); });
    auto viaFifo = run(fifo);
    reader.join();
    ::close(rd);
    EXPECT_EQ(viaFifo.status, 0) << viaFifo.out;
    EXPECT_EQ(got, doc);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    // A link to the standard output, which is a pipe here: the document is printed.
    const fs::path out = target("stdout");
    clear(out);
    fs::create_symlink("/proc/self/fd/1", out);
    auto viaStdout = run(out);
    EXPECT_EQ(viaStdout.status, 0) << viaStdout.out;
    EXPECT_TRUE(viaStdout.out.starts_with(doc)) << viaStdout.out;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out)));

    // A null device of the sandbox's own (the system's is never put at stake).
    if (root) {
      const fs::path null = target("null");
      clear(null);
      ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
      auto viaNull = run(null);
      EXPECT_EQ(viaNull.status, 0) << viaNull.out;
      struct stat st {};
      ASSERT_EQ(::lstat(null.c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    }

    // A link to a regular file elsewhere: that file gets the document, the link stays.
    const fs::path elsewhere = sb_.root() / ("elsewhere-" + std::to_string(n++));
    sb_.WriteFile(elsewhere, "old");
    const fs::path link = target("link");
    clear(link);
    fs::create_symlink(elsewhere, link);
    auto viaLink = run(link);
    EXPECT_EQ(viaLink.status, 0) << viaLink.out;
    EXPECT_EQ(sb_.ReadFile(elsewhere), doc);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  }
}

// A target whose name is as long as the file system allows is written: a job export of a job
// with a 240-character name, and a profile named with 250 bytes.
TEST_F(UserFiles, TargetsWithTheLongestNamesAreWritten) {
  const std::string name(240, 'n');
  server_.SetDefault(
      FakeResponse::Json(200, R"({"requestId":"r","result":{"jobId":"j","name":")" + name +
                                  R"(","jobFramework":"PyTorchJob","replicas":1}})"));
  auto job = sb_.Run({"job", "export", "j"});
  EXPECT_EQ(job.status, 0) << job.out;
  EXPECT_EQ(job.out, "workspace/vokt/" + name + "-copy.json\n");
  EXPECT_TRUE(fs::is_regular_file(sb_.work() / "workspace" / "vokt" / (name + "-copy.json")));

  const fs::path profile = sb_.work() / (std::string(245, 'p') + ".yaml");
  auto cfg = sb_.Run({"config", "--path", profile.string(), "--ak", "A", "--sk", "S"});
  EXPECT_EQ(cfg.status, 0) << cfg.out;
  EXPECT_NE(sb_.ReadFile(profile).find("accesskey: A\n"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(sb_.work())) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 2u);  // the profile and the export directory, no temporary file
}

// A directory `levels` deep below `top`, each name `width` bytes long, made and removed through
// descriptors: its path is longer than any call that takes a path accepts.
class DeepDirectory {
 public:
  DeepDirectory(const fs::path& top, int levels, size_t width) : path_(top) {
    fds_.push_back(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels && fds_.back() >= 0; ++i) {
      names_.emplace_back(width, static_cast<char>('a' + i % 26));
      if (::mkdirat(fds_.back(), names_.back().c_str(), 0755) != 0) break;
      fds_.push_back(
          ::openat(fds_.back(), names_.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      path_ /= names_.back();
    }
  }
  ~DeepDirectory() {
    for (const std::string& file : files_) (void)::unlinkat(fds_.back(), file.c_str(), 0);
    for (size_t i = fds_.size(); i-- > 0;) {
      if (fds_[i] >= 0) ::close(fds_[i]);
      if (i > 0) (void)::unlinkat(fds_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
    }
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  bool ok() const { return fds_.back() >= 0 && fds_.size() == names_.size() + 1; }
  const fs::path& path() const { return path_; }
  bool Write(const std::string& name, const std::string& text) {
    const int fd =
        ::openat(fds_.back(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    files_.push_back(name);
    const bool whole = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return whole;
  }

 private:
  fs::path path_;
  std::vector<int> fds_;  // the top, then each level
  std::vector<std::string> names_;
  std::vector<std::string> files_;
};

// The working directory's own documents are found however deep it lies: 25 levels of 200
// characters make a path beyond PATH_MAX, which no call that takes a whole path accepts.
TEST_F(UserFiles, DocumentsInAWorkingDirectoryDeeperThanPathMax) {
  DeepDirectory deep(sb_.work(), 25, 200);
  ASSERT_TRUE(deep.ok()) << std::strerror(errno);
  ASSERT_GT(deep.path().string().size(), size_t(PATH_MAX));
  server_.SetHandler([](const testsupport::RecordedRequest& req) {
    if (req.QueryParams()["action"] == "CreateService")
      return FakeResponse::Json(200, R"({"serviceId":"svc-new","requestId":"r"})");
    return FakeResponse::Json(200, R"({"devInstanceId":"dev-new","requestId":"r"})");
  });
  struct Create {
    std::vector<std::string> args;
    std::string file, text, printed, sent;
  };
  const Create creates[] = {
      {{"dev", "create"},
       "dev_conf.yaml",
       "name: deep-dev\ncreatorId: u1\n",
       "dev dev-new created\n",
       R"({"name":"deep-dev",)"},
      {{"service", "create"},
       "service_conf.json",
       R"({"name":"deep-svc"})",
       "service svc-new created\n",
       R"({"name":"deep-svc",)"},
  };
  for (const Create& c : creates) {
    SCOPED_TRACE(c.file);
    server_.Clear();
    ASSERT_TRUE(deep.Write(c.file, c.text));
    RunOptions o;
    o.cwd = deep.path();
    o.args = c.args;
    RunResult r = sb_.Run(o);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.printed);
    ASSERT_EQ(server_.RequestCount(), 1u);
    EXPECT_TRUE(server_.LastRequest().body.starts_with(c.sent)) << server_.LastRequest().body;
  }
}

// ---- Inputs read whole --------------------------------------------------------------------------

// Settings, profiles and the profile list are read up to 1 MiB, documents up to 64 MiB; an input
// without end fails with a message naming it and the limit, and nothing is sent. A device in
// place of a configuration file is refused before a byte of it is read.
TEST_F(UserFiles, InputsWithoutEndAreCutAtTheirLimit) {
  sb_.WriteFile("big.yaml", std::string((1 << 20) + 1, '#'));
  const std::string refused = "read /dev/zero: not a regular file";
  const std::string documentLimit = "read /dev/zero: the file is larger than the limit of 64 MiB";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool listNamesZero;  // the profile list's current profile is /dev/zero
    std::string want;    // the whole output
  };
  const Case cases[] = {
      {{"-C", "/dev/zero", "job", "list"},
       {},
       false,
       "failed to load configuration from /dev/zero, please use 'vokt config' to set config "
       "first: " +
           refused + "\n"},
      {{"-C", "big.yaml", "job", "list"},
       {},
       false,
       "failed to load configuration from big.yaml, please use 'vokt config' to set config "
       "first: read big.yaml: the file is larger than the limit of 1 MiB\n"},
      {{"job", "list"},
       {},
       true,
       "failed to load configuration from /dev/zero, please use 'vokt config' to set config "
       "first: " +
           refused + "\n"},
      {{"config", "use", "/dev/zero"},
       {},
       false,
       "invalid configuration file: " + refused +
           "\n\nPlease check the file format or fix it using 'vokt config set --path "
           "/dev/zero'\n"},
      {{"version"},
       {{"VOKT_SETTINGS", "/dev/zero"}},
       false,
       "cannot read settings file /dev/zero: " + refused + "\n"},
      {{"job", "create", "-f", "/dev/zero"},
       {},
       false,
       "failed to read job file: " + documentLimit + "\n"},
      {{"dev", "create", "-f", "/dev/zero"}, {}, false, documentLimit + "\n"},
      {{"dev", "update", "abc", "-f", "/dev/zero"}, {}, false, documentLimit + "\n"},
      {{"service", "create", "-f", "/dev/zero"}, {}, false, documentLimit + "\n"},
      {{"service", "update", "svc-1", "-f", "/dev/zero"}, {}, false, documentLimit + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    if (c.listNamesZero) {
      sb_.WriteFile(sb_.home() / ".vokt" / "config_manager.yaml",
                    "currentConfigPath: /dev/zero\nconfigList:\n    - /dev/zero\n");
    }
    auto r = RunBounded(c.args, c.env);
    fs::remove(sb_.home() / ".vokt" / "config_manager.yaml");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, c.want);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Documents from pipes keep working: a process substitution is read to its end.
TEST_F(UserFiles, DocumentsFromAPipeAreReadToTheirEnd) {
  server_.SetDefault(FakeResponse::Json(200, R"({"devInstanceId":"abc","requestId":"r"})"));
  auto r = Bash("exec \"$0\" dev update abc -f <(printf '%s' '{\"name\":\"from-a-pipe\"}')", {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "dev abc has been updated successfully\n");
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_TRUE(server_.LastRequest().body.starts_with(R"({"name":"from-a-pipe","id":"abc",)"))
      << server_.LastRequest().body;
}

// Whether the child has come to wait for the FIFO: blocked opening it, or holding it open and
// asleep (waiting for data).
bool WaitsForFifo(pid_t pid, const fs::path& fifo) {
  const std::string proc = "/proc/" + std::to_string(pid);
  if (FirstLine(proc + "/wchan") == "wait_for_partner") return true;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(proc + "/fd", ec)) {
    std::error_code lec;
    if (fs::read_symlink(e.path(), lec) == fifo) {
      const std::string stat = FirstLine(proc + "/stat");
      const size_t close = stat.rfind(')');
      return close != std::string::npos && stat.compare(close + 1, 3, " S ") == 0;
    }
  }
  return false;
}

// An interrupt while a command waits for a FIFO that nobody writes (or reads) ends it at once,
// with the command's own message for the failed read or write and status 2.
TEST_F(UserFiles, AnInterruptEndsTheWaitForAFifo) {
  server_.SetDefault(FakeResponse::Json(200, R"({"devInstance":{"id":"abc","name":"box"}})"));
  const fs::path fifo = fs::canonical(sb_.work()) / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string f = fifo.string();
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // (A FIFO in place of a configuration file is refused without a wait: special_files_test.cpp.)
  const Case cases[] = {
      {{"job", "create", "-f", f},
       {},
       "failed to read job file: read " + f + ": context canceled\n"},
      {{"dev", "update", "abc", "-f", f}, {}, "read " + f + ": context canceled\n"},
      // Writing: the FIFO has no reader.
      {{"dev", "export", "abc", "-o", f}, {}, "open " + f + ": context canceled\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    RunOptions o;
    o.args = c.args;
    o.env = c.env;
    o.timeout = std::chrono::seconds(30);
    auto run = std::async(std::launch::async, [&] { return sb_.Run(o); });
    bool waiting = false;
    pid_t pid = -1;
    for (int i = 0; i < 1000 && !waiting; ++i) {
      if (pid < 0) pid = testsupport::ChildRunningVokt();
      waiting = pid > 0 && WaitsForFifo(pid, fifo);
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting);
    if (pid > 0) ::kill(pid, SIGINT);
    const RunResult r = run.get();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, c.want);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  }
}

// ---- Exceptions -------------------------------------------------------------------------------

// A document that does not fit the memory left ends the command with "out of memory" on
// standard error and status 2: in the command's own task, and in the tasks of batch creation,
// which report it as that file's failure.
TEST_F(UserFiles, RunningOutOfMemoryEndsWithAMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process on its own";
  for (const char* name : {"huge.yaml", "huge2.yaml"}) {
    // Sparse: sixty megabytes of nothing on disk.
    std::ofstream(sb_.work() / name);
    fs::resize_file(sb_.work() / name, 60u << 20);
  }
  const std::string limit = "ulimit -d 40960 && exec \"$0\" \"$@\"";
  auto one = Bash(limit, {"dev", "update", "abc", "-f", "huge.yaml"});
  EXPECT_EQ(one.status, 2) << one.out << one.err;
  EXPECT_EQ(one.err, "out of memory\n");

  auto batch = Bash(limit, {"job", "create", "-f", "huge.yaml", "-f", "huge2.yaml"});
  EXPECT_EQ(batch.status, 2) << batch.out << batch.err;
  EXPECT_NE(batch.out.find("Failed to create job from huge.yaml: out of memory\n"),
            std::string::npos)
      << batch.out;
  EXPECT_NE(batch.out.find("Failed to create job from huge2.yaml: out of memory\n"),
            std::string::npos)
      << batch.out;
  EXPECT_TRUE(batch.out.ends_with("some jobs failed to create\n")) << batch.out;
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// ---- Values that are no text --------------------------------------------------------------------

// A profile value must be text: bytes that are no UTF-8 are refused with the flag's name (the
// value itself, maybe a secret, is not shown), and no profile is written or changed.
TEST_F(UserFiles, ProfileValuesThatAreNoUtf8AreRefused) {
  const std::string bad = "\xff\xfe";
  const fs::path existing = sb_.work() / "existing.yaml";
  const std::string before =
      "region: cn-bj\ncredentials:\n    accesskey: OLDAK\n    secretkey: OLDSK\n";
  struct Case {
    std::vector<std::string> args;
    std::string flag;
    std::string in;  // answers of the interactive mode
  };
  const std::string e = existing.string();
  const Case cases[] = {
      {{"config", "--path", e, "--ak", bad}, "--ak", ""},
      {{"config", "--path", e, "--access-key", "x" + bad}, "--access-key", ""},
      {{"config", "--path", e, "--sk", bad, "--region", "cn-gz"}, "--sk", ""},
      {{"config", "--path", e, "--secret-key", bad}, "--secret-key", ""},
      {{"config", "--path", e, "--region", bad}, "--region", ""},
      {{"config", "--path", e, "--default-pool", bad}, "--default-pool", ""},
      {{"config", "--path", e, "--default-queue", bad}, "--default-queue", ""},
      {{"config", "--path", e, "--vokt-username", bad}, "--vokt-username", ""},
      {{"config", "set", "--path", e, "--ak", bad}, "--ak", ""},
      {{"config", "create", "--path", e, "--sk", bad, "--ak", "A"}, "--sk", ""},
      {{"config", "set", "--path", e}, "Secret Access Key", "\n" + bad + "\n\n\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    sb_.WriteFile(existing, before);
    auto r = sb_.Run(c.args, c.in);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(r.out.ends_with("invalid value for " + c.flag +
                                ": not valid UTF-8 text; a profile value must be text\n"))
        << r.out;
    EXPECT_EQ(r.out.find(bad), std::string::npos);
    EXPECT_EQ(sb_.ReadFile(existing), before);
  }
  // Nor is a new profile made.
  const fs::path fresh = sb_.work() / "fresh.yaml";
  auto r = sb_.Run({"config", "--path", fresh.string(), "--ak", bad, "--sk", "S"});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
