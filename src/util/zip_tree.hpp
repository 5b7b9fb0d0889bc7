// Packing a folder into a ZIP archive: one entry per file and directory below it, in the order of
// WalkTree, read and written by the calling thread and compressed on several.
//
// Every file is read once, in order, in parts of at most half a megabyte (a small file is one
// part). Each part is compressed apart, with the 32 KiB before it as its dictionary so that
// nothing is lost at the seams, by whichever thread is free: a pool's, or the calling thread
// whenever the part it is to write next is not ready. The calling thread writes the parts out in
// order through a queue of their futures. A file's parts are cut by its size and content alone
// and compress the same on any thread, so the archive is the same bytes on any number of them.
//
// Bounds, whatever the tree: the queue holds at most ZipTreeOptions::queueLength entries and
// parts (many small files), and at most queueBytes of their memory (large files): a part counts
// what it is read into and what it may compress to (about a megabyte for a whole part) from
// before it is read until it is written. Beside that, each compressing thread has a compressor
// (a third of a megabyte) and the archive's writer its buffer (a megabyte).
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "util/context.hpp"
#include "util/error.hpp"
#include "util/zip.hpp"

namespace util {

inline constexpr unsigned kZipTreeMaxWorkers = 16;

struct ZipTreeOptions {
  // Compressing threads, the calling one among them (at most kZipTreeMaxWorkers); with 1 the
  // calling thread does everything. Threads that cannot be had leave their share to the others.
  unsigned workers = 1;
  size_t queueLength = 256;
  size_t queueBytes = size_t{16} << 20;
  // Canceling it ends the packing within a part's compression (milliseconds).
  Context ctx{};
};

// One per CPU the process may run on, at most kZipTreeMaxWorkers.
unsigned ZipTreeWorkers();

// Why packing stopped; the first such reason in the walk's order is the one reported.
struct ZipTreeError {
  enum class Step {
    Visit,      // a path could not be examined, or a directory listed
    Name,       // the walk met a path that is not below the root
    Directory,  // a directory's entry could not be added
    Open,       // a file could not be opened, or is (or leads to) no regular file
    Entry,      // a file's entry could not be started
    Copy,       // a file's data could not be read, compressed or written
    Canceled,   // the context was canceled
    Library,    // the checksums' library could not be loaded: nothing was begun
  };
  Step step;
  std::string path;  // the path the walk met (empty for Canceled)
  Error cause;
};

// Packs the tree below root, a directory path ending in "/" (the walk starts there; entry names
// are the paths below it without that prefix, with "/" after a directory's), into zw, which the
// caller closes. A symbolic link is never descended: it is packed as a file entry with the
// content read through it, wherever it leads (a link to a directory fails when it is read).
// Anything that is, or leads to, neither a regular file nor a directory (pipes, sockets,
// devices) is refused before it is opened for reading. A file's data is what reading it to its
// end gives, also when that is more or less than its size said.
// After a failure, the entries before it are in the archive, and the one it met is ended with
// what was read of it before; nothing after it. Every thread started is joined before it returns.
// When the checksums' library cannot be loaded (LoadChecksums), nothing is packed: the failure
// is a Library one at the root, whose cause is the loader's.
std::expected<void, ZipTreeError> ZipTree(ZipWriter& zw, const std::string& root,
                                          const ZipTreeOptions& opts);

}  // namespace util
