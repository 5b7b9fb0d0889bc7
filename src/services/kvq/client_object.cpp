// Object wrappers of the object storage client: puts, form uploads, copies, gets, fetches,
// appends and deletes (the put from bytes is in object_put.cpp).
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qiz/body.hpp"
#include "qiz/errors.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/copy_source.hpp"
#include "services/kvq/wrapper_bodies.hpp"
#include "util/checksum.hpp"
#include "util/fs.hpp"
#include "util/io.hpp"

namespace services::kvq {

namespace {

using internal::CopySource;

// The CRC-32C of every byte written, for the append's check against the service; it starts
// over when the body is rewound for another try.
class Crc32cDigest final : public qiz::Hash32, public qiz::reseter {
 public:
  // The running value goes back in as the second argument, so the checksum carries across pieces:
  // after a write of "ab" and a write of "c", crc_ covers the three bytes in order, not just the
  // last piece. The pieces must therefore arrive in body order. This step has no failure of its
  // own to report.
  util::Status Write(std::string_view data) override {
    crc_ = util::Crc32c(data, crc_);
    return util::Ok();
  }
  // Zero is the value a new digest starts from, so a rewound body is summed as if nothing had been
  // written before. Without this, the bytes of the abandoned try would be counted in front of
  // those of the next one.
  void Reset() override { crc_ = 0; }
  uint32_t Sum32() const override { return crc_; }

