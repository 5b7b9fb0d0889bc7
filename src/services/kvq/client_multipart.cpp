// Multipart, presigned-URL, object ACL and restore wrappers of the object storage client.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qiz/body.hpp"
#include "services/kvq/api/tables.hpp"
#include "services/kvq/client.hpp"
#include "services/kvq/copy_source.hpp"
#include "services/kvq/wrapper_bodies.hpp"

namespace services::kvq {

using internal::CopySource;

// ---------------------------------------------------------------------------------------------
// Multipart uploads.

util::Result<api::InitiateMultipartUploadResult> Client::InitiateMultipartUpload(
    const std::string& bucket, const std::string& key, const std::string& contentType,
    const api::InitiateMultipartUploadArgs* args, const api::Options& options) const {
  // The first step of a multipart upload: initiate, then send or copy parts under the resulting
  // upload id, then complete or abort. The client keeps no record of the id here, so the caller
  // has to hold on to it and pass it to each later call.
  api::KvqContext context = NewKvqContext();
  return api::InitiateMultipartUpload(*this, bucket, key, contentType, args, &context, options);
}

util::Result<api::InitiateMultipartUploadResult> Client::BasicInitiateMultipartUpload(
    const std::string& bucket, const std::string& key, const api::Options& options) const {
  // An empty content type and null arguments mean that the caller states neither. Both still go
  // through InitiateMultipartUpload, so there is one path to the api function.
  return InitiateMultipartUpload(bucket, key, "", nullptr, options);
}

// Hands the part to the WithContext form with no caller context. The options are not handled here
// but there, so that they are applied once.
util::Result<std::string> Client::UploadPart(const std::string& bucket, const std::string& key,
                                             const std::string& uploadId, int partNumber,
                                             std::shared_ptr<qiz::Body> body,
                                             const api::UploadPartArgs* args,
                                             const api::Options& options) const {
  // The body is moved along the chain instead of copied, so each level gives up its reference and
  // must not touch it afterwards.
  return UploadPartWithContext(std::nullopt, bucket, key, uploadId, partNumber, std::move(body),
                               args, options);
}

util::Result<std::string> Client::UploadPartWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& uploadId, int partNumber, std::shared_ptr<qiz::Body> body,
    const api::UploadPartArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // The options come before the request is made, because they may change the context that the api
  // function is given. If one fails, no part is sent.
  VOKT_TRY(handleClientOptions(context, options));
  // partNumber is passed on without a range check. The body is moved here for the last time, so
  // after this line only the api layer and the caller's own copies refer to it.
  return api::UploadPart(*this, bucket, key, uploadId, partNumber, std::move(body), args, &context,
                         options);
}

// Fits callers with nothing to add to the part: the arguments pointer is null and the rest goes
// through UploadPart.
util::Result<std::string> Client::BasicUploadPart(const std::string& bucket, const std::string& key,
                                                  const std::string& uploadId, int partNumber,
                                                  std::shared_ptr<qiz::Body> body,
                                                  const api::Options& options) const {
  return UploadPart(bucket, key, uploadId, partNumber, std::move(body), nullptr, options);
}

// Takes the same parameters as UploadPart in the same order and forwards them unchanged, so the
// two give the same result.
util::Result<std::string> Client::UploadPartWithArgs(const std::string& bucket,
                                                     const std::string& key,
                                                     const std::string& uploadId, int partNumber,
                                                     std::shared_ptr<qiz::Body> body,
                                                     const api::UploadPartArgs* args,
                                                     const api::Options& options) const {
  return UploadPart(bucket, key, uploadId, partNumber, std::move(body), args, options);
}

// Sends a slice of an open file as one part. For a file of 25 bytes cut into parts of 10, the
// calls would use offset and size 0 and 10, 10 and 10, then 20 and 5. The caller works out these
// numbers; nothing here derives them from the part number.
util::Result<std::string> Client::UploadPartFromSectionFile(
    const std::string& bucket, const std::string& key, const std::string& uploadId, int partNumber,
    std::shared_ptr<util::File> file, int64_t offset, int64_t size, const api::UploadPartArgs* args,
    const api::Options& options) const {
  return UploadPartFromSectionFileWithContext(std::nullopt, bucket, key, uploadId, partNumber,
                                              std::move(file), offset, size, args, options);
}

