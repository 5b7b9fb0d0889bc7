// Large transfers: super-file upload and download, parallel upload and parallel copy.
//
// Each transfer runs its parts on a worker pool of at most MaxParallel threads that take part
// numbers in order. The requests of all parts share one cancellation context, a child of the
// background context: an interrupt, or the first failed part, cancels it, so requests in flight
// end at once and no further part is started. Every worker is joined before the call returns;
// only then is a started multipart upload aborted (on a context of its own, so that an
// interrupted transfer still cleans up after itself at the service).
//
// Time limits are per call: a request takes its limit from the context it carries (the
// transfer's, or the abort's own deadline) and the HTTP client, never from the configuration the
// client shares with every other call, which no transfer changes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "http/request.hpp"
#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/api/object_read.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/copy_source.hpp"
#include "services/kvq/part_layout.hpp"
#include "util/checksum.hpp"
#include "util/exception.hpp"
#include "util/fs.hpp"
#include "util/log/log.hpp"
#include "util/text.hpp"
#include "util/worker_pool.hpp"

namespace services::kvq {
namespace {

namespace log = util::log;

constexpr int64_t kSuperFileMinSize = 102400;
// The receive buffer of a part download, and the block its bytes are written in: a few receives
// per block on a loopback or fast link, and a small sum over the parts in flight.
constexpr int64_t kPartReceiveBlock = 256 << 10;
// The block of the CRC-32 pass over an upload part.
constexpr size_t kCrcBlock = 256 << 10;
// How long the abort of a failed upload may take; it runs after the transfer's own context
// may have been cancelled by an interrupt.
constexpr auto kAbortTimeout = std::chrono::seconds(30);

util::Status CheckParallel(int64_t maxParallel) {
  if (maxParallel < 1) {
    return std::unexpected(qiz::QizClientError("max parallel should be at least 1").ToError());
  }
  return {};
}

// Runs part(i) for i = 0 .. count-1 on at most `parallel` threads, in order of i. The first
// failure cancels `ctx` and ends the handing out of parts; an exception in a part is a
// failure too. Returns once every thread has ended: the first failure, or the context's error
// when it ended otherwise (an interrupt).
util::Status RunParts(int64_t count, int64_t parallel, const util::Context& ctx,
                      const std::function<util::Status(int64_t)>& part) {
  std::mutex mu;
  std::optional<util::Error> first;
  auto fail = [&](util::Error err) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!first) first = std::move(err);
    }
    ctx.Cancel();
  };
  const auto parts = static_cast<size_t>(std::max<int64_t>(count, 0));
  // A part's failure is reported as the transfer's, never thrown past it.
  auto run = [&](size_t, size_t i) {
    try {
      try {
        if (auto st = part(static_cast<int64_t>(i)); !st) fail(st.error());
      } catch (const std::exception& e) {
        log::Fatal("parallelPartUpload recovered in f:", e.what());
        fail(util::Error("parallelPartUpload panic"));
      } catch (...) {
        fail(util::Error("parallelPartUpload panic"));
      }
    } catch (...) {
      // The failure itself could not be reported (no memory left for it).
      util::ExitOnCurrentException();
    }
  };
  util::WorkerPool pool({.workers = static_cast<size_t>(parallel), .bound = parts, .ctx = ctx},
                        run);
  pool.Join();
  if (first) return std::unexpected(*first);
  // Parts left over without a failure: the context ended the transfer.
  if (pool.Taken() < parts) {
    const std::string err = ctx.Err();
    return std::unexpected(util::Error(err.empty() ? util::kContextCanceled : err));
  }
  return {};
}

// The CRC-32 of size bytes of the file from offset, read by position (the file's own read
// position is not used, so workers may do this at the same time).
util::Result<uint32_t> SectionCrc32(const std::shared_ptr<util::File>& file, int64_t offset,
                                    int64_t size) {
  qiz::SectionReader section(file, offset, size);
  std::vector<char> buf(kCrcBlock);
  uint32_t crc = 0;
  int64_t total = 0;
  for (;;) {
    VOKT_ASSIGN_OR_RETURN(size_t n, section.Read(std::span<char>(buf)));
    if (n == 0) break;
    crc = util::Crc32(std::string_view(buf.data(), n), crc);
    total += static_cast<int64_t>(n);
  }
  if (total != size) {
    return util::Failf("calculate content-crc32 writing size {} != size {}", total, size);
  }
  return crc;
}