 private:
  uint32_t crc_ = 0;
};

// Streams the body to its end into a temporary file that then replaces path (util::TempFile:
// mode 0644 when new, a file already there keeps its mode, a link stays a link). A reply that
// states its length (size above 0) must deliver exactly that many bytes; one that states none
// (chunked, or ended by closing the connection) is taken as it comes. On failure the temporary
// file is removed and path is left as it was.
util::Status WriteBodyToFile(util::Reader& body, int64_t size, const std::string& path) {
  // The temporary file is made before the first read, so a path that cannot be opened fails
  // without draining the body. Every return between here and the Commit at the end leaves path
  // untouched, because only Commit puts the new content in place.
  auto tmp = util::TempFile::Create(path, 0644);
  if (!tmp) return util::Failf("open {}: {}", path, tmp.error().message());
  // One fixed 32 KiB buffer is reused for every read, so memory use does not grow with the size of
  // the object.
  std::array<char, 32 * 1024> buf;
  int64_t copied = 0;
  for (;;) {
    // A failed read returns at once with the bytes so far uncommitted. A read of zero bytes is the
    // end of the body and the only way out of the loop that reaches the length check.
    VOKT_ASSIGN_OR_RETURN(auto n, body.Read(std::span<char>(buf)));
    if (n == 0) break;
    // Only the first n bytes of the buffer belong to this read; the rest may still hold data of an
    // earlier, longer one.
    VOKT_TRY(tmp->file().Write(std::string_view(buf.data(), n)));
    copied += static_cast<int64_t>(n);
  }
  // With a size of 70000, reads of 32768, 32768 and 4464 bytes add up and pass, while a body that
  // ends after 65536 bytes is refused. With a size of 0 or -1 the comparison is skipped. The check
  // has to come before Commit, or a cut-off download would replace a good file.
  if (size > 0 && copied != size) {
    return util::Fail("written content size does not match the response content");
  }
  return tmp->Commit();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Puts (client-option wrappers).

util::Result<std::string> Client::PutObject(const std::string& bucket, const std::string& key,
                                            std::shared_ptr<qiz::Body> body,
                                            const api::PutObjectArgs* args,
                                            const api::Options& options) const {
  // The variants without a context all forward std::nullopt to their WithContext twin, so the
  // request is put together in one place and the two forms cannot drift apart.
  return PutObjectWithContext(std::nullopt, bucket, key, std::move(body), args, options);
}

util::Result<std::string> Client::PutObjectWithContext(std::optional<util::Context> ctx,
                                                       const std::string& bucket,
                                                       const std::string& key,
                                                       std::shared_ptr<qiz::Body> body,
                                                       const api::PutObjectArgs* args,
                                                       const api::Options& options) const {
  // The context is local to this call, and its address is handed to the api function, so it has to
  // outlive that call. The options are used twice: once here to set up the context, and again as
  // an argument of the request itself. If handling them fails, nothing is sent.
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  VOKT_ASSIGN_OR_RETURN(
      auto put, api::PutObject(*this, bucket, key, std::move(body), args, &context, options));
  // The api call yields a pair, and this form hands back only the string, dropping the
  // PutObjectResult. Callers who need both halves use the WithCallback variants. The explicit move
  // is needed because a member of a local is not moved from on return by itself.
  return std::move(put.first);
}

util::Result<std::string> Client::BasicPutObject(const std::string& bucket, const std::string& key,
                                                 std::shared_ptr<qiz::Body> body,
                                                 const api::Options& options) const {
  return PutObject(bucket, key, std::move(body), nullptr, options);
}

util::Result<std::string> Client::PutObjectFromString(const std::string& bucket,
                                                      const std::string& key, std::string data,
                                                      const api::PutObjectArgs* args,
                                                      const api::Options& options) const {
  return PutObjectFromStringWithContext(std::nullopt, bucket, key, std::move(data), args, options);
}

util::Result<std::string> Client::PutObjectFromStringWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    std::string data, const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // The options must be handled before the body is built, since the next step reads
  // context.EnableCalcMd5 to decide whether the body gets an MD5. In the other order the body
  // would be made from the setting as it stood before the options were handled.
  VOKT_TRY(handleClientOptions(context, options));
  VOKT_ASSIGN_OR_RETURN(auto body,
                        qiz::NewBodyFromStringV2(std::move(data), context.EnableCalcMd5));
  VOKT_ASSIGN_OR_RETURN(
      auto put, api::PutObject(*this, bucket, key, std::move(body), args, &context, options));
  return std::move(put.first);
}

util::Result<std::string> Client::PutObjectFromFile(const std::string& bucket,
                                                    const std::string& key, const std::string& path,
                                                    const api::PutObjectArgs* args,
                                                    const api::Options& options) const {
  return PutObjectFromFileWithContext(std::nullopt, bucket, key, path, args, options);
}

util::Result<std::string> Client::PutObjectFromFileWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& path, const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  // The same order as for strings: the options are settled first and the file is turned into a
  // body second. Bad options are thus reported even when path does not exist, and a file that
  // cannot be read ends the call before any request.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFileV2(path, context.EnableCalcMd5));
  VOKT_ASSIGN_OR_RETURN(
      auto put, api::PutObject(*this, bucket, key, std::move(body), args, &context, options));
  return std::move(put.first);
}

util::Result<std::string> Client::PutObjectFromStream(const std::string& bucket,
                                                      const std::string& key, util::Reader& reader,
                                                      const api::PutObjectArgs* args,
                                                      const api::Options& options) const {
  return PutObjectFromStreamWithContext(std::nullopt, bucket, key, reader, args, options);
}

util::Result<std::string> Client::PutObjectFromStreamWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    util::Reader& reader, const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  // The caller gives a reader but no length, so -1 is passed where the body builder expects a
  // size. The reader is taken by reference and stays the caller's; it must remain alive for the
  // whole call, as the content comes from it.
  VOKT_ASSIGN_OR_RETURN(auto body,
                        qiz::NewBodyFromSizedReaderV2(reader, -1, context.EnableCalcMd5));
  VOKT_ASSIGN_OR_RETURN(
      auto put, api::PutObject(*this, bucket, key, std::move(body), args, &context, options));
  return std::move(put.first);
}

util::Result<std::pair<std::string, api::PutObjectResult>> Client::PutObjectFromFileWithCallback(
    const std::string& bucket, const std::string& key, const std::string& path,
    const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFileV2(path, context.EnableCalcMd5));
  // The pair from the api call is returned whole, which is what sets this form apart from
  // PutObjectFromFile. It takes no context from the caller and starts from a default one.
  return api::PutObject(*this, bucket, key, std::move(body), args, &context, options);
}

util::Result<std::pair<std::string, api::PutObjectResult>> Client::PutObjectWithCallback(
    const std::string& bucket, const std::string& key, std::shared_ptr<qiz::Body> body,
    const api::PutObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::PutObject(*this, bucket, key, std::move(body), args, &context, options);
}

// ---------------------------------------------------------------------------------------------
// Form uploads (client-option wrappers; the data is in memory before the options).

util::Result<api::PostObjectResult> Client::PostObjectFromBytes(const std::string& bucket,
                                                                const std::string& key,
                                                                std::string data,
                                                                const api::PostObjectArgs* args,
                                                                const api::Options& options) const {
  // The other form uploads all end here with their data complete, so the options are handled in
  // this one place. The consequence is an order of errors: a file or stream that cannot be read is
  // reported before bad options are.
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(handleClientOptions(context, options));
  return api::PostObject(*this, bucket, key, data, args, &context, options);
}