util::Result<std::string> Client::UploadPartFromSectionFileWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& uploadId, int partNumber, std::shared_ptr<util::File> file, int64_t offset,
    int64_t size, const api::UploadPartArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // This must stay ahead of the body: the options may change context.EnableCalcMd5, which the body
  // constructor reads just below. In the other order the body would be built with the default and
  // a caller's choice would be ignored.
  VOKT_TRY(handleClientOptions(context, options));
  // The file is shared, and this function's reference is moved into the call. If the body cannot
  // be made, the error returns here and no request is sent.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromSectionFileV2(std::move(file), offset, size,
                                                                 context.EnableCalcMd5));
  return api::UploadPart(*this, bucket, key, uploadId, partNumber, std::move(body), args, &context,
                         options);
}

// For data already in memory. std::string serves as a byte container here, so its content may
// include zero bytes and need not be text.
util::Result<std::string> Client::UploadPartFromBytes(
    const std::string& bucket, const std::string& key, const std::string& uploadId, int partNumber,
    const std::string& bytes, const api::UploadPartArgs* args, const api::Options& options) const {
  return UploadPartFromBytesWithContext(std::nullopt, bucket, key, uploadId, partNumber, bytes,
                                        args, options);
}

util::Result<std::string> Client::UploadPartFromBytesWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& uploadId, int partNumber, const std::string& bytes,
    const api::UploadPartArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  VOKT_TRY(handleClientOptions(context, options));
  // No Body object is built here; the api function gets the address of the caller's string. The
  // string must therefore stay alive and unchanged until the call returns, which matters if
  // another thread can reach it.
  return api::UploadPartFromBytes(*this, bucket, key, uploadId, partNumber, &bytes, args, &context,
                                  options);
}

// Makes a part out of an object already in the store, so there is no body parameter. The
// destination pair comes first and the source pair second, all four as strings, so a mix-up
// compiles and would copy the wrong way.
util::Result<api::CopyObjectResult> Client::UploadPartCopy(
    const std::string& bucket, const std::string& key, const std::string& srcBucket,
    const std::string& srcKey, const std::string& uploadId, int partNumber,
    const api::UploadPartCopyArgs* args, const api::Options& options) const {
  return UploadPartCopyWithContext(std::nullopt, bucket, key, srcBucket, srcKey, uploadId,
                                   partNumber, args, options);
}

util::Result<api::CopyObjectResult> Client::UploadPartCopyWithContext(
    std::optional<util::Context> ctx, const std::string& bucket, const std::string& key,
    const std::string& srcBucket, const std::string& srcKey, const std::string& uploadId,
    int partNumber, const api::UploadPartCopyArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  // The source bucket and key are joined into one value by CopySource, because the api function
  // takes the source as a single argument. The options are not applied to the context in this
  // wrapper, unlike in the part uploads above.
  return api::UploadPartCopy(*this, bucket, key, CopySource(srcBucket, srcKey), uploadId,
                             partNumber, args, &context, options);
}

util::Result<api::CopyObjectResult> Client::BasicUploadPartCopy(
    const std::string& bucket, const std::string& key, const std::string& srcBucket,
    const std::string& srcKey, const std::string& uploadId, int partNumber,
    const api::Options& options) const {
  // The null pointer leaves out the optional copy arguments; the source and the part number are
  // still required.
  return UploadPartCopy(bucket, key, srcBucket, srcKey, uploadId, partNumber, nullptr, options);
}

// Ends an upload with a ready body. The arguments come separately from the body and may be meant
// for other parts of the request, so a caller who builds the body by hand has to keep the two in
// agreement.
util::Result<api::CompleteMultipartUploadResult> Client::CompleteMultipartUpload(
    const std::string& bucket, const std::string& key, const std::string& uploadId,
    std::shared_ptr<qiz::Body> body, const api::CompleteMultipartUploadArgs* args,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::CompleteMultipartUpload(*this, bucket, key, uploadId, std::move(body), args, &context,
                                      options);
}

util::Result<api::CompleteMultipartUploadResult> Client::CompleteMultipartUploadFromStruct(
    const std::string& bucket, const std::string& key, const std::string& uploadId,
    const api::CompleteMultipartUploadArgs& args, const api::Options& options) const {
  // The arguments are turned into the body first; if that fails, the upload has been neither
  // completed nor aborted, and the caller can still do either with the same id.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  // args is used twice, once as the source of the body and once by address as the arguments, so
  // both describe the same completion. The pointer is valid because the caller's object outlives
  // this call.
  return CompleteMultipartUpload(bucket, key, uploadId, std::move(body), &args, options);
}

// The other way to end an upload. Nothing in these wrappers calls it when a part fails, so a
// caller who gives up has to call it with the upload id.
util::Status Client::AbortMultipartUpload(const std::string& bucket, const std::string& key,
                                          const std::string& uploadId,
                                          const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::AbortMultipartUpload(*this, bucket, key, uploadId, &context, options);
}

