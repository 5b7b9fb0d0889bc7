/*
 * Formats log records and writes them to standard output, standard error and rotating files from
 * one background thread. LoggingAt formats a record in the caller's thread and queues it; the
 * first record starts the writer, whose loop takes records in order and hands each to WriteOne,
 * which picks the outputs and asks RotatingFile for the file that fits the record's time and
 * length. One mutex guards the queue, the flags and most settings, and is released while a record
 * is written. The queue is bounded, so callers wait when it is full. The destructor lets the
 * writer empty the queue before joining it.
 */
#include "util/log/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <exception>

#include "util/exception.hpp"
#include "util/fs.hpp"

namespace util::log {

namespace {

struct LocalTime {
  std::tm tm{};
  int64_t micros = 0;
};

LocalTime ToLocal(Clock::time_point t) {
  using namespace std::chrono;
  int64_t us = duration_cast<microseconds>(t.time_since_epoch()).count();
  int64_t secs = us / 1000000;
  int64_t frac = us % 1000000;
  // Division rounds towards zero, so a time before 1970 needs a borrow: -1 microsecond gives
  // second 0 and fraction -1, which become second -1 and fraction 999999.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  LocalTime lt;
  std::time_t tt = static_cast<std::time_t>(secs);
  localtime_r(&tt, &lt.tm);
  lt.micros = frac;
  return lt;
}

std::string DateText(const std::tm& tm) {
  return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Existence and size of a file; a stat failure counts as missing.
bool StatFile(const std::string& path, int64_t* size) {
  struct stat st;
  // On failure *size is left as it was.
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

}  // namespace

const char* LevelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    case Level::Fatal: return "FATAL";
    case Level::Panic: return "PANIC";
  }
  return "";
}

// Cuts a compiler's full signature down to the bare name, from the right: "void a::B::f(int)
// const" becomes "void a::B::f", then "f". With no scope in it, "int main()" becomes "int main",
// then "main".
std::string ShortFunctionName(std::string_view name) {
  // g++ appends the template arguments of a specialisation as " [with T = ...]".
  if (size_t with = name.find(" [with "); with != std::string_view::npos)
    name = name.substr(0, with);
  // Drop the parameter list (and qualifiers after it): the '(' that matches the last ')'.
  if (size_t close = name.rfind(')'); close != std::string_view::npos) {
    int depth = 0;
    size_t i = close + 1;
    while (i-- > 0) {
      if (name[i] == ')') {
        ++depth;
      } else if (name[i] == '(' && --depth == 0) {
        break;
      }
    }
    // If no matching '(' turned up, the loop has run i past zero to the largest size_t, and the
    // name is kept whole.
    if (i != static_cast<size_t>(-1) && depth == 0) name = name.substr(0, i);
  }
  // Template arguments of the function itself: "f<int>" → "f".
  if (!name.empty() && name.back() == '>' && name.find("<lambda") == std::string_view::npos) {
    int depth = 0;
    size_t i = name.size();
    while (i-- > 0) {
      if (name[i] == '>') {
        ++depth;
      } else if (name[i] == '<' && --depth == 0) {
        break;
      }
    }
    if (i != static_cast<size_t>(-1) && depth == 0 && i > 0) name = name.substr(0, i);
  }
  if (size_t colons = name.rfind("::"); colons != std::string_view::npos) {
    name = name.substr(colons + 2);
  } else if (size_t blank = name.rfind(' '); blank != std::string_view::npos) {
    name = name.substr(blank + 1);
  }
  while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.remove_prefix(1);
  return std::string(name);
}

Location Location::From(const std::source_location& loc) {
  Location l;
  std::string_view file = loc.file_name() ? loc.file_name() : "";
  if (size_t slash = file.rfind('/'); slash != std::string_view::npos)
    file = file.substr(slash + 1);
  l.file = file.empty() ? "???" : std::string(file);
  l.line = static_cast<int>(loc.line());
  const char* fn = loc.function_name();
  l.function = fn == nullptr || *fn == '\0' ? "???" : ShortFunctionName(fn);
  return l;
}

std::string FormatLine(const std::vector<std::string>& format, Level level, Clock::time_point t,
                       const Location& where, std::string_view msg) {
  std::string out;
  bool haveTime = false;
  LocalTime lt;
  // Converts the time on first use and at most once, so formats without a time skip the conversion
  // and the time parts of one line agree.
  auto local = [&]() -> const LocalTime& {
    if (!haveTime) {
      lt = ToLocal(t);
      haveTime = true;
    }
    return lt;
  };
  auto clock = [](const LocalTime& v) {
    return fmt::format("{} {:02d}:{:02d}:{:02d}", DateText(v.tm), v.tm.tm_hour, v.tm.tm_min,
                       v.tm.tm_sec);
  };
  for (const std::string& part : format) {
    std::string text;
    if (part == "level") {
      text = fmt::format("[{}]", LevelName(level));
    } else if (part == "ltime") {
      text = fmt::format("{}.{:06d}", clock(local()), local().micros);
    } else if (part == "time") {
      text = clock(local());
    } else if (part == "location") {
      text = fmt::format("{}:{}:{}:", where.file, where.line, where.function);
    } else if (part == "msg") {
      text = std::string(msg);
    } else {
      // An unknown part is skipped before the separator is added, so it leaves no double blank.
      continue;
    }
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// Whole units, rounded down: 1536 gives "1kB". Exactly 1 TiB still gives "1024GB"; anything above
// has no figure. RotatingFile puts this text into its file names.
std::string SizeText(int64_t size) {
  constexpr int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (size < 0) return std::to_string(size);
  if (size < kKiB) return fmt::format("{}B", size);
  if (size < kMiB) return fmt::format("{}kB", size / kKiB);
  if (size < kGiB) return fmt::format("{}MB", size / kMiB);
  if (size <= 1099511627775LL) return fmt::format("{}GB", size / kGiB);
  return "SUPER-LARGE";
}

// Raises the number after the first dot: "rotating-1MB.0.log" gives "rotating-1MB.1.log". A field
// that is not wholly a number counts as 0, so "default.log" gives "default.1.log".
std::string NextRotateName(std::string_view name) {
  size_t first = name.find('.');
  std::string_view stem = name.substr(0, first);
  int64_t n = 0;
  if (first != std::string_view::npos) {
    std::string_view rest = name.substr(first + 1);
    std::string_view num = rest.substr(0, rest.find('.'));
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
    if (ec != std::errc() || p != num.data() + num.size()) n = 0;
  }
  return fmt::format("{}.{}.log", stem, n + 1);
}

// The name depends on the record's own time, not on when it is written: 5 March 2024, 07:09 gives
// "2024-03-05.log" by day, "2024-03-05_07.log" by hour and "2024-03-05_07-09.log" for the finest
// type.
std::string TimeRotateName(uint8_t rotateType, Clock::time_point t) {
  if (rotateType > kRotateSize) rotateType = kRotateHour;
  if (rotateType == kRotateNone || rotateType == kRotateSize) return "default.log";
  LocalTime lt = ToLocal(t);
  std::string date = DateText(lt.tm);
  if (rotateType == kRotateDay) return date + ".log";
  if (rotateType == kRotateHour) return fmt::format("{}_{:02d}.log", date, lt.tm.tm_hour);
  return fmt::format("{}_{:02d}-{:02d}.log", date, lt.tm.tm_hour, lt.tm.tm_min);
}

RotatingFile::RotatingFile(std::string dir, uint8_t rotateType, int64_t rotateSize)
    : dir_(dir.empty() ? "/tmp" : std::move(dir)),
      rotateType_(rotateType > kRotateSize ? kRotateHour : rotateType),
      rotateSize_(rotateSize) {
  if (rotateType_ == kRotateSize && rotateSize_ == 0) rotateSize_ = kDefaultRotateSize;
}

Writer& RotatingFile::For(Clock::time_point t, int64_t length) {
  std::string name;
  bool fresh = false;
  int64_t size = 0;
  if (rotateType_ != kRotateSize) {
    name = TimeRotateName(rotateType_, t);
    fresh = !StatFile(JoinPath(dir_, name), &size);
  } else if (!logFile_.empty()) {
    name = logFile_;
    if (StatFile(JoinPath(dir_, name), &size)) {
      // A record that fills the file exactly to the limit still goes in: with a limit of 1048576
      // and 1048000 bytes present, 576 more stay and 577 move to the next number.
      if (size + length > rotateSize_) {
        name = NextRotateName(name);
        fresh = true;
      }
    } else {
      fresh = true;
    }
  } else {
    name = fmt::format("{}-{}.0.log", "rotating", SizeText(rotateSize_));
    // After a restart, climbs past the full files to the first with room or the first missing
    // name. A missing name always ends the search, so a record longer than the limit cannot keep
    // it going.
    while (StatFile(JoinPath(dir_, name), &size) && size + length > rotateSize_) {
      name = NextRotateName(name);
    }
    fresh = !StatFile(JoinPath(dir_, name), &size);
  }
  logFile_ = name;
  std::string path = JoinPath(dir_, name);

  // Log files live in /tmp by default, under names anyone can predict: a symbolic link planted
  // there must not make us truncate or append to the file it points at.
  if (fresh) {
    (void)file_.Close();
    auto f = File::Open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (f) file_ = std::move(*f);
  } else if (!file_.IsOpen() || file_.name() != path) {
    // An existing file that is not the one open (a later period whose file an earlier run left,
    // or a first record): append to it rather than to the previous period's file.
    (void)file_.Close();
    auto f = File::Open(path, O_APPEND | O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (f) file_ = std::move(*f);
  }
  // Opening failed, so this record goes to stderr_. With file_ closed, the next call tries to open
  // again.
  if (!file_.IsOpen()) return stderr_;
  return file_;
}

Logger::Logger() = default;

Logger::~Logger() {
  {
    // Set under the lock, so the writer cannot test stop_ and then fall asleep past the
    // notification.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  room_.notify_all();
  if (writer_.joinable()) writer_.join();
}

// Read when a record is written, so a change also reaches records already queued.
void Logger::SetHandler(uint8_t outputs) { handler_.store(outputs, std::memory_order_relaxed); }
void Logger::SetLevel(Level threshold) {
  threshold_.store(static_cast<uint8_t>(threshold), std::memory_order_relaxed);
}
// Applied when a record is queued, so queued records keep the old format. The directory, rotation
// and streams are read at writing time instead.
void Logger::SetLogFormat(std::vector<std::string> parts) {
  std::lock_guard<std::mutex> lock(mu_);
  logFormat_ = std::move(parts);
}
void Logger::SetLogDir(std::string dir) {
  std::lock_guard<std::mutex> lock(mu_);
  logDir_ = std::move(dir);
}
void Logger::SetRotateType(uint8_t rotateType) {
  std::lock_guard<std::mutex> lock(mu_);
  rotateType_ = rotateType;
}
void Logger::SetRotateSize(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  rotateSize_ = bytes;
}
// Null brings back the process's own stream. The pointers are not owned and the writer thread uses
// them, so a stream must live until it has been replaced and Flush has returned.
void Logger::SetStdStreams(Writer* out, Writer* err) {
  std::lock_guard<std::mutex> lock(mu_);
  out_ = out;
  err_ = err;
}

void Logger::Logging(Level level, std::string_view msg, const Location& where) {
  if (!Enabled(level)) return;
  LoggingAt(level, Clock::now(), msg, where);
}

void Logger::LoggingAt(Level level, Clock::time_point t, std::string_view msg,
                       const Location& where) {
  if (!Enabled(level)) return;
  std::unique_lock<std::mutex> lock(mu_);
  // A full queue holds the caller until the writer takes a record, for as long as there is a
  // writer to take one. The writer thread itself (a stream that logs) would wait for itself: its
  // record goes in beyond the limit.
  if (queue_.size() >= kQueueCapacity && writer_.get_id() != std::this_thread::get_id()) {
    // Counted under the lock so that Run knows whether anyone needs a signal on room_.
    ++waiting_;
    room_.wait(lock, [this] { return stop_ || dead_ || queue_.size() < kQueueCapacity; });
    --waiting_;
  }
  // Tested again after the wait, which also ends on a stop or a fault.
  if (stop_) return;
  if (dead_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  Request r;
  r.record = FormatLine(logFormat_, level, t, where, msg);
  r.length = static_cast<int64_t>(r.record.size());
  r.time = t;
  queue_.push_back(std::move(r));
  // Still under the lock, so two first callers cannot both start a thread. After a fault the ended
  // thread stays joinable and is not replaced.
  if (!writer_.joinable()) StartLocked();
  lock.unlock();
  wake_.notify_one();
}

void Logger::StartLocked() {
  writer_ = std::thread([this] { Run(); });
}

void Logger::Run() {
  // After a fault nothing drains the queue: what it holds is dropped, and no one waits any more.
  auto endOnFault = [this] {
    // The lock taken inside the try block is released by unwinding before a handler runs, so
    // taking the mutex here does not deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    busy_ = false;
    dead_ = true;
    dropped_.fetch_add(queue_.size(), std::memory_order_relaxed);
    queue_.clear();
    idle_.notify_all();
    room_.notify_all();
  };
  try {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) break;  // stopping, and everything is written
      Request r = std::move(queue_.front());
      queue_.pop_front();
      // Set in the same locked stretch as the pop; otherwise Flush could see an empty queue while
      // this record is still unwritten.
      busy_ = true;
      const bool callerWaits = waiting_ > 0;
      // Released for the write, so a slow output does not block callers while the queue has room,
      // and because WriteOne locks the same mutex itself.
      lock.unlock();
      if (callerWaits) room_.notify_one();
      WriteOne(r);
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  } catch (const std::exception&) {
    // Written in two parts: formatting one line could itself run out of memory.
    (void)File::Borrow(1).Write(CurrentExceptionText());
    (void)File::Borrow(1).Write("\n");
    endOnFault();
  } catch (...) {
    (void)File::Borrow(1).Write("unknown error in the log writer\n");
    endOnFault();
  }
}

// Run calls this on the writer thread, so writers_ and the file members are used without the lock;
// only the shared settings are copied under it.
void Logger::WriteOne(const Request& r) {
  static File stdoutFile = File::Borrow(1);
  static File stderrFile = File::Borrow(2);
  uint8_t h = handler_.load(std::memory_order_relaxed);
  std::string dir;
  uint8_t rotateType;
  int64_t rotateSize;
  Writer* out;
  Writer* err;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dir = logDir_;
    rotateType = rotateType_;
    rotateSize = rotateSize_;
    out = out_ != nullptr ? out_ : &stdoutFile;
    err = err_ != nullptr ? err_ : &stderrFile;
  }
  if (h & kStdout) {
    writers_[kStdout] = out;
  } else {
    writers_.erase(kStdout);
  }
  if (h & kStderr) {
    writers_[kStderr] = err;
  } else {
    writers_.erase(kStderr);
  }
  if (h & kFile) {
    std::string effectiveDir = dir.empty() ? "/tmp" : dir;
    uint8_t effectiveType = rotateType > kRotateSize ? kRotateHour : rotateType;
    // Compared in the form the RotatingFile constructor settles on. The raw values, such as an
    // empty directory against "/tmp", would differ each time and rebuild the file for every
    // record.
    if (!file_ || file_->Dir() != effectiveDir || fileType_ != effectiveType ||
        fileSize_ != rotateSize) {
      file_ = std::make_unique<RotatingFile>(dir, rotateType, rotateSize);
      fileType_ = effectiveType;
      fileSize_ = rotateSize;
    }
    writers_[kFile] = &file_->For(r.time, r.length);
  } else {
    writers_.erase(kFile);
  }
  // A failed write is ignored, so one broken output does not keep the record from the others.
  for (auto& [bit, w] : writers_) (void)w->Write(r.record);
}

// Waits for the queue to be empty and the last record written, or for the writer to have died. It
// must not be called from a stream's Write on the writer thread: busy_ is set there, and it would
// wait for itself.
void Logger::Flush() {
  std::unique_lock<std::mutex> lock(mu_);
  idle_.wait(lock, [this] { return dead_ || (queue_.empty() && !busy_); });
}

Logger& DefaultLogger() {
  // Never destroyed: code running during static destruction may still log.
  static Logger* logger = new Logger();
  return *logger;
}

std::unique_ptr<Logger> NewLogger() { return std::make_unique<Logger>(); }

namespace detail {
void LogEmpty(Level level, const std::source_location& loc) {
  Logger& l = DefaultLogger();
  // Tested here as well, to spare building the Location when the level is off.
  if (!l.Enabled(level)) return;
  l.Logging(level, "\n", Location::From(loc));
}
}  // namespace detail

}  // namespace util::log
