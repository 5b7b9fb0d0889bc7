// File-system helpers: whole-file writes that never leave a truncated file, directory creation,
// the home directory, existence checks and lexical path handling.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// Writes data to a temporary file in path's directory, syncs it, sets mode (exactly, regardless of
// the umask), and renames it over path, so readers see the old or the new content, never a part.
// The temporary file is removed on failure. A symbolic link at path is replaced, not followed.
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// Reads a whole file.
Result<std::string> ReadFile(const std::string& path);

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