util::Result<api::PostObjectResult> Client::PostObjectFromString(
    const std::string& bucket, const std::string& key, const std::string& data,
    const api::PostObjectArgs* args, const api::Options& options) const {
  // The data is const here and PostObjectFromBytes takes its string by value, so this call makes
  // one full copy of it.
  return PostObjectFromBytes(bucket, key, data, args, options);
}

util::Result<api::PostObjectResult> Client::PostObjectFromFile(const std::string& bucket,
                                                               const std::string& key,
                                                               const std::string& path,
                                                               const api::PostObjectArgs* args,
                                                               const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto file, util::File::OpenRead(path));
  // The size is taken once and fixes how much is read. Bytes added to the file after this point
  // are not part of the upload.
  VOKT_ASSIGN_OR_RETURN(auto size, file.Size());
  util::StringWriter buffer;
  VOKT_ASSIGN_OR_RETURN(auto copied, util::CopyN(buffer, file, size));
  // Fewer bytes than the size means the file became shorter in between: with a size of 10 and 7
  // bytes copied, the upload is refused instead of sending a truncated object. An empty file gives
  // 0 and 0, passes, and is posted as empty data.
  if (copied != size) return std::unexpected(qiz::QizClientError("unexpected EOF.").ToError());
  return PostObjectFromBytes(bucket, key, std::move(buffer.out), args, options);
}

util::Result<api::PostObjectResult> Client::PostObjectFromStream(
    const std::string& bucket, const std::string& key, util::Reader& reader,
    const api::PostObjectArgs* args, const api::Options& options) const {
  // The stream is read to its end before anything is sent, so memory use grows with its length,
  // and a stream that never ends keeps the call from returning.
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadAll(reader));
  return PostObjectFromBytes(bucket, key, std::move(data), args, options);
}

// ---------------------------------------------------------------------------------------------
// Preflight and copies (direct wrappers).

util::Result<api::OptionsObjectResult> Client::OptionsObject(const std::string& bucket,
                                                             const std::string& key,
                                                             const api::OptionsObjectArgs* args,
                                                             const api::Options& options) const {
  // A direct wrapper does not run handleClientOptions: the context keeps the state NewKvqContext
  // gave it, and the options reach only the api call. This is the difference from the
  // client-option wrappers above, and it holds for the copies below too.
  api::KvqContext context = NewKvqContext();
  return api::OptionsObject(*this, bucket, key, args, &context, options);
}

util::Result<api::CopyObjectResult> Client::CopyObject(
    const std::string& bucket, const std::string& key, const std::string& srcBucket,
    const std::string& srcKey, const api::CopyObjectArgs* args, const api::Options& options) const {
  return CopyObjectWithContext(std::nullopt, bucket, key, srcBucket, srcKey, args, options);
}

util::Result<api::CopyObjectResult> Client::CopyObjectWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& srcBucket, const std::string& srcKey, const api::CopyObjectArgs* args,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // The destination comes first as two separate arguments, and the source follows as one value
  // built from its bucket and key. All four names are plain strings, so the compiler does not
  // notice if the two sides are swapped.
  return api::CopyObject(*this, bucket, key, CopySource(srcBucket, srcKey), args, &context,
                         options);
}

util::Result<api::CopyObjectResult> Client::BasicCopyObject(const std::string& bucket,
                                                            const std::string& key,
                                                            const std::string& srcBucket,
                                                            const std::string& srcKey,
                                                            const api::Options& options) const {
  return CopyObject(bucket, key, srcBucket, srcKey, nullptr, options);
}

// ---------------------------------------------------------------------------------------------
// Gets.

util::Result<api::GetObjectResult> Client::GetObject(
    const std::string& bucket, const std::string& key,
    const std::map<std::string, std::string>* responseHeaders,
    const std::vector<int64_t>& ranges) const {
  // The get form with response headers and ranges takes no options at all; a caller who needs them
  // goes through GetObjectWithArgs, which also runs handleClientOptions.
  return GetObjectWithContext(std::nullopt, bucket, key, responseHeaders, ranges);
}

util::Result<api::GetObjectResult> Client::GetObjectWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::map<std::string, std::string>* responseHeaders,
    const std::vector<int64_t>& ranges) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::GetObject(*this, bucket, key, &context, responseHeaders, ranges);
}

