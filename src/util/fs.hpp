// File-system helpers: whole-file writes that never leave a truncated file, bounded whole-file
// reads, directory creation, the home directory, existence checks and lexical path handling.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/io.hpp"

namespace util {

// Writes a whole file at path with mode, so that a crash never leaves a part of it:
// - a missing target or a regular file gets data in an unnamed file (O_TMPFILE) in its
//   directory, synced, given mode on the descriptor (exact whatever the umask), named beside it
//   only for the instant of its rename over it, so readers see the old or the new content and a
//   kill at any moment leaves no third file with content. Where the file system has no unnamed
//   files, a named temporary file takes its place (removed on failure). A writer locks its
//   temporary file (flock) while it exists; a stale one of ours (unlocked, with content) that a
//   kill left in the directory is removed by the next write there. A symbolic link to a
//   regular file (also /proc/self/fd/N) is followed: the file it leads to is replaced and the
//   link stays a link;
// - a target that exists and is no regular file (a character device such as /dev/null, a FIFO,
//   a terminal, a link to one, /dev/stdout when it is a pipe) is opened for writing with
//   truncation and written in place; its mode is left alone. A FIFO waits for its reader; an
//   interrupt (see Context::InstallSignalHandlers) ends the wait with kContextCanceled;
// - an existing regular file in a directory that takes no temporary file (or that refuses the
//   rename) is rewritten in place when the writer may write it. Its mode is never loosened: it
//   becomes mode & the old one. When the writer may not change the mode, the file is left
//   unchanged if its mode lets others read what mode excludes (a secret stays private).
// A directory at path is refused. The temporary name has a fixed length (".tmp-" and eight hex
// digits), so any target name the file system allows works.
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// A file filled piece by piece (a download, a release binary) that replaces its target whole or
// leaves no trace. It is unnamed (O_TMPFILE) in the target's directory and gets a name from
// pattern only for the instant of the rename, so a kill at any other moment leaves no file with
// content; where the file system has no unnamed files it is named from the start and locked while
// it is ours. A stale file under a name of the pattern that a kill left is removed by the next
// Create. Until Commit succeeds, the end of its scope closes (and, when named, removes) the file.
//
//   auto tmp = util::TempFile::Create(path + ".part-XXXXXX", 0644);
//   if (!tmp) return util::Failf("open {}: {}", path, tmp.error().message());
//   VOKT_TRY(tmp->file().Write(data));
//   VOKT_TRY(tmp->Commit(path));  // synced, named, renamed
class TempFile {
 public:
  // pattern ends in "XXXXXX"; the file gets mode on its descriptor, so it is exact whatever the
  // umask. A failure to create reads as the reason alone (the caller knows which file it meant).
  static Result<TempFile> Create(std::string pattern, mode_t mode);

  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  File& file() { return file_; }
  // A path that opens the file while it is open: its own name on the named road, else
  // /proc/self/fd/N. Empty after Commit.
  const std::string& path() const { return path_; }
  // Syncs the file once writing is done; it stays open, and ours, until Commit or the end of the
  // scope. A second call is a no-op.
  Status Close();
  // Sets the file's mode on its descriptor.
  Status Chmod(mode_t mode);
  // Close, then renames the file over target ("rename <target>: <reason>"); afterwards nothing of
  // it is left under a temporary name and the end of the scope removes nothing.
  Status Commit(const std::string& target);

 private:
  void Discard();

  File file_;
  std::string path_;
  std::string pattern_;
  bool unnamed_ = false;
  bool synced_ = false;
};

// Limits of files read whole: the settings file, profiles and the profile list; description
// files, documents and scripts that the user names.
inline constexpr size_t kSettingsFileLimit = size_t{1} << 20;   // 1 MiB
inline constexpr size_t kDocumentFileLimit = size_t{64} << 20;  // 64 MiB

// Reads a whole file of at most limit bytes. Pipes, FIFOs, terminals and devices are read to
// their end like regular files (so "-f <(cmd)" works); a FIFO without a writer waits for one. A
// file beyond the limit fails with "read <path>: the file is larger than the limit of <n> MiB",
// before it is read when its size is known. An interrupt while waiting for data (see
// Context::InstallSignalHandlers) ends the read with "read <path>: context canceled".
Result<std::string> ReadFile(const std::string& path, size_t limit = SIZE_MAX);

// Reads a file that vokt takes as its own configuration (the settings file, a profile, the
// profile list, the hosts file) as ReadFile does, but only when it is a regular file (also
// through a symbolic link): it is opened without blocking and anything else fails before a byte
// is read, with "read <path>: not a regular file" ("read <path>: is a directory" for a
// directory). So a FIFO or a device in its place never holds the command.
Result<std::string> ReadConfigFile(const std::string& path, size_t limit);

// Creates path and its missing parents with mode (before the umask); an existing directory is
// fine, an existing non-directory is an error.
Status MkdirAll(const std::string& path, mode_t mode = 0755);

// $HOME when set and non-empty, else the home directory of the password database entry of the
// real user; nullopt when neither is known. Never "~".
std::optional<std::string> HomeDir();

// Whether path exists (stat; a dangling symbolic link counts as missing): true, false when it does
// not exist (ENOENT, ENOTDIR), or the stat error otherwise.
Result<bool> PathExists(const std::string& path);
bool IsDir(const std::string& path);

// Go's filepath.Clean: the shortest lexically equal path ("" → ".", "a//b/../c/" → "a/c",
// "/.." → "/").
std::string CleanPath(std::string_view path);
// Go's filepath.Join: the non-empty elements joined by "/" and cleaned ("" when all are empty).
std::string JoinPath(std::string_view a, std::string_view b);
std::string JoinPath(std::initializer_list<std::string_view> elems);
// Go's filepath.Abs: Clean(cwd + "/" + path) for a relative path.
Result<std::string> AbsPath(std::string_view path);
// Go's filepath.Base and filepath.Dir.
std::string BaseName(std::string_view path);
std::string DirName(std::string_view path);

}  // namespace util