// Lists the parts of one upload, so it needs the key and the upload id as well as the bucket.
// ListMultipartUploads works a level higher and needs the bucket alone.
util::Result<api::ListPartsResult> Client::ListParts(const std::string& bucket,
                                                     const std::string& key,
                                                     const std::string& uploadId,
                                                     const api::ListPartsArgs* args,
                                                     const api::Options& options) const {
  return ListPartsWithContext(std::nullopt, bucket, key, uploadId, args, options);
}

util::Result<api::ListPartsResult> Client::ListPartsWithContext(std::optional<util::Context> ctx,
                                                                const std::string& bucket,
                                                                const std::string& key,
                                                                const std::string& uploadId,
                                                                const api::ListPartsArgs* args,
                                                                const api::Options& options) const {
  // A caller's context, if given, is moved into the new one; std::nullopt from ListParts gives the
  // default. The options go straight to the api function without changing this context first.
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::ListParts(*this, bucket, key, uploadId, args, &context, options);
}

util::Result<api::ListPartsResult> Client::BasicListParts(const std::string& bucket,
                                                          const std::string& key,
                                                          const std::string& uploadId,
                                                          const api::Options& options) const {
  // With null arguments the listing carries no caller-set limits or position, so a caller who
  // wants to page through the parts should use ListParts.
  return ListParts(bucket, key, uploadId, nullptr, options);
}

// Useful for finding uploads whose id has been lost, since it asks by bucket and not by upload id.
util::Result<api::ListMultipartUploadsResult> Client::ListMultipartUploads(
    const std::string& bucket, const api::ListMultipartUploadsArgs* args,
    const api::Options& options) const {
  return ListMultipartUploadsWithContext(std::nullopt, bucket, args, options);
}

util::Result<api::ListMultipartUploadsResult> Client::ListMultipartUploadsWithContext(
    std::optional<util::Context> ctx, const std::string& bucket,
    const api::ListMultipartUploadsArgs* args, const api::Options& options) const {
  api::KvqContext context = NewKvqContext(std::move(ctx));
  return api::ListMultipartUploads(*this, bucket, args, &context, options);
}

util::Result<api::ListMultipartUploadsResult> Client::BasicListMultipartUploads(
    const std::string& bucket, const api::Options& options) const {
  // As with the other Basic forms, null takes the place of the arguments and the fuller method
  // does the work.
  return ListMultipartUploads(bucket, nullptr, options);
}

// ---------------------------------------------------------------------------------------------
// Presigned URLs.

std::string Client::GeneratePresignedUrl(const std::string& bucket, const std::string& key,
                                         int expireInSeconds, const std::string& method,
                                         const std::map<std::string, std::string>* headers,
                                         const std::map<std::string, std::string>* params) const {
  // No context is built and no options are taken, because the URL is made from the client's
  // configuration and signer. Both pointers are dereferenced, so the client must have them set.
  // The result is a plain string, which leaves no way to report an error alongside it.
  return api::GeneratePresignedUrlInternal(*QizClient->Config, *QizClient->Signer, bucket, key,
                                           expireInSeconds, method, headers, params, false,
                                           Settings.get());
}

std::string Client::GeneratePresignedUrlPathStyle(
    const std::string& bucket, const std::string& key, int expireInSeconds,
    const std::string& method, const std::map<std::string, std::string>* headers,
    const std::map<std::string, std::string>* params) const {
  // The call differs from GeneratePresignedUrl in one argument: the flag before the settings is
  // true here and false there. A change to the rest of the argument list has to be made in both
  // places.
  return api::GeneratePresignedUrlInternal(*QizClient->Config, *QizClient->Signer, bucket, key,
                                           expireInSeconds, method, headers, params, true,
                                           Settings.get());
}

