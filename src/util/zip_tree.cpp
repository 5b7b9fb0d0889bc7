#include "util/zip_tree.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "util/checksum.hpp"
#include "util/io.hpp"
#include "util/walk.hpp"
#include "util/worker_pool.hpp"

namespace util {

namespace {

using Step = ZipTreeError::Step;

// The data of one part: a few reads, and far more compressing than the seams cost.
constexpr size_t kPart = 512 * 1024;
// What a part's matches may reach back into: deflate's window, the end of the part before.
constexpr size_t kWindow = 32 * 1024;
// A final block without data (fixed codes, the end-of-block code alone): it ends the stream of a
// file that a failure cut short, after whatever parts of it went out.
constexpr std::string_view kEndOfStream("\x03\x00", 2);

// The most n bytes compress to: stored blocks at worst, and the marks that end the part.
size_t CompressedBound(size_t n) { return n + (n >> 12) + (n >> 14) + 64; }

std::string ErrnoMessage(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

// What an entry may pack: a regular file, or behind a link also a directory (which then fails
// when it is read, as the copy of a linked directory must).
bool Packable(const struct stat& st, bool throughLink) {
  return S_ISREG(st.st_mode) || (throughLink && S_ISDIR(st.st_mode));
}

struct Opened {
  File file;
  uint64_t size = 0;  // what the file said when opened; reading it to its end is what counts
};

// Opens what an entry packs: a regular file, or what a symbolic link leads to, wherever that is.
// Pipes, sockets and devices, also behind a link, are refused before they are opened. The open
// itself never waits (a pipe swapped in since the walk looked would block a plain open for ever),
// and what was opened is checked again before it is read.
Result<Opened> OpenEntry(const std::string& path, const struct stat& st) {
  const bool link = S_ISLNK(st.st_mode);
  struct stat target = st;
  if (link && ::stat(path.c_str(), &target) != 0) {
    return Fail(ErrnoMessage("open", path, errno));
  }
  if (!Packable(target, link)) return Fail("not a regular file: " + path);
  // A regular file is opened as itself, never through a link swapped in since the walk.
  auto f = File::Open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (!f) return PassUp(f);
  struct stat opened {};
  if (::fstat(f->fd(), &opened) != 0) return Fail(ErrnoMessage("stat", path, errno));
  if (!Packable(opened, link)) return Fail("not a regular file: " + path);
  const int fl = ::fcntl(f->fd(), F_GETFL);
  if (fl < 0 || ::fcntl(f->fd(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return Fail(ErrnoMessage("fcntl", path, errno));
  }
  return Opened{std::move(*f), static_cast<uint64_t>(std::max<off_t>(opened.st_size, 0))};
}

// Reads into buf until it is full or the file ends (then `end` is set).
Result<size_t> ReadFull(File& f, std::span<char> buf, bool& end) {
  size_t got = 0;
  while (got < buf.size()) {
    auto n = f.Read(buf.subspan(got));
    if (!n) return PassUp(n);
    if (*n == 0) {
      end = true;
      break;
    }
    got += *n;
  }
  return got;
}

// A part compressed: its deflate output, the CRC-32 and length of the data it came from, or what
// stopped it.
struct Packed {
  std::string data;
  uint32_t crc = 0;
  uint64_t size = 0;
  std::optional<std::pair<Step, Error>> failure;
};

// A part of a file to compress: `dict` bytes of the data before it, then its own `size`.
struct Job {
  std::unique_ptr<char[]> buf;
  size_t dict = 0;
  size_t size = 0;
  bool last = false;  // the file ends with it: its stream is finished, else ended on a byte
  std::promise<Packed> done;
};

Packed Compress(ZipDeflater& d, const Job& job) {
  Packed p;
  const std::string_view data(job.buf.get() + job.dict, job.size);
  p.size = data.size();
  p.crc = Crc32(data);
  p.data.reserve(CompressedBound(data.size()));
  const auto keep = [&p](std::string_view piece) -> Status {
    p.data.append(piece);
    return Ok();
  };
  if (auto st = d.Begin(std::string_view(job.buf.get(), job.dict)); !st) {
    p.failure.emplace(Step::Entry, st.error());
    return p;
  }
  auto st = d.Deflate(data, job.last, keep);
  if (st && !job.last) st = d.Sync(keep);
  if (!st) p.failure.emplace(Step::Copy, st.error());
  return p;
}

// Compresses a job on the calling thread and hands over the result (or what was thrown, such as
// a failure to allocate); nothing of the job is touched after.
void RunJob(ZipDeflater& d, Job job) {
  std::promise<Packed> done = std::move(job.done);
  try {
    Packed p = Compress(d, job);
    job.buf.reset();
    done.set_value(std::move(p));
  } catch (...) {
    done.set_exception(std::current_exception());
  }
}

// Threads that compress jobs in the order they were handed over, beside the calling thread.
class Pool {
 public:
  explicit Pool(unsigned threads) : deflaters_(threads) {
    try {
      workers_.emplace(WorkerPool::Options{.workers = threads, .open = true},
                       [this](size_t worker, size_t) { Work(worker); });
    } catch (const std::exception&) {
      // Not one thread could be had: the calling thread compresses every job.
    }
  }
  ~Pool() { Stop(); }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  size_t Threads() const { return workers_ ? workers_->Threads() : 0; }

  void Submit(Job job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    if (workers_) workers_->Add();
  }

  // The oldest job that no thread took yet, for the caller to compress itself.
  std::optional<Job> Take() {
    std::lock_guard lock(mu_);
    if (jobs_.empty()) return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

  // Drops the jobs not taken and joins the threads once they finished their own.
  void Stop() {
    {
      std::lock_guard lock(mu_);
      jobs_.clear();
    }
    if (workers_) workers_->Stop();
  }

 private:
  // Each job handed over wakes a thread, which compresses the oldest one left (the calling
  // thread may have taken that one). A thread whose compressor cannot be had ends there, and the
  // others and the caller take its share.
  void Work(size_t worker) {
    auto& d = deflaters_[worker];
    if (!d) d = std::make_unique<ZipDeflater>();
    if (auto job = Take()) RunJob(*d, std::move(*job));
  }

  std::mutex mu_;
  std::deque<Job> jobs_;
  std::vector<std::unique_ptr<ZipDeflater>> deflaters_;  // each worker's own
  std::optional<WorkerPool> workers_;                    // last: joined before the rest goes
};

// One step of the archive, in its order: an entry of a directory, a part of a file (the first one
// starts the file's entry), or a failure the walk met there.
struct Unit {
  std::string entry;             // the entry this unit starts; a directory's name ends with "/"
  std::future<Packed> packed{};  // a part of a file
  bool last = false;             // the file's last part
  size_t reserved = 0;           // the memory the part may hold until it is written
  std::optional<ZipTreeError> failure{};
};

// The walk and the writing, on the calling thread; the compressing, on the pool and, whenever it
// would wait for a part, on the calling thread too.
class TreeZipper {
 public:
  TreeZipper(ZipWriter& zw, const std::string& root, const ZipTreeOptions& o)
      : zw_(zw), root_(root), o_(o), pool_(std::clamp(o.workers, 1u, kZipTreeMaxWorkers) - 1) {
    // Alone, the calling thread gains nothing by reading ahead of its writing.
    length_ = pool_.Threads() == 0 ? 1 : std::max<size_t>(o.queueLength, 1);
  }

  std::expected<void, ZipTreeError> Run() {
    (void)WalkTree(root_,
                   [this](const std::string& path, const struct stat* info,
                          const std::optional<Error>& err) { return Visit(path, info, err); });
    // What was handed over before the walk stopped is written out, up to the first failure in
    // the walk's order (which is the walk's own, when nothing before it failed).
    while (!failed_ && !order_.empty()) (void)WriteFront();
    pool_.Stop();
    EndFile();  // a file that the context's end cut short is ended too
    if (failed_) return std::unexpected(std::move(*failed_));
    return {};
  }

 private:
  // What a walk step returns to end the walk; the reason is in failed_ or in a unit.
  static std::unexpected<Error> Stopped() { return std::unexpected(Error("zip: packing stopped")); }

  // Ends the walk once packing failed or the context is done.
  Status Check() {
    if (!failed_ && o_.ctx.Done()) failed_ = ZipTreeError{Step::Canceled, "", Error(o_.ctx.Err())};
    if (failed_) return Stopped();
    return Ok();
  }

  Status Failed(ZipTreeError e) {
    if (!failed_) failed_ = std::move(e);
    return Stopped();
  }

  Status Visit(const std::string& path, const struct stat* info, const std::optional<Error>& err) {
    VOKT_TRY(Check());
    if (err) return Refuse({Step::Visit, path, *err});
    if (path == root_) return Ok();
    if (!path.starts_with(root_)) {
      return Refuse({Step::Name, path, Error(path + " is not below " + root_)});
    }
    const std::string name = path.substr(root_.size());
    if (S_ISDIR(info->st_mode)) {
      VOKT_TRY(MakeRoom(0));
      Add(Unit{.entry = name + "/"});
      return Ok();
    }
    return AddFile(name, path, *info);
  }

  // Queues a failure met in the walk, to be met in its turn (entry: the file's entry to start
  // first), and ends the walk.
  Status Refuse(ZipTreeError e, std::string entry = {}) {
    VOKT_TRY(MakeRoom(0));
    Add(Unit{.entry = std::move(entry), .failure = std::move(e)});
    return Stopped();
  }

  // Reads the file in parts, each handed to the pool as soon as it is read.
  Status AddFile(const std::string& name, const std::string& path, const struct stat& info) {
    auto opened = OpenEntry(path, info);
    if (!opened) return Refuse({Step::Open, path, opened.error()});
    std::string entry = name;  // until the first part goes
    std::string tail;          // the end of the part before: the next one's dictionary
    for (uint64_t at = 0;;) {
      VOKT_TRY(Check());
      // Up to the size the file gave and one byte more, which tells whether it goes on; once
      // past that size, whole parts.
      const size_t cap =
          at <= opened->size ? std::min<uint64_t>(kPart, opened->size - at + 1) : kPart;
      const size_t dict = tail.size();
      const size_t reserved = dict + cap + CompressedBound(cap);
      VOKT_TRY(MakeRoom(reserved));
      Job job;
      job.buf = std::make_unique_for_overwrite<char[]>(dict + cap);
      std::memcpy(job.buf.get(), tail.data(), dict);
      job.dict = dict;
      bool end = false;
      auto got = ReadFull(opened->file, std::span<char>(job.buf.get() + dict, cap), end);
      if (!got) return Refuse({Step::Copy, path, got.error()}, std::move(entry));
      job.size = *got;
      // A part that filled its room is followed by another, empty when the file ended there.
      job.last = end;
      if (!end) {
        const std::string_view data(job.buf.get() + dict, job.size);
        tail.assign(data.substr(data.size() - std::min(data.size(), kWindow)));
      }
      Unit u{.entry = std::exchange(entry, {}), .last = job.last, .reserved = reserved};
      u.packed = job.done.get_future();
      Add(std::move(u));
      pool_.Submit(std::move(job));
      if (end) return Ok();
      at += *got;
    }
  }

  // Writes out units until one more of `reserved` bytes fits the bounds.
  Status MakeRoom(size_t reserved) {
    while (!order_.empty() && (order_.size() >= length_ || held_ + reserved > o_.queueBytes)) {
      VOKT_TRY(WriteFront());
    }
    return Ok();
  }

  void Add(Unit u) {
    held_ += u.reserved;
    order_.push_back(std::move(u));
  }

  Status WriteFront() {
    VOKT_TRY(Check());
    Unit u = std::move(order_.front());
    order_.pop_front();
    // Nothing else is read before the part's memory goes with u.
    held_ -= u.reserved;
    if (!u.entry.empty()) {
      const std::string path = root_ + u.entry;
      if (u.entry.ends_with('/')) {
        if (auto w = zw_.CreateHeader(u.entry, ZipWriter::Method::Store); !w) {
          return Failed({Step::Directory, path.substr(0, path.size() - 1), w.error()});
        }
      } else {
        if (auto st = zw_.CreateRawHeader(u.entry, ZipWriter::Method::Deflate); !st) {
          return Failed({Step::Entry, path, st.error()});
        }
        file_ = FileState{.path = path};
      }
    }
    if (u.failure) {
      EndFile();
      return Failed(std::move(*u.failure));
    }
    if (!u.packed.valid()) return Ok();
    Packed p = Await(u.packed);
    if (p.failure) {
      const std::string path = FilePath();
      EndFile();
      return Failed({p.failure->first, path, std::move(p.failure->second)});
    }
    // In slices of the writer's own pieces, so its buffer keeps its size.
    const std::string_view data = p.data;
    for (size_t at = 0; at < data.size(); at += ZipDeflater::kPiece) {
      if (auto st = zw_.WriteRaw(data.substr(at, ZipDeflater::kPiece)); !st) {
        return Failed({Step::Copy, FilePath(), st.error()});
      }
    }
    file_->crc = Crc32Combine(file_->crc, p.crc, p.size);
    file_->size += p.size;
    if (!u.last) return Ok();
    auto st = zw_.EndRaw(file_->crc, file_->size);
    const std::string path = FilePath();
    file_.reset();
    if (!st) return Failed({Step::Copy, path, st.error()});
    return Ok();
  }

  // The part's result; while it is not ready, the oldest part that no thread took is compressed
  // here.
  Packed Await(std::future<Packed>& f) {
    while (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      auto job = pool_.Take();
      if (!job) break;
      if (!own_) own_ = std::make_unique<ZipDeflater>();
      RunJob(*own_, std::move(*job));
    }
    try {
      return f.get();
    } catch (const std::exception& e) {
      Packed p;
      p.failure.emplace(Step::Copy, Error(e.what()));
      return p;
    }
  }

  // Ends the entry of a file cut short by a failure with what was written of it.
  void EndFile() {
    if (!file_) return;
    (void)zw_.WriteRaw(kEndOfStream);
    (void)zw_.EndRaw(file_->crc, file_->size);
    file_.reset();
  }

  std::string FilePath() const { return file_ ? file_->path : std::string(); }

  ZipWriter& zw_;
  const std::string root_;
  const ZipTreeOptions& o_;
  size_t length_;
  std::deque<Unit> order_;  // handed over, not yet written
  size_t held_ = 0;         // reserved by the units in order_
  struct FileState {
    std::string path;
    uint32_t crc = 0;
    uint64_t size = 0;
  };
  std::optional<FileState> file_;  // the file entry being written
  std::unique_ptr<ZipDeflater> own_;
  std::optional<ZipTreeError> failed_;
  Pool pool_;  // last: its threads are joined before the rest goes
};

}  // namespace

unsigned ZipTreeWorkers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return std::clamp<unsigned>(n > 0 ? static_cast<unsigned>(n) : 1, 1, kZipTreeMaxWorkers);
}

std::expected<void, ZipTreeError> ZipTree(ZipWriter& zw, const std::string& root,
                                          const ZipTreeOptions& opts) {
  // A file's entry carries its CRC-32, and an archive is stored checked by its CRC-64: without
  // the checksums' library the packing fails before it starts, with the reason, rather than the
  // process at the first checksum.
  if (auto st = LoadChecksums(); !st) {
    return std::unexpected(ZipTreeError{ZipTreeError::Step::Library, root, std::move(st).error()});
  }
  TreeZipper z(zw, root, opts);
  return z.Run();
}

}  // namespace util
