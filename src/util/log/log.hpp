// The request library's logger: leveled records in a fixed line layout, written by one background
// thread to standard output, standard error and/or a rotating log file.
//
// Nothing selects an output by default, so every call is one test and returns. The writer thread
// starts with the first record that has an output to go to, never at process start. A caller
// waits while the queue is full, for as long as the writer makes progress: once the writer has
// ended on a fault, or the logger is stopping, nothing drains the queue, and records are dropped
// (counted) rather than waited for. The writer itself, should a stream log, never waits for room.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "util/io.hpp"

namespace util::log {

enum class Level : uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, Panic = 5 };
// "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "PANIC"; "" for other codes.
const char* LevelName(Level level);

// Output selection bits.
inline constexpr uint8_t kStdout = 1;
inline constexpr uint8_t kStderr = 2;
inline constexpr uint8_t kFile = 4;

// Rotation strategies; a code above kRotateSize is taken as kRotateHour.
inline constexpr uint8_t kRotateNone = 0;
inline constexpr uint8_t kRotateDay = 1;
inline constexpr uint8_t kRotateHour = 2;
inline constexpr uint8_t kRotateMinute = 3;
inline constexpr uint8_t kRotateSize = 4;

inline constexpr int64_t kDefaultRotateSize = int64_t{1} << 30;  // 1 GiB
inline constexpr size_t kQueueCapacity = 100;

using Clock = std::chrono::system_clock;

// Where a record was logged from.
struct Location {
  std::string file;  // base name of the source file
  int line = 0;
  std::string function;  // short name of the function; "???" when unknown
  static Location From(const std::source_location& loc);
};

// The unqualified name of a function from its full text ("void a::B::Execute(int)" → "Execute");
// "" when there is none.
std::string ShortFunctionName(std::string_view fullName);

// One line: the parts named in format ("level", "ltime", "time", "location", "msg"; unknown names
// contribute nothing) joined by single blanks. Times are local:
// "ltime" 2024-03-05 14:07:09.123456, "time" 2024-03-05 14:07:09.
std::string FormatLine(const std::vector<std::string>& format, Level level, Clock::time_point t,
                       const Location& where, std::string_view msg);

// Size in the file names of rotation by size: "512B", "3kB", "10MB", "1GB", "SUPER-LARGE".
std::string SizeText(int64_t size);
// "rotating-1GB.0.log" → "rotating-1GB.1.log" (a non-number counts as 0).
std::string NextRotateName(std::string_view name);
// The file name for rotation by time: "default.log", "2024-03-05.log", "2024-03-05_14.log",
// "2024-03-05_14-07.log" (local time).
std::string TimeRotateName(uint8_t rotateType, Clock::time_point t);

// The log file of a logger: chooses the file for each record, opens, truncates or appends.
class RotatingFile {
 public:
  // dir "" means "/tmp"; rotateType above kRotateSize means kRotateHour; size 0 means 1 GiB.
  RotatingFile(std::string dir, uint8_t rotateType, int64_t rotateSize);
  // The stream for a record of length bytes at time t; standard error when the file cannot be
  // opened.
  Writer& For(Clock::time_point t, int64_t length);
  const std::string& CurrentName() const { return logFile_; }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  uint8_t rotateType_;
  int64_t rotateSize_;
  std::string logFile_;
  File file_;
  File stderr_ = File::Borrow(2);
};

class Logger {
 public:
  Logger();   // the initial settings; no thread yet
  ~Logger();  // writes what is queued and stops the writer
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Settings; set them before logging starts.
  void SetHandler(uint8_t outputs);
  void SetLevel(Level threshold);
  void SetLogFormat(std::vector<std::string> parts);
  void SetLogDir(std::string dir);
  void SetRotateType(uint8_t rotateType);
  void SetRotateSize(int64_t bytes);
  // Replaces standard output/error as the writer's streams (tests); nullptr restores them. The
  // writers must outlive the logger's use of them.
  void SetStdStreams(Writer* out, Writer* err);

  // Whether a record of this level would go anywhere: one test, no lock.
  bool Enabled(Level level) const {
    return handler_.load(std::memory_order_relaxed) != 0 &&
           static_cast<uint8_t>(level) >= threshold_.load(std::memory_order_relaxed);
  }

  // Formats and queues a record; waits while the queue is full (see above).
  void Logging(Level level, std::string_view msg, const Location& where);
  void LoggingAt(Level level, Clock::time_point t, std::string_view msg, const Location& where);

  // Waits until every record queued so far has been written (tests, orderly shut-down).
  void Flush();
  // Records dropped because the writer had ended.
  uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Callers waiting for room in the queue at this moment (tests).
  size_t Waiting() const {
    std::lock_guard<std::mutex> lock(mu_);
    return waiting_;
  }