std::string Client::BasicGeneratePresignedUrl(const std::string& bucket, const std::string& key,
                                              int expireInSeconds) const {
  // An empty method and null maps leave these choices to the generator. The lifetime is in
  // seconds, so a link for one hour needs 3600.
  return GeneratePresignedUrl(bucket, key, expireInSeconds, "", nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Object ACLs and restore.

util::Status Client::PutObjectAcl(const std::string& bucket, const std::string& key,
                                  std::shared_ptr<qiz::Body> body,
                                  const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // The four values after the key are the canned ACL, the read grantees, the full-control grantees
  // and the body. Each wrapper in this group fills one and leaves the others empty; here it is the
  // body.
  return api::PutObjectAcl(*this, bucket, key, "", {}, {}, body, &context, options);
}

util::Status Client::PutObjectAclFromCanned(const std::string& bucket, const std::string& key,
                                            const std::string& cannedAcl,
                                            const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // The canned name fills the first of the four places, and the null pointer says that there is no
  // body.
  return api::PutObjectAcl(*this, bucket, key, cannedAcl, {}, {}, nullptr, &context, options);
}

util::Status Client::PutObjectAclGrantRead(const std::string& bucket, const std::string& key,
                                           const std::vector<std::string>& grantees) const {
  api::KvqContext context = NewKvqContext();
  // The list sits in the first of the two grantee places. Moving it one place to the right would
  // compile just as well and grant full control instead of read access.
  return api::PutObjectAcl(*this, bucket, key, "", grantees, {}, nullptr, &context, {});
}

util::Status Client::PutObjectAclGrantReadWithOptions(const std::string& bucket,
                                                      const std::string& key,
                                                      const std::vector<std::string>& grantees,
                                                      const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  // The form with options applies them to the context before sending, through the api helper on
  // the underlying client. The form without options skips this, as it has none to apply.
  VOKT_TRY(api::HandleKvqClientOptions(*QizClient, context, options));
  return api::PutObjectAcl(*this, bucket, key, "", grantees, {}, nullptr, &context, options);
}

util::Status Client::PutObjectAclGrantFullControl(const std::string& bucket, const std::string& key,
                                                  const std::vector<std::string>& grantees) const {
  api::KvqContext context = NewKvqContext();
  // The empty braces before grantees are the read list and must stay, since they keep the grantees
  // in the full-control place.
  return api::PutObjectAcl(*this, bucket, key, "", {}, grantees, nullptr, &context, {});
}

// Differs from the read version in the position of the grantees alone. An empty list is not
// rejected here and would be passed on as a request that names nobody.
util::Status Client::PutObjectAclGrantFullControlWithOptions(
    const std::string& bucket, const std::string& key, const std::vector<std::string>& grantees,
    const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  VOKT_TRY(api::HandleKvqClientOptions(*QizClient, context, options));
  return api::PutObjectAcl(*this, bucket, key, "", {}, grantees, nullptr, &context, options);
}

util::Status Client::PutObjectAclFromFile(const std::string& bucket, const std::string& key,
                                          const std::string& path,
                                          const api::Options& options) const {
  // An unreadable file returns its error at this point, and the object's present ACL is left as it
  // was.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromFile(path));
  return PutObjectAcl(bucket, key, std::move(body), options);
}

util::Status Client::PutObjectAclFromString(const std::string& bucket, const std::string& key,
                                            const std::string& json,
                                            const api::Options& options) const {
  // The JSON is not parsed here, so mistakes in it are not found before the request is made.
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromString(json));
  return PutObjectAcl(bucket, key, std::move(body), options);
}

util::Status Client::PutObjectAclFromStruct(const std::string& bucket, const std::string& key,
                                            const api::PutObjectAclArgs& args,
                                            const api::Options& options) const {
  // All three body-building forms end in PutObjectAcl, so a change to how the request is sent
  // belongs there and not in each of them.
  VOKT_ASSIGN_OR_RETURN(auto body, bodies::FromStruct(args));
  return PutObjectAcl(bucket, key, std::move(body), options);
}

util::Result<api::GetObjectAclResult> Client::GetObjectAcl(const std::string& bucket,
                                                           const std::string& key,
                                                           const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::GetObjectAcl(*this, bucket, key, &context, options);
}

// Takes the ACL off the object by bucket and key; the object itself is not what this call
// addresses.
util::Status Client::DeleteObjectAcl(const std::string& bucket, const std::string& key,
                                     const api::Options& options) const {
  api::KvqContext context = NewKvqContext();
  return api::DeleteObjectAcl(*this, bucket, key, &context, options);
}

// Checks its input locally before a context is built, so a bad tier or day count costs no request.
// When both are wrong the caller sees the tier error, because that check runs first.
util::Status Client::RestoreObject(const std::string& bucket, const std::string& key, int days,
                                   const std::string& tier, const api::Options& options) const {
  if (!api::validRestoreTier(tier)) return util::Fail("invalid restore tier");
  // Zero is refused along with negative values, so 1 is the smallest number accepted. No upper
  // limit is checked here.
  if (days <= 0) return util::Fail("invalid restore days");
  api::KvqContext context = NewKvqContext();
  // The api function takes the tier before the days, the opposite of this method's own order.
  return api::RestoreObject(*this, bucket, key, tier, days, &context, options);
}

}  // namespace services::kvq