util::Result<api::GetObjectResult> Client::GetObjectWithArgs(std::optional<util::Context> ctx,
                                                             const std::string& bucket,
                                                             const std::string& key,
                                                             const api::GetObjectArgs* args,
                                                             const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  return api::GetObjectWithArgs(*this, bucket, key, &context, args, options);
}

util::Result<api::GetObjectResult> Client::BasicGetObject(const std::string& bucket,
                                                          const std::string& key) const {
  // Headers and ranges are left to the default arguments of the declaration, so changing those
  // defaults changes this call and the download to a file as well.
  return GetObject(bucket, key);
}

util::Status Client::BasicGetObjectToFile(const std::string& bucket, const std::string& key,
                                          const std::string& path) const {
  return GetObjectToFileWithContext(std::nullopt, bucket, key, path);
}

util::Status Client::GetObjectToFileWithContext(std::optional<util::Context> ctx,
                                                const std::string& bucket, const std::string& key,
                                                const std::string& path) const {
  // The object is requested before the file is touched, so a failed request returns here and no
  // temporary file is ever created.
  VOKT_ASSIGN_OR_RETURN(auto got, GetObjectWithContext(std::move(ctx), bucket, key));
  // The body is closed on every way out, whatever happens to the file.
  struct Closer {
    // This is a second owner of the body next to got.Body, so the body still exists when the
    // destructor runs, whatever order the locals go away in.
    std::shared_ptr<qiz::http::ResponseBody> body;
    ~Closer() {
      // A destructor cannot return a status, so the result of Close is dropped. It runs after the
      // return value has been worked out, which means a failing close does not turn a written file
      // into an error.
      if (body) (void)body->Close();
    }
  } closer{got.Body};
  // WriteBodyToFile takes a reference, so the null case must be settled before the pointer is
  // dereferenced. Closer makes its own null test and does nothing on this path.
  if (!got.Body) return util::Fail("get object: the reply has no body");
  return WriteBodyToFile(*got.Body, got.ContentLength, path);
}

util::Result<api::GetObjectMetaResult> Client::GetObjectMeta(const std::string& bucket,
                                                             const std::string& key,
                                                             const api::Options& options) const {
  return GetObjectMetaWithContext(std::nullopt, bucket, key, options);
}

util::Result<api::GetObjectMetaResult> Client::GetObjectMetaWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  return api::GetObjectMeta(*this, bucket, key, &context, options);
}

util::Result<api::SelectObjectResult> Client::SelectObject(const std::string& bucket,
                                                           const std::string& key,
                                                           const api::SelectObjectArgs* args,
                                                           const api::Options& options) const {
  return SelectObjectWithContext(std::nullopt, bucket, key, args, options);
}

util::Result<api::SelectObjectResult> Client::SelectObjectWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const api::SelectObjectArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::SelectObject(*this, bucket, key, args, &context, options);
}

// ---------------------------------------------------------------------------------------------
// Fetches and appends (direct wrappers).

util::Result<api::FetchObjectResult> Client::FetchObject(const std::string& bucket,
                                                         const std::string& key,
                                                         const std::string& source,
                                                         const api::FetchObjectArgs* args,
                                                         const api::Options& options) const {
  return FetchObjectWithContext(std::nullopt, bucket, key, source, args, options);
}

util::Result<api::FetchObjectResult> Client::FetchObjectWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& source, const api::FetchObjectArgs* args,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::FetchObject(*this, bucket, key, source, args, &context, options);
}

util::Result<api::FetchObjectResult> Client::BasicFetchObject(const std::string& bucket,
                                                              const std::string& key,
                                                              const std::string& source,
                                                              const api::Options& options) const {
  return FetchObject(bucket, key, source, nullptr, options);
}

util::Result<api::FetchObjectResult> Client::SimpleFetchObject(const std::string& bucket,
                                                               const std::string& key,
                                                               const std::string& source,
                                                               const std::string& fetchMode,
                                                               const std::string& storageClass,
                                                               const api::Options& options) const {
  // Only these two fields are filled in; the rest keep their defaults. Empty strings are stored as
  // given, without a check. The struct lives on the stack until FetchObject has returned, which is
  // why its address can be passed.
  api::FetchObjectArgs args;
  args.FetchMode = fetchMode;
  args.StorageClass = storageClass;
  return FetchObject(bucket, key, source, &args, options);
}