 private:
  struct Request {
    std::string record;
    int64_t length = 0;
    Clock::time_point time;
  };
  void StartLocked();
  void Run();
  void WriteOne(const Request& r);

  std::atomic<uint8_t> handler_{0};
  std::atomic<uint8_t> threshold_{0};

  mutable std::mutex mu_;  // guards everything below
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable room_;  // a record left the queue, or the writer will take no more
  std::deque<Request> queue_;
  bool busy_ = false;
  size_t waiting_ = 0;  // callers waiting for room
  bool stop_ = false;
  bool dead_ = false;  // the writer ended on a fault; records are dropped from then on
  std::thread writer_;
  std::vector<std::string> logFormat_{"level", "ltime", "location", "msg"};
  std::string logDir_;
  uint8_t rotateType_ = kRotateNone;
  int64_t rotateSize_ = 0;
  Writer* out_ = nullptr;
  Writer* err_ = nullptr;
  std::atomic<uint64_t> dropped_{0};

  // Owned by the writer thread.
  std::unique_ptr<RotatingFile> file_;
  uint8_t fileType_ = 0;
  int64_t fileSize_ = 0;
  std::map<uint8_t, Writer*> writers_;
};

// The process-wide logger (made on first use; lives until the process ends).
Logger& DefaultLogger();
// A fresh logger with the initial settings.
std::unique_ptr<Logger> NewLogger();

namespace detail {
// The first value of a Debug/Info/... call, carrying the caller's position; it formats lazily, so a
// disabled logger formats nothing.
struct FirstValue {
  template <class T>
  FirstValue(const T& v, std::source_location l = std::source_location::current())
      : value(&v), append(&Append<T>), loc(l) {}
  template <class T>
  static void Append(std::string& out, const void* v) {
    fmt::format_to(std::back_inserter(out), "{}", *static_cast<const T*>(v));
  }
  const void* value;
  void (*append)(std::string&, const void*);
  std::source_location loc;
};

template <class... Rest>
void Logv(Level level, const FirstValue& first, const Rest&... rest) {
  Logger& l = DefaultLogger();
  if (!l.Enabled(level)) return;
  std::string msg;
  first.append(msg, first.value);
  ((msg.push_back(' '), fmt::format_to(std::back_inserter(msg), "{}", rest)), ...);
  msg.push_back('\n');
  l.Logging(level, msg, Location::From(first.loc));
}
void LogEmpty(Level level, const std::source_location& loc);

// A format string with the caller's position.
template <class... Args>
struct FormatAt {
  template <class S>
  consteval FormatAt(const S& s, std::source_location l = std::source_location::current())
      : str(s), loc(l) {}
  fmt::format_string<Args...> str;
  std::source_location loc;
};
template <class... Args>
void Logf(Level level, const FormatAt<Args...>& f, Args&&... args) {
  Logger& l = DefaultLogger();
  if (!l.Enabled(level)) return;
  std::string msg = fmt::format(f.str, std::forward<Args>(args)...);
  msg.push_back('\n');
  l.Logging(level, msg, Location::From(f.loc));
}
}  // namespace detail

// Debug(a, b, c): the values in their default text form ({fmt} "{}") joined by single blanks,
// then a line end. Fatal only logs; it does not end the process.
#define VOKT_LOG_VALUES_FN(Name, Lvl)                                            \
  template <class... Rest>                                                       \
  void Name(const detail::FirstValue& first, const Rest&... rest) {              \
    detail::Logv(Lvl, first, rest...);                                           \
  }                                                                              \
  inline void Name(std::source_location loc = std::source_location::current()) { \
    detail::LogEmpty(Lvl, loc);                                                  \
  }
VOKT_LOG_VALUES_FN(Debug, Level::Debug)
VOKT_LOG_VALUES_FN(Info, Level::Info)
VOKT_LOG_VALUES_FN(Warn, Level::Warn)
VOKT_LOG_VALUES_FN(Error, Level::Error)
VOKT_LOG_VALUES_FN(Fatal, Level::Fatal)
#undef VOKT_LOG_VALUES_FN

// Debugf("{} of {}", a, b): the format (fmt syntax) applied to the values, then a line end.
template <class... Args>
void Debugf(detail::FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  detail::Logf<Args...>(Level::Debug, f, std::forward<Args>(args)...);
}
template <class... Args>
void Infof(detail::FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  detail::Logf<Args...>(Level::Info, f, std::forward<Args>(args)...);
}
template <class... Args>
void Warnf(detail::FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  detail::Logf<Args...>(Level::Warn, f, std::forward<Args>(args)...);
}
template <class... Args>
void Errorf(detail::FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
  detail::Logf<Args...>(Level::Error, f, std::forward<Args>(args)...);
}

}  // namespace util::log
