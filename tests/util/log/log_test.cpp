#include "util/log/log.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "support/helpers.hpp"
#include "util/fs.hpp"

namespace util::log {
namespace {

using namespace std::chrono;

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Local time is UTC inside these tests, so that times and file names are fixed texts.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (oldTz_) {
      ::setenv("TZ", oldTz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static Clock::time_point At(int64_t unixMicros) {
    return Clock::time_point(microseconds(unixMicros));
  }
  std::string Slurp(const std::string& name) const {
    return ReadFile(dir_ + "/" + name).value_or("<missing>");
  }

  std::optional<std::string> oldTz_;
  testsupport::TempDir tmp_{"vokt-log"};
  std::string dir_ = tmp_.path().string();
};

// 2024-03-05 14:07:09.123456 UTC
constexpr int64_t kT = 1709647629123456;

TEST_F(LogTest, DefaultLoggerWritesNothingAndStartsNoThread) {
  Logger& l = DefaultLogger();
  for (Level lv :
       {Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Fatal, Level::Panic}) {
    EXPECT_FALSE(l.Enabled(lv));
  }
  int before = ThreadCount();
  Debug("a", 1);
  Info();
  Warnf("x {}", 2);
  Error(std::string("e"));
  Fatal("fatal only logs");  // and the process goes on
  Errorf("{}", 3.5);
  EXPECT_EQ(ThreadCount(), before);
}

TEST_F(LogTest, LineFormats) {
  Location where{"exec.cpp", 123, "Execute"};
  EXPECT_EQ(FormatLine({"level", "ltime", "location", "msg"}, Level::Warn, At(kT), where, "hi\n"),
            "[WARN] 2024-03-05 14:07:09.123456 exec.cpp:123:Execute: hi\n");
  EXPECT_EQ(FormatLine({"time", "level", "bogus", "msg"}, Level::Debug, At(kT + 1), where, "m"),
            "2024-03-05 14:07:09 [DEBUG] m");
  EXPECT_EQ(FormatLine({"ltime"}, Level::Info, At(1000000), where, ""),
            "1970-01-01 00:00:01.000000");
  EXPECT_EQ(FormatLine({}, Level::Info, At(kT), where, "m"), "");
  EXPECT_STREQ(LevelName(Level::Panic), "PANIC");
  EXPECT_STREQ(LevelName(static_cast<Level>(9)), "");
}

TEST(ShortFunctionName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"void qiz::http::Client::Execute(int)", "Execute"},
      {"int main()", "main"},
      {"util::Result<std::__cxx11::basic_string<char> > kvq::Put(const std::string&)", "Put"},
      {"void f(T) [with T = int]", "f"},
      {"void ns::g<int>(std::function<void()>)", "g"},
      {"std::vector<int>* ns::Make() const", "Make"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ShortFunctionName(in), want) << in;
}

void Execute(int& line) {
  line = __LINE__ + 1;
  Warn("disk", 3, true);
}

TEST_F(LogTest, PackageFunctionsThroughStandardOutput) {
  Logger& l = DefaultLogger();
  StringWriter out;
  l.SetStdStreams(&out, nullptr);
  l.SetHandler(kStdout);
  int line = 0;
  Execute(line);
  Debugf("{}-{}", "a", 7);
  l.Flush();
  l.SetHandler(0);
  l.SetStdStreams(nullptr, nullptr);

  std::string first = out.out.substr(0, out.out.find('\n') + 1);
  std::string rest = out.out.substr(first.size());
  EXPECT_TRUE(RE2::FullMatch(
      first,
      R"(\[WARN\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} log_test\.cpp:(\d+):Execute: disk 3 true\n)"))
      << first;
  EXPECT_NE(first.find(":" + std::to_string(line) + ":Execute:"), std::string::npos) << first;
  EXPECT_TRUE(RE2::FullMatch(rest, R"(\[DEBUG\] \S+ \S+ log_test\.cpp:\d+:TestBody: a-7\n)"))
      << rest;
}

TEST_F(LogTest, ThresholdAndLazyWriterThread) {
  auto l = NewLogger();
  StringWriter out, err;
  l->SetStdStreams(&out, &err);
  int before = ThreadCount();
  l->LoggingAt(Level::Error, At(kT), "nowhere\n", {"f.cpp", 1, "F"});
  EXPECT_EQ(ThreadCount(), before);  // no output selected: no thread

  l->SetHandler(kStdout | kStderr);
  l->SetLevel(Level::Warn);
  l->SetLogFormat({"level", "msg"});
  l->LoggingAt(Level::Info, At(kT), "below\n", {"f.cpp", 1, "F"});
  EXPECT_EQ(ThreadCount(), before);
  l->LoggingAt(Level::Warn, At(kT), "w\n", {"f.cpp", 1, "F"});
  l->LoggingAt(Level::Fatal, At(kT), "f\n", {"f.cpp", 1, "F"});
  l->Flush();
  EXPECT_EQ(ThreadCount(), before + 1);
  EXPECT_EQ(out.out, "[WARN] w\n[FATAL] f\n");
  EXPECT_EQ(err.out, out.out);
}

// A stream that holds the writer inside Write until released, tells when it holds it, and then
// keeps what it is given (or throws, as a stream that explodes).
class GateWriter final : public Writer {
 public:
  Status Write(std::string_view data) override {
    std::unique_lock<std::mutex> lock(mu);
    held = true;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
    if (explode) throw std::runtime_error("stream exploded");
    text.append(data);
    return {};
  }
  void WaitHeld() {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [this] { return held; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu);
    open = true;
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
  bool open = false;
  bool explode = false;
  std::string text;
};

// Logs records "0\n", "1\n", ... from a thread of its own, counting the calls that returned.
struct Producer {
  Producer(Logger& l, int n)
      : thread([&l, n, this] {
          for (int i = 0; i < n; ++i) {
            l.LoggingAt(Level::Info, Clock::now(), fmt::format("{}\n", i), {});
            returned.fetch_add(1);
          }
        }) {}
  std::atomic<int> returned{0};
  std::jthread thread;
};

std::string Numbered(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt::format("{}\n", i);
  return s;
}

// Fills the queue of a logger whose writer is held in the gate: the writer holds the first record,
// the queue the next ones, and the caller after them waits. Returns when that caller waits, or
// when the producer got through without waiting.
void FillBehindTheGate(Logger& l, GateWriter& gate, Producer& p, int n) {
  gate.WaitHeld();
  const int full = 1 + static_cast<int>(kQueueCapacity);
  while (!(p.returned.load() == full && l.Waiting() == 1) && p.returned.load() != n) {
    std::this_thread::yield();
  }
}

TEST_F(LogTest, ACallerWaitsWhileTheQueueIsFullAndNoRecordIsLost) {
  auto l = NewLogger();
  GateWriter gate;
  l->SetStdStreams(&gate, nullptr);
  l->SetHandler(kStdout);
  l->SetLogFormat({"msg"});
  const int n = 3 * static_cast<int>(kQueueCapacity) + 7;
  Producer p(*l, n);
  FillBehindTheGate(*l, gate, p, n);
  EXPECT_EQ(p.returned.load(), 1 + static_cast<int>(kQueueCapacity))
      << "a caller went on while the queue was full";
  EXPECT_EQ(l->Waiting(), 1u);

  gate.Open();
  p.thread.join();
  l->Flush();
  EXPECT_EQ(l->Dropped(), 0u);
  EXPECT_EQ(gate.text, Numbered(n));
  EXPECT_EQ(l->Waiting(), 0u);
}

TEST_F(LogTest, ACallerWaitingWhenTheWriterFaultsGoesOn) {
  // Nothing drains the queue after the fault: the caller that waited for room must not wait on.
  auto l = NewLogger();
  GateWriter gate;
  gate.explode = true;
  l->SetStdStreams(&gate, nullptr);
  l->SetHandler(kStdout);
  const int n = static_cast<int>(kQueueCapacity) + 5;
  Producer p(*l, n);
  FillBehindTheGate(*l, gate, p, n);
  gate.Open();
  p.thread.join();
  l->Flush();
  EXPECT_EQ(p.returned.load(), n);
}

// A stream that logs through its own logger while it writes the first record.
class LoggingWriter final : public Writer {
 public:
  Status Write(std::string_view data) override {
    (void)gate.Write(data);  // parked there until the test has filled the queue
    if (std::exchange(first, false)) logger->LoggingAt(Level::Warn, Clock::now(), "own\n", {});
    return {};
  }
  Logger* logger = nullptr;
  GateWriter gate;
  bool first = true;
};

TEST_F(LogTest, TheWriterNeverWaitsForRoomItself) {
  // The writer logs while the queue is full and a caller waits: waiting for room would wait for
  // itself. Its record goes in beyond the limit, after the ones already queued.
  auto l = NewLogger();
  LoggingWriter sink;
  sink.logger = l.get();
  l->SetStdStreams(&sink, nullptr);
  l->SetHandler(kStdout);
  l->SetLogFormat({"msg"});
  const int n = static_cast<int>(kQueueCapacity) + 3;
  Producer p(*l, n);
  FillBehindTheGate(*l, sink.gate, p, n);
  sink.gate.Open();
  p.thread.join();
  l->Flush();
  EXPECT_EQ(l->Dropped(), 0u);
  const std::string all = Numbered(n);
  const size_t cut = all.find(fmt::format("{}\n", kQueueCapacity + 1));
  EXPECT_EQ(sink.gate.text, all.substr(0, cut) + "own\n" + all.substr(cut));
}

class ThrowingWriter final : public Writer {
 public:
  Status Write(std::string_view) override { throw std::runtime_error("stream exploded"); }
};

TEST_F(LogTest, AFaultInTheWriterEndsItWithoutHangingCallers) {
  auto l = NewLogger();
  ThrowingWriter boom;
  l->SetStdStreams(&boom, nullptr);
  l->SetHandler(kStdout);
  l->LoggingAt(Level::Info, At(kT), "a\n", {});
  l->Flush();
  for (int i = 0; i < 300; ++i) l->LoggingAt(Level::Info, At(kT), "b\n", {});
  l->Flush();  // returns: nothing will ever drain the queue
  EXPECT_GE(l->Dropped(), 300u);
}

TEST(Rotation, SizeTextAndNextName) {
  const std::pair<int64_t, const char*> sizes[] = {
      {-5, "-5"},
      {0, "0B"},
      {1023, "1023B"},
      {1024, "1kB"},
      {1048575, "1023kB"},
      {1048576, "1MB"},
      {1073741823, "1023MB"},
      {1073741824, "1GB"},
      {1099511627775, "1023GB"},
      {1099511627776, "SUPER-LARGE"},
  };
  for (const auto& [n, want] : sizes) EXPECT_EQ(SizeText(n), want) << n;

  EXPECT_EQ(NextRotateName("rotating-1GB.0.log"), "rotating-1GB.1.log");
  EXPECT_EQ(NextRotateName("rotating-1GB.9.log"), "rotating-1GB.10.log");
  EXPECT_EQ(NextRotateName("rotating-1GB.x.log"), "rotating-1GB.1.log");
  EXPECT_EQ(NextRotateName("plain"), "plain.1.log");
}

TEST_F(LogTest, TimeRotationNames) {
  EXPECT_EQ(TimeRotateName(kRotateNone, At(kT)), "default.log");
  EXPECT_EQ(TimeRotateName(kRotateDay, At(kT)), "2024-03-05.log");
  EXPECT_EQ(TimeRotateName(kRotateHour, At(kT)), "2024-03-05_14.log");
  EXPECT_EQ(TimeRotateName(kRotateMinute, At(kT)), "2024-03-05_14-07.log");
  EXPECT_EQ(TimeRotateName(9, At(kT)), "2024-03-05_14.log");  // unknown codes rotate by hour
  EXPECT_EQ(RotatingFile("", kRotateSize, 0).Dir(), "/tmp");
}

TEST_F(LogTest, RotationBySizeMovesToTheNextFile) {
  // The default size names the first file.
  RotatingFile byDefault(dir_, kRotateSize, 0);
  ASSERT_TRUE(byDefault.For(At(kT), 5).Write("hello"));
  EXPECT_EQ(byDefault.CurrentName(), "rotating-1GB.0.log");

  RotatingFile f(dir_, kRotateSize, 10);
  ASSERT_TRUE(f.For(At(kT), 6).Write("aaaaaa"));
  EXPECT_EQ(f.CurrentName(), "rotating-10B.0.log");
  ASSERT_TRUE(f.For(At(kT), 4).Write("bbbb"));  // exactly fills it
  EXPECT_EQ(f.CurrentName(), "rotating-10B.0.log");
  ASSERT_TRUE(f.For(At(kT), 1).Write("c"));
  EXPECT_EQ(f.CurrentName(), "rotating-10B.1.log");
  EXPECT_EQ(Slurp("rotating-10B.0.log"), "aaaaaabbbb");
  EXPECT_EQ(Slurp("rotating-10B.1.log"), "c");

  // A new process skips files that are full and appends to the first with room.
  RotatingFile again(dir_, kRotateSize, 10);
  ASSERT_TRUE(again.For(At(kT), 3).Write("ddd"));
  EXPECT_EQ(again.CurrentName(), "rotating-10B.1.log");
  EXPECT_EQ(Slurp("rotating-10B.1.log"), "cddd");
}

TEST_F(LogTest, APlantedSymbolicLinkIsNotFollowed) {
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/victim", "precious\n", 0644));
  ASSERT_EQ(::symlink((dir_ + "/victim").c_str(), (dir_ + "/default.log").c_str()), 0);
  RotatingFile f(dir_, kRotateNone, 0);
  (void)f.For(At(kT), 1);  // falls back to standard error
  EXPECT_EQ(Slurp("victim"), "precious\n");
}

std::unique_ptr<Logger> FileLogger(const std::string& dir, uint8_t rotateType) {
  auto l = NewLogger();
  l->SetHandler(kFile);
  l->SetLogDir(dir);
  l->SetRotateType(rotateType);
  l->SetLogFormat({"time", "msg"});
  return l;
}

constexpr int64_t kLateMarch5 = 1709683199000000;  // 2024-03-05 23:59:59

TEST_F(LogTest, RotationByDayStartsAFileForEachDate) {
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/2024-03-05.log", "from a crashed run\n", 0644));
  {
    auto l = FileLogger(dir_, kRotateDay);
    l->LoggingAt(Level::Info, At(kLateMarch5), "late\n", {});
    l->LoggingAt(Level::Info, At(kLateMarch5 + 2000000), "early\n", {});
    l->LoggingAt(Level::Info, At(kLateMarch5 + 3000000), "again\n", {});
  }  // the destructor writes what is queued
  EXPECT_EQ(Slurp("2024-03-05.log"), "from a crashed run\n2024-03-05 23:59:59 late\n");
  EXPECT_EQ(Slurp("2024-03-06.log"), "2024-03-06 00:00:01 early\n2024-03-06 00:00:02 again\n");
}

TEST_F(LogTest, RotationByDayAppendsToAnExistingFileOfTheNewDate) {
  // The next date's file exists (another process made it): it is appended to, not truncated,
  // and the records do not stay in the previous date's open file.
  ASSERT_TRUE(WriteFileAtomic(dir_ + "/2024-03-06.log", "other process\n", 0644));
  {
    auto l = FileLogger(dir_, kRotateDay);
    l->LoggingAt(Level::Info, At(kLateMarch5), "late\n", {});
    l->LoggingAt(Level::Info, At(kLateMarch5 + 2000000), "early\n", {});
  }
  EXPECT_EQ(Slurp("2024-03-05.log"), "2024-03-05 23:59:59 late\n");
  EXPECT_EQ(Slurp("2024-03-06.log"), "other process\n2024-03-06 00:00:01 early\n");

  {
    auto l = FileLogger(dir_, kRotateMinute);
    l->LoggingAt(Level::Info, At(kT), "m\n", {});
  }
  EXPECT_EQ(Slurp("2024-03-05_14-07.log"), "2024-03-05 14:07:09 m\n");
}

}  // namespace
}  // namespace util::log