// One part of a file upload: its number, ETag and CRC-32.
struct FilePart {
  std::string ETag;
  uint32_t Crc = 0;
  bool CrcValid = false;
  int64_t Size = 0;
};

// Uploads size bytes of the file from offset as part `number` with its CRC-32 and the CRC-32C
// flag; no Content-MD5.
util::Status UploadFilePart(const Client& client, const util::Context& transfer,
                            const std::string& bucket, const std::string& key,
                            const std::string& uploadId, int number,
                            const std::shared_ptr<util::File>& file, int64_t offset, int64_t size,
                            FilePart& out) {
  api::UploadPartArgs args;
  if (auto crc = SectionCrc32(file, offset, size)) {
    args.ContentCrc32 = std::to_string(*crc);
    out.Crc = *crc;
    out.CrcValid = true;
  }
  args.ContentCrc32cFlag = true;
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromSectionFileV2(file, offset, size, false));
  args.ContentMD5 = body->ContentMD5();
  auto etag = client.UploadPartWithContext(transfer, bucket, key, uploadId, number, body, &args);
  if (!etag) {
    log::Errorf("upload part fail,err:{}", etag.error().message());
    return util::PassUp(etag);
  }
  log::Debugf("upload part {} success, etag: {}", number, *etag);
  out.ETag = std::move(*etag);
  out.Size = size;
  return {};
}

// Uploads the file as count parts of partSize bytes (the last one what is left), at most
// parallel at a time; what each part gave comes back in parts.
util::Status UploadFileParts(const Client& client, const util::Context& transfer,
                             const std::string& bucket, const std::string& key,
                             const std::string& uploadId, const std::shared_ptr<util::File>& file,
                             int64_t fileSize, int64_t partSize, int64_t count, int64_t parallel,
                             std::vector<FilePart>& parts) {
  parts.assign(static_cast<size_t>(count), FilePart{});
  return RunParts(count, parallel, transfer, [&](int64_t i) -> util::Status {
    const int64_t offset = i * partSize;
    const int64_t length = std::min(partSize, fileSize - offset);
    return UploadFilePart(client, transfer, bucket, key, uploadId, static_cast<int>(i + 1), file,
                          offset, length, parts[static_cast<size_t>(i)]);
  });
}

// The completion record of uploaded parts, in order from part 1: their numbers and the ETags
// etagOf gives of them.
template <class Part, class ETagOf>
api::CompleteMultipartUploadArgs CompletionRecord(const std::vector<Part>& parts, ETagOf etagOf) {
  api::CompleteMultipartUploadArgs record;
  for (size_t i = 0; i < parts.size(); ++i) {
    record.Parts.push_back({static_cast<int>(i + 1), std::invoke(etagOf, parts[i])});
  }
  return record;
}

// The whole-file CRC-32 from the parts' CRC-32s, when every part has one.
std::optional<uint32_t> CombinedCrc(const std::vector<FilePart>& parts) {
  uint32_t crc = 0;
  for (const auto& p : parts) {
    if (!p.CrcValid) return std::nullopt;
    crc = util::Crc32Combine(crc, p.Crc, static_cast<uint64_t>(p.Size));
  }
  return crc;
}

// A multipart upload a transfer has started. A failure from here on abandons it: the upload is
// aborted at the service (a failed abort only logged) and the failure passed up.
struct StartedUpload {
  const Client& client;
  const std::string& bucket;
  const std::string& key;
  std::string uploadId;

  std::unexpected<util::Error> Abandon(util::Error failure) const {
    api::KvqContext ctx = client.NewKvqContext(util::Context().WithTimeout(kAbortTimeout));
    if (auto st = api::AbortMultipartUpload(client, bucket, key, uploadId, &ctx, {}); !st) {
      log::Warnf("abort multipart upload {} failed: {}", uploadId, st.error().message());
    }
    return std::unexpected(std::move(failure));
  }
};