util::Result<api::AppendObjectResult> Client::AppendObject(const std::string& bucket,
                                                           const std::string& key,
                                                           std::shared_ptr<qiz::Body> body,
                                                           const api::AppendObjectArgs* args,
                                                           const api::Options& options) const {
  return AppendObjectWithContext(std::nullopt, bucket, key, std::move(body), args, options);
}

util::Result<api::AppendObjectResult> Client::AppendObjectWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    std::shared_ptr<qiz::Body> body, const api::AppendObjectArgs* args,
    const api::Options& options) const {
  // The digest has to be attached before the body is moved into the api call, after which this
  // pointer is empty. A null body or null args is accepted and just means no digest. Each call
  // gets a new one starting at zero, so it covers the bytes of this append and not those already
  // in the object.
  if (body && args && args->ContentCrc32cFlag) body->SetWriter(std::make_shared<Crc32cDigest>());
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::AppendObject(*this, bucket, key, std::move(body), args, &context, options);
}

util::Result<api::AppendObjectResult> Client::SimpleAppendObject(
    const std::string& bucket, const std::string& key, std::shared_ptr<qiz::Body> body,
    int64_t offset, const api::Options& options) const {
  // The offset is the only argument set here, and the call goes straight to the api function, not
  // through AppendObject, so no digest is attached on this path. The offset is passed on
  // unchecked.
  api::AppendObjectArgs args;
  args.Offset = offset;
  api::KvqContext context = NewKvqContext();
  return api::AppendObject(*this, bucket, key, std::move(body), &args, &context, options);
}

util::Result<api::AppendObjectResult> Client::SimpleAppendObjectFromString(
    const std::string& bucket, const std::string& key, const std::string& data, int64_t offset,
    const api::Options& options) const {
  // This builder takes no MD5 switch, unlike the one used by the puts: the context that would
  // carry the setting is created later, inside SimpleAppendObject.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(data));
  return SimpleAppendObject(bucket, key, std::move(body), offset, options);
}

util::Result<api::AppendObjectResult> Client::SimpleAppendObjectFromFile(
    const std::string& bucket, const std::string& key, const std::string& path, int64_t offset,
    const api::Options& options) const {
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFile(path));
  return SimpleAppendObject(bucket, key, std::move(body), offset, options);
}

// ---------------------------------------------------------------------------------------------
// Deletes (direct wrappers).

util::Status Client::DeleteObject(const std::string& bucket, const std::string& key,
                                  const api::Options& options) const {
  // Both single deletes share one path; this one passes an empty version id.
  return DeleteObjectVersion(bucket, key, "", options);
}

util::Status Client::DeleteObjectVersion(const std::string& bucket, const std::string& key,
                                         const std::string& versionId,
                                         const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteObject(*this, bucket, key, versionId, &context, options);
}

util::Result<api::DeleteMultipleObjectsResult> Client::DeleteMultipleObjects(
    const std::string& bucket, std::shared_ptr<qiz::Body> body, const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteMultipleObjects(*this, bucket, body, &context, options);
}

util::Result<api::DeleteMultipleObjectsResult> Client::DeleteMultipleObjectsFromString(
    const std::string& bucket, const std::string& json, const api::Options& options) const {
  // The text becomes the request body as it stands. It is not parsed here, so malformed JSON is
  // not noticed before the request is made.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return DeleteMultipleObjects(bucket, std::move(body), options);
}

util::Result<api::DeleteMultipleObjectsResult> Client::DeleteMultipleObjectsFromStruct(
    const std::string& bucket, const api::DeleteMultipleObjectsArgs& args,
    const api::Options& options) const {
  // The key list form and this one meet here: args are turned into a body, and a failure to do so
  // ends the call before any request.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return DeleteMultipleObjects(bucket, std::move(body), options);
}

util::Result<api::DeleteMultipleObjectsResult> Client::DeleteMultipleObjectsFromKeyList(
    const std::string& bucket, const std::vector<std::string>& keys,
    const api::Options& options) const {
  // An empty list is refused locally, with no request made. Only this form has the check; the
  // struct, string and body forms pass on whatever they are given.
  if (keys.empty()) return util::Fail("the key list to be deleted is empty");
  api::DeleteMultipleObjectsArgs args;
  // Each key becomes one entry with only its first member set. Order and duplicates are kept, so
  // a, b, a gives three entries, and the list goes out as a single request however long it is.
  for (const auto& key : keys) args.Objects.push_back({key});
  return DeleteMultipleObjectsFromStruct(bucket, args, options);
}

}  // namespace services::kvq
