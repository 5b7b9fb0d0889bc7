// Code packing and upload: a local folder becomes a ZIP archive that is stored in the platform's
// bucket with short-lived credentials; the object key is what a job's code source names. Serves
// `vokt code upload` and every job-creation road that takes --local-code.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "services/vokt/api/v1/job_runtime.hpp"
#include "util/error.hpp"
#include "util/io.hpp"
#include "util/zip_tree.hpp"

namespace vokt::cmd::code {

// The object key prefix under which every archive is stored.
inline constexpr const char* kTempFilePrefix = "vokt/tempfile/";

// The "code" group with its one subcommand "upload".
std::unique_ptr<cli::Command> codeCmd(Context& c);
std::unique_ptr<cli::Command> uploadCmd(Context& c);

// The flags of `code upload`.
struct UploadOptions {
  std::string folder;  // --folder/-f
  std::string pool;    // --pool/-p
  std::string queue;   // --queue/-q
};
// `code upload`: checks and packs the folder, then uploads it for the pool and queue.
util::Status runUpload(Context& c, const UploadOptions& o, cli::Io& io);

// Packs the tree below dirPath (relative paths from the working directory) into `out`, from its
// current position: one entry per file and directory, names relative to the folder with "/"
// separators, in a depth-first walk in byte order. The archive is finished on every way out; the
// file stays open. A symbolic link is never descended: it is packed as a file entry with the
// content read through it, wherever it leads, so a link to a directory fails at the copy step.
// Anything that is, or leads to, neither a regular file nor a directory (pipes, sockets, devices)
// ends the packing with an error before it is opened for reading.
// Files are compressed on util::ZipTreeWorkers() threads, under the process's cancellation (an
// interrupt ends the packing with "context canceled"); the archive is the same on any number of
// threads.
util::Status compressDirToZip(std::string_view dirPath, util::File& out);
// The same with the packing's threads, bounds and cancellation given.
util::Status compressDirToZip(std::string_view dirPath, util::File& out,
                              const util::ZipTreeOptions& opts);

// Asks the platform for temporary storage credentials (pool and queue of the request), decrypts
// them with the deployment's upload key, and stores the archive named by `archive` under
// "vokt/tempfile/<id>/<id>.zip"; returns the key. The archive must be complete; the file is
// neither closed nor removed.
util::Result<std::string> UploadCodeToServer(Context& ctx,
                                             const services::vokt::api::v1::FileUploadRequest& req,
                                             const util::File& archive);

// One encrypted credential field: standard Base64 of a 12-byte nonce and the AES-GCM ciphertext
// with its 16-byte tag, under a 16-byte key.
util::Result<std::string> Decrypt(std::string_view key, std::string_view value);

// Eight decimal digits, leading zeros kept.
std::string GenerateNumericShortID();

// A new empty file in the system's temporary directory whose name is `prefix`, random characters
// and ".zip". It is removed when the returned holder goes away, so no archive is left behind.
class TempZip {
 public:
  static util::Result<TempZip> Create(std::string_view prefix);
  TempZip(TempZip&& other) noexcept;
  TempZip& operator=(TempZip&&) = delete;
  TempZip(const TempZip&) = delete;
  ~TempZip();
  util::File& file() { return file_; }
  const std::string& path() const { return path_; }

 private:
  TempZip(util::File f, std::string path) : file_(std::move(f)), path_(std::move(path)) {}
  util::File file_;
  std::string path_;
};

// Packs `dir` into a new temporary archive and uploads it with `req`; returns the object key.
// Messages: "failed to create temp file: <cause>", and "<compressFailed>: <cause>" and
// "<uploadFailed>: <cause>".
struct PackAndUploadTexts {
  const char* prefix;          // temporary file name prefix
  const char* compressFailed;  // e.g. "failed to compress directory"
  const char* uploadFailed;    // e.g. "failed to upload code"; null: the error unchanged
};
util::Result<std::string> PackAndUpload(Context& ctx, const std::string& dir,
                                        const services::vokt::api::v1::FileUploadRequest& req,
                                        const PackAndUploadTexts& texts);

}  // namespace vokt::cmd::code