// Downloads the bytes [start, end] of the object as part `number` of a super-file download and
// writes them at their place in file, received in blocks of up to block bytes. With an ETag (the
// HEAD's) the range carries it as If-Match, and an answer from another object (a 412, or another
// ETag) is a changed object.
util::Status DownloadFilePart(const Client& client, const api::KvqContext& context,
                              const std::string& bucket, const std::string& key,
                              const std::string& etag, int64_t number, int64_t start, int64_t end,
                              size_t block, util::File& file) {
  api::GetObjectArgs range;
  range.Ranges = {start, end};
  if (!etag.empty()) range.IfMatch = fmt::format("\"{}\"", etag);
  auto got = api::GetObjectWithArgs(client, bucket, key, &context, &range, {});
  if (!got) {
    log::Errorf("download object part(offset:{}, size:{}) failed: {}", start, end - start + 1,
                got.error().message());
    const auto* service = got.error().As<qiz::QizServiceError>();
    if (!etag.empty() && service != nullptr && service->StatusCode == 412) {
      return util::PassUp(got, "object changed while it was downloaded");
    }
    return util::PassUp(got);
  }
  struct Closer {
    std::shared_ptr<qiz::http::ResponseBody> body;
    ~Closer() {
      if (body) (void)body->Close();
    }
  } closer{got->Body};
  if (!etag.empty() && !got->ETag.empty() && got->ETag != etag) {
    return util::Failf(
        "object changed while it was downloaded: part(offset:{}) has ETag {} instead of {}", start,
        util::Quote(got->ETag), util::Quote(etag));
  }
  log::Debugf("writing part {} with offset={}, size={}", number, start, got->ContentLength);
  std::vector<char> buf(block);
  int64_t pos = start;
  for (;;) {
    VOKT_ASSIGN_OR_RETURN(size_t n, got->Body->Read(std::span<char>(buf)));
    if (n == 0) break;
    VOKT_TRY(file.WriteAt(std::string_view(buf.data(), n), pos));
    pos += static_cast<int64_t>(n);
  }
  // A short or long part would leave a hole or overwrite its neighbour.
  if (pos - start != end - start + 1) {
    return util::Failf("download object part(offset:{}) got {} bytes instead of {}", start,
                       pos - start, end - start + 1);
  }
  log::Debugf("writing part {} done", number);
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Super-file upload

util::Status Client::UploadSuperFile(const std::string& bucket, const std::string& key,
                                     const std::string& fileName,
                                     const std::string& storageClass) const {
  return UploadSuperFileWithOptions(bucket, key, fileName, storageClass, {});
}

util::Status Client::UploadSuperFileWithOptions(const std::string& bucket, const std::string& key,
                                                const std::string& fileName,
                                                const std::string& storageClass,
                                                const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(util::File opened, util::File::OpenRead(fileName));
  auto file = std::make_shared<util::File>(std::move(opened));
  VOKT_TRY(CheckParallel(MaxParallel));
  VOKT_ASSIGN_OR_RETURN(int64_t size, file->Size());
  if (size < kSuperFileMinSize || MultipartSize < kSuperFileMinSize) {
    return std::unexpected(
        qiz::QizClientError("multipart size should not be less than 1MB").ToError());
  }
  const PartLayout layout = SuperFileUploadLayout(size, MultipartSize);
  const int64_t partSize = layout.PartSize;
  const int64_t count = layout.Count;
  log::Debugf("starting upload super file, total parts: {}, part size: {}", count, partSize);

  api::InitiateMultipartUploadArgs init;
  init.StorageClass = storageClass;
  VOKT_ASSIGN_OR_RETURN(auto initiated, InitiateMultipartUpload(bucket, key, "", &init));
  const StartedUpload upload{*this, bucket, key, initiated.UploadId};

  const util::Context transfer = util::Context::Background().WithCancel();
  std::vector<FilePart> parts;
  auto st = UploadFileParts(*this, transfer, bucket, key, upload.uploadId, file, size, partSize,
                            count, MaxParallel, parts);
  if (!st) return upload.Abandon(st.error());
  api::CompleteMultipartUploadArgs record = CompletionRecord(parts, &FilePart::ETag);
  if (auto crc = CombinedCrc(parts)) record.ContentCrc32 = std::to_string(*crc);
  auto done = CompleteMultipartUploadFromStruct(bucket, key, upload.uploadId, record, options);
  if (!done) return upload.Abandon(done.error());
  return {};
}

// ---------------------------------------------------------------------------------------------
// Super-file download

util::Status Client::DownloadSuperFile(const std::string& bucket, const std::string& key,
                                       const std::string& fileName) const {
  return DownloadSuperFileWithOptions(bucket, key, fileName, {});
}

util::Status Client::DownloadSuperFileWithOptions(const std::string& bucket, const std::string& key,
                                                  const std::string& fileName,
                                                  const api::Options& options) const {
  // Replaces the target (0644 when new) only once the download completes; gone otherwise.
  auto temp = util::TempFile::Create(fileName, 0644);
  if (!temp) return util::Failf("open {}: {}", fileName, temp.error().message());
  VOKT_TRY(CheckParallel(MaxParallel));
  if (MultipartSize <= 0) {
    return std::unexpected(qiz::QizClientError("multipart size should be above 0").ToError());
  }

  const util::Context transfer = util::Context::Background().WithCancel();
  VOKT_ASSIGN_OR_RETURN(auto meta, GetObjectMetaWithContext(transfer, bucket, key, options));
  const int64_t objectSize = meta.ContentLength;
  // Every range is read from the object the HEAD described: each carries its ETag as If-Match,
  // and a part answered with another ETag fails the download, as the 412 of a store that keeps
  // the condition does. Without an ETag there is nothing to pin the ranges to.
  const std::string etag = meta.ETag;
  const PartLayout layout = DownloadLayout(objectSize, MultipartSize);
  const int64_t partSize = layout.PartSize;
  const int64_t count = layout.Count;
  log::Debugf("starting download super file, total parts: {}, part size: {}", count, partSize);

  // Each part is received and written in blocks of up to kPartReceiveBlock.
  api::KvqContext context = NewKvqContext(transfer);
  context.ReceiveBuffer =
      std::clamp<int64_t>(partSize, qiz::http::kMinReceiveBuffer, kPartReceiveBlock);
  const auto block = static_cast<size_t>(context.ReceiveBuffer);
  util::File& file = temp->file();
  auto st = RunParts(count, MaxParallel, transfer, [&](int64_t i) {
    const int64_t start = i * partSize;
    const int64_t end = std::min(objectSize - 1, (i + 1) * partSize - 1);
    return DownloadFilePart(*this, context, bucket, key, etag, i, start, end, block, file);
  });
  if (!st) return st;
  return temp->Commit();
}

// ---------------------------------------------------------------------------------------------
// Parallel upload

util::Result<api::CompleteMultipartUploadResult> Client::ParallelUpload(
    const std::string& bucket, const std::string& key, const std::string& fileName,
    const std::string& contentType, const api::InitiateMultipartUploadArgs* args) const {
  VOKT_TRY(CheckParallel(MaxParallel));
  if (MultipartSize <= 0) {
    return std::unexpected(qiz::QizClientError("multipart size should be above 0").ToError());
  }
  const util::Context transfer = util::Context::Background().WithCancel();
  const api::KvqContext ctx = NewKvqContext(transfer);
  VOKT_ASSIGN_OR_RETURN(auto initiated, api::InitiateMultipartUpload(*this, bucket, key,
                                                                     contentType, args, &ctx, {}));
  const StartedUpload upload{*this, bucket, key, initiated.UploadId};
  const std::string& uploadId = upload.uploadId;

  // parallelPartUpload: the parts of the file and the completion record they give.
  auto parallelPartUpload = [&]() -> util::Result<api::CompleteMultipartUploadArgs> {
    VOKT_ASSIGN_OR_RETURN(util::File opened, util::File::OpenRead(fileName));
    auto file = std::make_shared<util::File>(std::move(opened));
    VOKT_ASSIGN_OR_RETURN(int64_t size, file->Size());
    const PartLayout layout = ParallelUploadLayout(size, MultipartSize);
    const int64_t partSize = layout.PartSize;
    const int64_t count = layout.Count;
    std::vector<FilePart> parts;
    VOKT_TRY(UploadFileParts(*this, transfer, bucket, key, uploadId, file, size, partSize, count,
                             MaxParallel, parts));
    api::CompleteMultipartUploadArgs record = CompletionRecord(parts, &FilePart::ETag);
    if (auto crc = CombinedCrc(parts)) {
      record.ContentCrc32 = std::to_string(*crc);
      record.ContentCrc32cFlag = true;
    }
    return record;
  };

  auto record = parallelPartUpload();
  if (!record) return upload.Abandon(record.error());
  if (args != nullptr) {
    if (args->ObjectExpires > 0) record->ObjectExpires = args->ObjectExpires;
    if (!args->IfMatch.empty()) record->IfMatch = args->IfMatch;
    if (!args->IfNoneMatch.empty()) record->IfNoneMatch = args->IfNoneMatch;
  }
  auto done = CompleteMultipartUploadFromStruct(bucket, key, uploadId, *record);
  if (!done) return upload.Abandon(done.error());
  return done;
}

// ---------------------------------------------------------------------------------------------
// Parallel copy

util::Result<api::CompleteMultipartUploadResult> Client::ParallelCopy(
    const std::string& srcBucket, const std::string& srcKey, const std::string& dstBucket,
    const std::string& dstKey, const MultiCopyObjectArgs* args, const Client* sourceClient) const {
  VOKT_TRY(CheckParallel(MaxParallel));
  const Client& source = sourceClient != nullptr ? *sourceClient : *this;
  const util::Context transfer = util::Context::Background().WithCancel();
  VOKT_ASSIGN_OR_RETURN(auto meta, source.GetObjectMetaWithContext(transfer, srcBucket, srcKey));

  const std::string copySource = internal::CopySource(srcBucket, srcKey);
  api::InitiateMultipartUploadArgs init;
  init.CacheControl = meta.CacheControl;
  init.ContentDisposition = meta.ContentDisposition;
  init.Expires = meta.Expires;
  init.StorageClass = meta.StorageClass;
  init.CopySource = copySource;
  if (args != nullptr) {
    if (!args->StorageClass.empty()) init.StorageClass = args->StorageClass;
    if (!args->ObjectTagging.empty()) init.ObjectTagging = args->ObjectTagging;
    if (!args->TaggingDirective.empty()) init.TaggingDirective = args->TaggingDirective;
    if (!args->CannedAcl.empty()) init.CannedAcl = args->CannedAcl;
    if (!args->GrantRead.empty()) init.GrantRead = args->GrantRead;
    if (!args->GrantFullControl.empty()) init.GrantFullControl = args->GrantFullControl;
  }
  const api::KvqContext ctx = NewKvqContext(transfer);
  VOKT_ASSIGN_OR_RETURN(
      auto initiated,
      api::InitiateMultipartUpload(*this, dstBucket, dstKey, meta.ContentType, &init, &ctx, {}));
  const StartedUpload upload{*this, dstBucket, dstKey, initiated.UploadId};
  const std::string& uploadId = upload.uploadId;

  // parallelPartCopy: fixed 12 MiB ranges, larger only beyond 10,000 of them.
  const int64_t size = meta.ContentLength;
  const PartLayout layout = CopyLayout(size);
  const int64_t partSize = layout.PartSize;
  const int64_t count = layout.Count;
  std::vector<std::string> etags(static_cast<size_t>(count));
  auto st = RunParts(count, MaxParallel, transfer, [&](int64_t i) -> util::Status {
    const int64_t start = i * partSize;
    const int64_t last = start + std::min(partSize, size - start) - 1;
    api::UploadPartCopyArgs part;
    part.SourceRange = fmt::format("bytes={}-{}", start, last);
    part.IfMatch = meta.ETag;
    auto copied = api::UploadPartCopy(*this, dstBucket, dstKey, copySource, uploadId,
                                      static_cast<int>(i + 1), &part, &ctx, {});
    if (!copied) {
      log::Errorf("upload part fail,err:{}", copied.error().message());
      return util::PassUp(copied);
    }
    etags[static_cast<size_t>(i)] = copied->ETag;
    return {};
  });
  if (!st) return upload.Abandon(st.error());
  api::CompleteMultipartUploadArgs record = CompletionRecord(etags, std::identity{});
  if (args != nullptr) {
    record.UserMeta = args->UserMeta;
    record.ContentCrc32 = args->ContentCrc32;
    record.ContentCrc32c = args->ContentCrc32c;
    record.ContentCrc64ECMA = args->ContentCrc64ECMA;
    record.ContentCrc32cFlag = args->ContentCrc32cFlag;
    if (args->ObjectExpires > 0) record.ObjectExpires = args->ObjectExpires;
  }
  auto done = CompleteMultipartUploadFromStruct(dstBucket, dstKey, uploadId, record);
  if (!done) return upload.Abandon(done.error());
  return done;
}

}  // namespace services::kvq
