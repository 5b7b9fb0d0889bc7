// Packing a folder into the code archive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cmd/code/code.hpp"
#include "cmd/code/walk.hpp"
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

util::Status compressDirToZip(std::string_view dirPath, util::File& out) {
  // The archive is finished by the writer's destructor on every way out.
  util::ZipWriter zw(out);
  auto abs = util::AbsPath(dirPath);
  if (!abs) return util::Failf("路径解析失败: {}", abs.error().message());
  const std::string clean = util::CleanPath(*abs);
  const std::string root = clean == "/" ? clean : clean + "/";
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);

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
                   auto w = zw.CreateHeader(name + "/", util::ZipWriter::Method::Store);
                   if (!w) return util::PassUp(w);
                   return util::Ok();
                 }
                 auto f = OpenEntry(path, *info);
                 if (!f) return util::Failf("打开文件失败[{}]: {}", path, f.error().message());
                 auto w = zw.CreateHeader(name, util::ZipWriter::Method::Deflate);
                 if (!w) return util::Failf("创建ZIP条目失败: {}", w.error().message());
                 if (auto c = CopyInto(**w, *f, std::span<char>(buffer.get(), kReadBuffer)); !c)
                   return util::Failf("写入文件内容失败: {}", c.error().message());
                 return util::Ok();
               });
  // A packing that failed keeps its own error; otherwise an archive that could not be finished
  // (a full disk) must not be taken for a good one.
  auto closed = zw.Close();
  if (!st) return st;
  if (!closed) return util::Failf("写入文件内容失败: {}", closed.error().message());
  return util::Ok();
}

}  // namespace vokt::cmd::code
