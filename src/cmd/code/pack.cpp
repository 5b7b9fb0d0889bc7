// Packing a folder into the code archive.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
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

// The path with every link resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return {};
  return buf;
}

bool Within(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// Opens what an entry packs: a regular file itself (never through a link swapped in since the
// walk looked at it), or the target of a link that stays inside the folder.
util::Result<util::File> OpenEntry(const std::string& path, const struct stat& st,
                                   const std::string& realRoot) {
  if (S_ISLNK(st.st_mode)) {
    const std::string target = RealPath(path);
    if (target.empty()) return util::Fail(Errno("open", path, errno));
    if (realRoot.empty() || !Within(target, realRoot)) {
      return util::Fail("symbolic link leads outside the folder: " + path);
    }
    struct stat tst {};
    if (::stat(target.c_str(), &tst) != 0) return util::Fail(Errno("stat", path, errno));
    // A link to a directory is opened and fails when its content is read, as any directory would.
    if (!S_ISREG(tst.st_mode) && !S_ISDIR(tst.st_mode)) {
      return util::Fail("not a regular file: " + path);
    }
    return util::File::Open(target, O_RDONLY);
  }
  if (!S_ISREG(st.st_mode)) return util::Fail("not a regular file: " + path);
  return util::File::Open(path, O_RDONLY | O_NOFOLLOW);
}

// Copies the file into the entry with a small fixed buffer.
util::Status CopyInto(util::Writer& w, util::File& f) {
  std::array<char, 32 * 1024> buf;
  while (true) {
    auto n = f.Read(buf);
    if (!n) return std::unexpected(n.error());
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
  const std::string realRoot = RealPath(clean);

  auto st = WalkTree(root, [&](const std::string& path, const struct stat* info,
                               const std::optional<util::Error>& err) -> util::Status {
    if (err) return util::Failf("访问文件失败[{}]: {}", path, err->message());
    if (path == root) return util::Ok();
    if (!path.starts_with(root)) return util::Failf("路径转换失败: {} is not below {}", path, root);
    const std::string name = path.substr(root.size());
    if (S_ISDIR(info->st_mode)) {
      auto w = zw.CreateHeader(name + "/", util::ZipWriter::Method::Store);
      if (!w) return std::unexpected(w.error());
      return util::Ok();
    }
    auto f = OpenEntry(path, *info, realRoot);
    if (!f) return util::Failf("打开文件失败[{}]: {}", path, f.error().message());
    auto w = zw.CreateHeader(name, util::ZipWriter::Method::Deflate);
    if (!w) return util::Failf("创建ZIP条目失败: {}", w.error().message());
    if (auto c = CopyInto(**w, *f); !c) return util::Failf("写入文件内容失败: {}", c.error().message());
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
