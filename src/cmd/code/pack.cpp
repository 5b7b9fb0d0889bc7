// Packing a folder into the code archive.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cmd/code/code.hpp"
#include "cmd/code/walk.hpp"
#include "util/checksum.hpp"
#include "util/fs.hpp"
#include "util/zip.hpp"

namespace vokt::cmd::code {

namespace {

std::string Errno(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + util::ErrnoText(err);
}

// What an entry may pack: a regular file, or behind a link also a directory (which then fails
// when it is read, as the copy of a linked directory must).
bool Packable(const struct stat& st, bool throughLink) {
  return S_ISREG(st.st_mode) || (throughLink && S_ISDIR(st.st_mode));
}

// Opens what an entry packs: a regular file, or what a symbolic link leads to, wherever that is.
// Pipes, sockets and devices, also behind a link, are refused before they are opened. The open
// itself never waits (a pipe swapped in since the walk looked would block a plain open for ever),
// and what was opened is checked again before it is read.
util::Result<util::File> OpenEntry(const std::string& path, const struct stat& st) {
  const bool link = S_ISLNK(st.st_mode);
  struct stat target = st;
  if (link && ::stat(path.c_str(), &target) != 0) return util::Fail(Errno("open", path, errno));
  if (!Packable(target, link)) return util::Fail("not a regular file: " + path);
  // A regular file is opened as itself, never through a link swapped in since the walk.
  auto f = util::File::Open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (!f) return f;
  struct stat opened {};
  if (::fstat(f->fd(), &opened) != 0) return util::Fail(Errno("stat", path, errno));
  if (!Packable(opened, link)) return util::Fail("not a regular file: " + path);
  const int fl = ::fcntl(f->fd(), F_GETFL);
  if (fl < 0 || ::fcntl(f->fd(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return util::Fail(Errno("fcntl", path, errno));
  }
  return f;
}

// Files are read a quarter of a megabyte at a time, through one buffer for the whole archive:
// a small file takes one read, a large one few.
constexpr size_t kReadBuffer = 256 * 1024;

// Copies the file into the entry through buf.
util::Status CopyInto(util::Writer& w, util::File& f, std::span<char> buf) {
  while (true) {
    auto n = f.Read(buf);
    if (!n) return util::PassUp(n);
    if (*n == 0) return util::Ok();
    if (auto st = w.Write(std::string_view(buf.data(), *n)); !st) return st;
  }
}

// Packing on several threads. The walk (on the calling thread) examines every entry in order and
// hands each file to a pool of workers that open, read and compress it with the same ZipDeflater
// calls; the calling thread writes the entries out in the walk's order, and meets their failures
// in that order, so the archive and the error are those of packing on one thread, also when it
// ends early. Bounds, whatever the tree:
// - at most `window` entries between the one being written and the last one handed over; only
//   the workers' current ones are open;
// - compressed output waiting in memory: at most `held` bytes, plus `headHeld` of the entry being
//   written (PackTuning). Output beyond that goes to an unnamed spill file beside the archive and
//   is copied into the archive when its entry's turn comes; where no spill file can be made, a
//   worker waits instead (the entry being written never waits for others, so the pipeline always
//   moves);
// - per worker a compressor (a third of a megabyte) and a read buffer; at most kMaxPackWorkers.
// With the default tuning, together well under 64 MiB.
constexpr unsigned kMaxPackWorkers = 16;

// One entry on its way through the pool.
struct PackJob {
  std::string name;  // the entry name; a directory's ends with "/"
  std::string path;  // what a file entry packs, and its lstat information from the walk
  struct stat info {};
  // A piece of compressed output: in memory, or `size` bytes at `spillAt` of the spill file.
  struct Piece {
    std::string data;
    uint64_t spillAt = 0;
    size_t size = 0;
    bool spilled = false;
  };
  // Guarded by the pipeline's lock from here on.
  bool opened = false;                 // the file is open (its header may go out)
  std::optional<util::Error> openErr;  // the file could not be opened: nothing of it goes out
  std::deque<Piece> pieces;
  size_t held = 0;  // bytes of pieces in memory
  bool done = false;
  uint32_t crc = 0;
  uint64_t size = 0;
  std::optional<util::Error> startErr;  // the compressor could not start
  std::optional<util::Error> dataErr;   // reading or compressing failed; the stream is ended
};

class PackPipeline {
 public:
  PackPipeline(util::ZipWriter& zw, const util::File& out, const PackTuning& t)
      : zw_(zw), outName_(out.name()), t_(t), spillBroken_(!t.spill) {
    t_.window = std::max<size_t>(t_.window, 1);
    // A thread that cannot be had (no room for its stack) leaves the work to the others.
    try {
      for (unsigned i = 0; i < t.workers; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
    }
  }

  ~PackPipeline() { Stop(); }
  PackPipeline(const PackPipeline&) = delete;
  PackPipeline& operator=(const PackPipeline&) = delete;

  // The workers that could be started.
  size_t Workers() const { return threads_.size(); }

  // Hands over the next entry (a file to pack, with its path and lstat information, or a
  // directory, without) and writes out whatever is ready; waits while the window is full. A
  // failure met in the writing is the packing's result.
  util::Status Add(std::string name, const std::string* path, const struct stat* info) {
    if (failed_) return std::unexpected(*failed_);
    auto job = std::make_unique<PackJob>();
    job->name = std::move(name);
    PackJob* raw = job.get();
    {
      std::lock_guard lock(mu_);
      if (path != nullptr) {
        job->path = *path;
        job->info = *info;
        queue_.push_back(raw);
      } else {
        job->done = true;
      }
      window_.push_back(std::move(job));
    }
    work_.notify_one();
    return Drain(window_.size() >= t_.window ? t_.window - 1 : kNoWait);
  }

  // Writes out every entry handed over, then stops the workers.
  util::Status Finish() {
    auto st = Drain(0);
    Stop();
    return st;
  }

 private:
  static constexpr size_t kNoWait = static_cast<size_t>(-1);

  // Writes entries in order until at most `leave` remain in the window, waiting for the workers
  // as needed; with kNoWait, only what is ready, without waiting.
  util::Status Drain(size_t leave) {
    if (failed_) return std::unexpected(*failed_);
    const bool wait = leave != kNoWait;
    std::unique_lock lock(mu_);
    while (!window_.empty() && (!wait || window_.size() > leave)) {
      PackJob& j = *window_.front();
      if (!headerDone_ && !j.name.ends_with('/') && !j.opened && !j.done) {
        if (!wait) break;
        ready_.wait(lock);
        continue;
      }
      if (j.openErr) return Failed(*j.openErr, lock);
      if (!headerDone_) {
        lock.unlock();
        auto st = Header(j);
        lock.lock();
        if (!st) return Failed(st.error(), lock);
        headerDone_ = true;
      }
      while (!j.pieces.empty()) {
        PackJob::Piece piece = std::move(j.pieces.front());
        j.pieces.pop_front();
        if (!piece.spilled) {
          j.held -= piece.data.size();
          held_ -= piece.data.size();
        }
        room_.notify_all();
        lock.unlock();
        auto st = WritePiece(piece);
        lock.lock();
        if (!st) return Failed(util::Error("写入文件内容失败: " + st.error().message()), lock);
        // The buffer serves the next piece: no allocation per piece, and memory that is reused.
        if (!piece.spilled && spare_.size() < kSpareBuffers)
          spare_.push_back(std::move(piece.data));
      }
      if (!j.done) {
        if (!wait) break;
        ready_.wait(lock);
        continue;
      }
      lock.unlock();
      auto st = End(j);
      lock.lock();
      if (!st) return Failed(st.error(), lock);
      window_.pop_front();
      headerDone_ = false;
      room_.notify_all();  // a new head may go past the memory bound
    }
    return util::Ok();
  }

  util::Status Header(PackJob& j) {
    if (j.name.ends_with('/')) {
      auto w = zw_.CreateHeader(j.name, util::ZipWriter::Method::Store);
      if (!w) return util::PassUp(w);
      return util::Ok();
    }
    if (auto st = zw_.CreateRawHeader(j.name, util::ZipWriter::Method::Deflate); !st) {
      return util::Failf("创建ZIP条目失败: {}", st.error().message());
    }
    return util::Ok();
  }

  util::Status End(PackJob& j) {
    if (j.name.ends_with('/')) return util::Ok();
    if (j.startErr) return util::Failf("创建ZIP条目失败: {}", j.startErr->message());
    // A file that failed halfway is ended as the one-thread packer ends it: its stream finished
    // with what was read, before the error.
    auto st = zw_.EndRaw(j.crc, j.size);
    if (j.dataErr) return util::Failf("写入文件内容失败: {}", j.dataErr->message());
    if (!st) return util::Failf("写入文件内容失败: {}", st.error().message());
    return util::Ok();
  }

  util::Status WritePiece(PackJob::Piece& piece) {
    if (!piece.spilled) return zw_.WriteRaw(piece.data);
    copy_.resize(piece.size);
    size_t got = 0;
    while (got < piece.size) {
      const ssize_t n = ::pread(spill_.fd(), copy_.data() + got, piece.size - got,
                                static_cast<off_t>(piece.spillAt + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return util::Fail("read the spill file: " + util::ErrnoText(n < 0 ? errno : EIO));
      got += static_cast<size_t>(n);
    }
    // Hand the space back: what was copied is never read again.
    (void)::fallocate(spill_.fd(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                      static_cast<off_t>(piece.spillAt), static_cast<off_t>(piece.size));
    return zw_.WriteRaw(copy_);
  }

  util::Status Failed(util::Error e, std::unique_lock<std::mutex>& lock) {
    failed_ = e;
    stop_ = true;
    lock.unlock();
    work_.notify_all();
    room_.notify_all();
    return std::unexpected(std::move(e));
  }

  void Stop() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    threads_.clear();  // joins
  }

  void Work() {
    util::ZipDeflater deflater;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
    const std::span<char> buf(buffer.get(), kReadBuffer);
    while (true) {
      PackJob* j = nullptr;
      {
        std::unique_lock lock(mu_);
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        j = queue_.front();
        queue_.pop_front();
      }
      try {
        Compress(*j, deflater, buf);
      } catch (const std::exception& e) {
        std::lock_guard lock(mu_);
        if (!j->dataErr && !j->startErr) j->dataErr = util::Error(e.what());
        j->done = true;
      }
      ready_.notify_all();
    }
  }

  void Compress(PackJob& j, util::ZipDeflater& deflater, std::span<char> buf) {
    auto f = OpenEntry(j.path, j.info);
    {
      std::lock_guard lock(mu_);
      if (!f) {
        j.openErr = util::Failf("打开文件失败[{}]: {}", j.path, f.error().message()).error();
        j.done = true;
        return;
      }
      j.opened = true;
    }
    ready_.notify_all();
    util::File file = std::move(*f);
    uint32_t crc = 0;
    uint64_t size = 0;
    std::optional<util::Error> startErr, dataErr;
    const auto sink = [&](std::string_view piece) { return Place(j, piece); };
    if (auto st = deflater.Begin(); !st) {
      startErr = st.error();
    } else {
      while (true) {
        auto n = file.Read(buf);
        if (!n) {
          dataErr = n.error();
          break;
        }
        if (*n == 0) break;
        const std::string_view data(buf.data(), *n);
        crc = util::Crc32(data, crc);
        size += *n;
        if (auto st = deflater.Deflate(data, false, sink); !st) {
          dataErr = st.error();
          break;
        }
      }
      if (auto st = deflater.Deflate({}, true, sink); !st && !dataErr) dataErr = st.error();
    }
    (void)file.Close();
    std::lock_guard lock(mu_);
    j.crc = crc;
    j.size = size;
    j.startErr = std::move(startErr);
    j.dataErr = std::move(dataErr);
    j.done = true;
  }

  // Keeps one piece of a job's output: in memory while that stays within the bounds, else in the
  // spill file, else once there is room.
  util::Status Place(PackJob& j, std::string_view piece) {
    std::unique_lock lock(mu_);
    while (true) {
      if (stop_) return util::Fail("zip: packing stopped");
      const bool head = !window_.empty() && window_.front().get() == &j;
      // The entry being written may always keep one piece, whatever the bounds.
      if (held_ + piece.size() <= t_.held ||
          (head && (j.held == 0 || j.held + piece.size() <= t_.headHeld))) {
        std::string data;
        if (!spare_.empty()) {
          data = std::move(spare_.back());
          spare_.pop_back();
        }
        data.assign(piece);
        j.pieces.push_back({.data = std::move(data), .size = piece.size()});
        j.held += piece.size();
        held_ += piece.size();
        break;
      }
      if (!head && Spill(j, piece)) break;
      room_.wait(lock);
    }
    lock.unlock();
    ready_.notify_all();
    return util::Ok();
  }

  // Under the lock: appends the piece to the spill file (made on first use), or tells that there
  // is none to use.
  bool Spill(PackJob& j, std::string_view piece) {
    if (spillBroken_) return false;
    if (!spill_.IsOpen()) {
      auto f = OpenSpill();
      if (!f) {
        spillBroken_ = true;
        return false;
      }
      spill_ = std::move(*f);
    }
    size_t put = 0;
    while (put < piece.size()) {
      const ssize_t n = ::pwrite(spill_.fd(), piece.data() + put, piece.size() - put,
                                 static_cast<off_t>(spillEnd_ + put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        spillBroken_ = true;  // a full disk: the pieces already there stay readable
        return false;
      }
      put += static_cast<size_t>(n);
    }
    j.pieces.push_back({.data = {}, .spillAt = spillEnd_, .size = piece.size(), .spilled = true});
    spillEnd_ += piece.size();
    return true;
  }

  // An unnamed file in the archive's directory, else in the temporary one.
  util::Result<util::File> OpenSpill() const {
    std::vector<std::string> dirs;
    if (const auto slash = outName_.rfind('/'); slash != std::string::npos) {
      dirs.push_back(slash == 0 ? "/" : outName_.substr(0, slash));
    }
    const char* tmp = std::getenv("TMPDIR");
    dirs.emplace_back(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    for (const auto& d : dirs) {
      auto f = util::File::Open(d, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
      if (f) return f;
    }
    return util::Fail("no spill file");
  }

  util::ZipWriter& zw_;
  const std::string outName_;
  PackTuning t_;
  std::mutex mu_;
  std::condition_variable work_;                 // a job to take, or stop
  std::condition_variable ready_;                // a piece or a finished job
  std::condition_variable room_;                 // memory given back, a new head, or stop
  std::deque<std::unique_ptr<PackJob>> window_;  // handed over, not yet written, in order
  std::deque<PackJob*> queue_;                   // not yet taken by a worker, in order
  size_t held_ = 0;
  bool stop_ = false;
  static constexpr size_t kSpareBuffers = 16;
  std::vector<std::string> spare_;  // buffers of written pieces, for the next ones
  // Of the writing thread alone.
  bool headerDone_ = false;
  std::optional<util::Error> failed_;
  std::string copy_;
  // Of the spill file, under the lock.
  util::File spill_;
  uint64_t spillEnd_ = 0;
  bool spillBroken_;
  std::vector<std::jthread> threads_;
};

}  // namespace

util::Status WalkTree(const std::string& root, const WalkFunc& fn) {
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) {
    return fn(root, nullptr, util::Error(Errno("lstat", root, errno)));
  }
  std::function<util::Status(const std::string&, const struct stat&)> walk =
      [&](const std::string& path, const struct stat& info) -> util::Status {
    if (!S_ISDIR(info.st_mode)) return fn(path, &info, std::nullopt);
    std::vector<std::string> names;
    std::optional<util::Error> listErr;
    // Below the root a directory is opened without following links, so one swapped for a link
    // since it was examined is not walked into.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (path == root ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    int openErr = fd < 0 ? errno : 0;
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (d == nullptr && fd >= 0) {
      openErr = errno;
      ::close(fd);
    }
    if (d != nullptr) {
      errno = 0;
      while (dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
      }
      if (errno != 0) listErr = util::Error(Errno("readdirent", path, errno));
      ::closedir(d);
    } else {
      listErr = util::Error(Errno("open", path, openErr));
    }
    if (auto r = fn(path, &info, listErr); !r || listErr) return r;
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string child = util::JoinPath(path, name);
      struct stat cst {};
      if (::lstat(child.c_str(), &cst) != 0) {
        if (auto r = fn(child, nullptr, util::Error(Errno("lstat", child, errno))); !r) return r;
        continue;
      }
      if (auto r = walk(child, cst); !r) return r;
    }
    return util::Ok();
  };
  return walk(root, st);
}

unsigned PackWorkers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return std::clamp<unsigned>(n > 0 ? static_cast<unsigned>(n) : 1, 1, kMaxPackWorkers);
}

util::Status compressDirToZip(std::string_view dirPath, util::File& out) {
  return compressDirToZip(dirPath, out, PackTuning{.workers = PackWorkers()});
}

util::Status compressDirToZip(std::string_view dirPath, util::File& out, const PackTuning& tuning) {
  // The archive is finished by the writer's destructor on every way out.
  util::ZipWriter zw(out);
  auto abs = util::AbsPath(dirPath);
  if (!abs) return util::Failf("路径解析失败: {}", abs.error().message());
  const std::string clean = util::CleanPath(*abs);
  const std::string root = clean == "/" ? clean : clean + "/";
  PackTuning t = tuning;
  t.workers = std::clamp(t.workers, 1u, kMaxPackWorkers);
  // One thread: every file read and compressed here, through one buffer.
  std::unique_ptr<char[]> buffer;
  std::optional<PackPipeline> pool;
  if (t.workers > 1) {
    pool.emplace(zw, out, t);
    if (pool->Workers() == 0) pool.reset();
  }
  if (!pool) buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);

  auto st =
      WalkTree(root,
               [&](const std::string& path, const struct stat* info,
                   const std::optional<util::Error>& err) -> util::Status {
                 if (err) return util::Failf("访问文件失败[{}]: {}", path, err->message());
                 if (path == root) return util::Ok();
                 if (!path.starts_with(root))
                   return util::Failf("路径转换失败: {} is not below {}", path, root);
                 const std::string name = path.substr(root.size());
                 if (S_ISDIR(info->st_mode)) {
                   if (pool) return pool->Add(name + "/", nullptr, nullptr);
                   auto w = zw.CreateHeader(name + "/", util::ZipWriter::Method::Store);
                   if (!w) return util::PassUp(w);
                   return util::Ok();
                 }
                 if (pool) return pool->Add(name, &path, info);
                 auto f = OpenEntry(path, *info);
                 if (!f) return util::Failf("打开文件失败[{}]: {}", path, f.error().message());
                 auto w = zw.CreateHeader(name, util::ZipWriter::Method::Deflate);
                 if (!w) return util::Failf("创建ZIP条目失败: {}", w.error().message());
                 if (auto c = CopyInto(**w, *f, std::span<char>(buffer.get(), kReadBuffer)); !c)
                   return util::Failf("写入文件内容失败: {}", c.error().message());
                 return util::Ok();
               });
  // What was handed over before a failure of the walk is written out first, as packing on one
  // thread would have written it; a failure while writing it is met first, so it is the result
  // (after a failure of the writing itself, Finish gives that failure again).
  if (pool) {
    if (auto drained = pool->Finish(); !drained) st = drained;
  }
  // A packing that failed keeps its own error; otherwise an archive that could not be finished
  // (a full disk) must not be taken for a good one.
  auto closed = zw.Close();
  if (!st) return st;
  if (!closed) return util::Failf("写入文件内容失败: {}", closed.error().message());
  return util::Ok();
}

}  // namespace vokt::cmd::code
