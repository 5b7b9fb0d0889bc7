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

// Every file a user or caller names (a profile, the profile list, an export, a download, the
// upgraded binary) is written through TempFile, so that a crash never leaves a part of it:
// - a missing target or a regular file gets its data in an unnamed file (O_TMPFILE) in its
//   directory, synced, named beside it (".tmp-" and eight hex digits: a fixed length, so any
//   target name the file system allows works) only for the instant of its rename over it, so
//   readers see the old or the new content and a kill at any moment leaves no third file with
//   content. Where the file system has no unnamed files, a named temporary file takes its place
//   (removed on failure). A writer locks its temporary file (flock) while it exists; a stale one
//   of ours (unlocked, with content) that a kill left in the directory is removed by the next
//   write there. The directory is synced after the rename;
// - a new file gets the mode asked, exact whatever the umask. A file already there keeps its
//   mode, and its owner and group where the process may set them (a group it may not keep gets
//   no rights, a set-ID bit no owner or group it did not keep). Only a request for a private
//   file (nothing for group and others: a secret) narrows it, to old mode & the mode asked: a
//   secret never goes out readable by others, and no mode is ever loosened;
// - a symbolic link to a regular file (also /proc/self/fd/N) is followed: the file it leads to
//   is replaced, in its own directory, and the link stays a link;
// - a target that exists and is no regular file (a character device such as /dev/null, a FIFO,
//   a terminal, a link to one, /dev/stdout when it is a pipe) is opened for writing with
//   truncation and written in place; its mode is left alone. A FIFO waits for its reader; an
//   interrupt (see Context::InstallSignalHandlers) ends the wait with kContextCanceled;
// - an existing regular file in a directory that takes no temporary file (or that refuses the
//   rename) is rewritten in place when the writer may write it, its mode kept as above. When the
//   writer may not narrow the mode for a secret, the file is left unchanged if its mode lets
//   others read what the mode asked excludes.
// A directory at the target is refused. A write that fails before its commit (a download cut
// short) leaves the target as it was, and so does a failed commit on the rename road; only a
// target written in place can be left part-written by a failure while it is written.

// Writes data as the whole of the file at path, with mode for a new file (see above). Failures
// name path: "create <path>: <reason>", "write <path>: <reason>", "rename <target>: <reason>".
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// A file filled piece by piece (a download, a release binary) that replaces its target whole or
// leaves no trace; the road it takes is the one described above. It is mode 0600 while it is
// filled and gets its final mode (and owner) at Commit. Until Commit succeeds, the end of its
// scope closes (and, when named, removes) the file. A target written in place gathers its bytes
// in an unnamed file in $TMPDIR (else /tmp) and receives them at Commit.
//
//   auto tmp = util::TempFile::Create(path, 0644);
//   if (!tmp) return util::Failf("open {}: {}", path, tmp.error().message());
//   VOKT_TRY(tmp->file().Write(data));
//   VOKT_TRY(tmp->Commit());  // synced, named, renamed over path
class TempFile {
 public:
  // The file that will replace target; mode is what a new target gets. Links are resolved, the
  // mode and owner of a file already there read, and stale temporary files swept, here. A
  // failure to create reads as the reason alone (the caller knows which file it meant).
  static Result<TempFile> Create(const std::string& target, mode_t mode);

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
  // Makes mode the one asked for (as at Create) and gives it to the file now.
  Status Chmod(mode_t mode);
  // Puts the file in the target's place: the final mode and owner, synced, named, renamed over
  // it ("rename <target>: <reason>"), the directory synced; or written into a target that takes
  // its bytes in place. Afterwards nothing of it is left under a temporary name and the end of
  // the scope removes nothing.
  Status Commit();

 private:
  friend Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);
  enum class Road : unsigned char {
    Replace,  // a new file renamed into the target's place
    Rewrite,  // a regular file that can only be rewritten where it is
    InPlace,  // no regular file: opened and written as it is
  };

  // With stage unset, a target written in place gets no file to gather bytes in (the caller
  // has them in hand).
  static Result<TempFile> Open(const std::string& target, mode_t mode, bool stage);
  void Take(TempFile& other) noexcept;
  void Discard();
  Status Deliver(std::string_view data, int fd);
  Status Dress(int fd) const;
  Status Replace();

  File file_;
  std::string path_;
  std::string target_;  // the file replaced or written: the end of a link
  Road road_ = Road::Replace;
  bool unnamed_ = false;
  bool synced_ = false;
  bool existing_ = false;  // a regular file was there, with these:
  mode_t mode_ = 0;        // the mode asked
  mode_t oldMode_ = 0;
  uid_t oldUid_ = 0;
  gid_t oldGid_ = 0;
};

// Limits of files read whole: the settings file and profiles; the profile list, which grows by
// an entry for every profile ever written and is never written beyond its limit; description
// files, documents and scripts that the user names.
inline constexpr size_t kSettingsFileLimit = size_t{1} << 20;   // 1 MiB
inline constexpr size_t kProfileListLimit = size_t{64} << 20;   // 64 MiB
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

// The directory of temporary files: $TMPDIR when set and non-empty, else /tmp.
std::string TempDir();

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
