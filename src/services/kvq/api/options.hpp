// Per-call options of the storage operations, the getters that read reply headers, and the
// header rules the operations share.
//
// An option writes one entry into an option map under its name; the handlers apply the kinds
// they know and skip the rest, so one list can go to several handlers. Of two options with the
// same name the later one in the list wins, which is why an operation appends the options it
// builds from its own arguments after the caller's.
//
//   auto etag = client.PutObjectFromBytes(bucket, key, data, nullptr,
//                                        {api::StorageClass("COLD"), api::SetEnableCalcMd5(true)});
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "http/client.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/request.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

// The kind of an option.
using optionType = std::string;
inline constexpr const char* kHttpHeader = "HttpHeader";
inline constexpr const char* kHttpParameter = "HttpParameter";
inline constexpr const char* kPostField = "PostField";
inline constexpr const char* kKvqContextOption = "KvqContext";
inline constexpr const char* kQizClientOption = "QizClient";
inline constexpr const char* kResponseCommonOption = "ResponseCommon";

// Names of the KvqContext and QizClient kinds.
inline constexpr const char* kApiVersionName = "API_VERSION";
inline constexpr const char* kEnableCalcMd5Name = "ENABLE_CALC_MD5";
inline constexpr const char* kHttpClientName = "HTTP_CLIENT";

// Value types by kind: std::string for HttpHeader, HttpParameter, PostField and API_VERSION;
// bool for ENABLE_CALC_MD5; std::shared_ptr<qiz::http::Client> for HTTP_CLIENT;
// ResponseCommon* for ResponseCommon.
struct optionValue {
  std::any Value;
  optionType Type;
};
using OptionMap = std::map<std::string, optionValue>;
// An empty function is an absent option; every list may hold them and they are skipped.
using Option = std::function<util::Status(OptionMap&)>;
using Options = std::vector<Option>;

// Where a reply header goes. Only these types are filled; a map only under "x-qiz-meta-".
using GetterDestination =
    std::variant<std::string*, bool*, int*, int64_t*, std::vector<std::string>*,
                 std::map<std::string, std::string>*>;
using GetterMap = std::map<std::string, GetterDestination>;
using GetOption = std::function<util::Status(GetterMap&)>;

// The four request or reply headers of server-side encryption.
struct SSEHeaders {
  std::string SSECKey;               // "x-qiz-server-side-encryption-customer-key"
  std::string SSECKeyMD5;            // "x-qiz-server-side-encryption-customer-key-md5"
  std::string SSEKmsKeyId;           // "x-qiz-server-side-encryption-kvq-kms-key-id"
  std::string ServerSideEncryption;  // "x-qiz-server-side-encryption"
};

// An object's metadata as its reply headers give it (getObjectMetaOptions fills it).
struct ObjectMeta {
  std::string CacheControl;
  std::string ContentDisposition;
  std::string ContentEncoding;
  int64_t ContentLength = 0;
  std::string ContentRange;
  std::string ContentType;
  std::string ContentMD5;
  std::string ContentSha256;
  std::string ContentCrc32;
  std::string Expires;
  std::string LastModified;
  std::string ETag;  // without its surrounding double quotes
  std::map<std::string, std::string> UserMeta;
  std::string StorageClass;
  std::string NextAppendOffset;
  std::string ObjectType;
  std::string QizRestore;
  std::string QizObjectType;  // not filled from the reply
  std::string VersionId;
  std::string ContentCrc32c;
  std::string ExpirationDate;
  SSEHeaders Encryption;
  std::string RetentionDate;
  int64_t objectTagCount = 0;
  std::string ContentCrc64ECMA;
  std::string ContentLanguage;
};

// ---- Option constructors --------------------------------------------------------------------
// Each gives an absent option for an empty text or a value outside its rule.

Option IfMatch(std::string etag);            // "If-Match"
Option IfNoneMatch(std::string etag);        // "If-None-Match"
Option ContentMD5(std::string md5);          // "Content-Md5"
Option CannedAcl(std::string acl);           // "x-qiz-acl": private, public-read, public-read-write
Option Process(std::string process);         // "x-qiz-process"
Option StorageClass(std::string cls);        // "x-qiz-storage-class": a storage class name
Option TrafficLimit(int64_t limit);          // "x-qiz-traffic-limit": 819200 to 838860800
Option IfModifiedSince(std::string date);    // "If-Modified-Since": "Mon, 02 Jan 2006 15:04:05 GMT"
Option IfUnModifiedSince(std::string date);  // "If-Unmodified-Since": as above
Option TaggingStr(std::string tagging);      // "x-qiz-tagging": the escaped form of a valid text
Option ObjectExpires(int64_t days);          // "x-qiz-object-expires": above 0

// A request header; absent for an empty value.
Option setHeader(std::string name, std::string value);
// A form field of a form upload; absent for an empty value.
Option SetPostField(std::string name, std::string value);
Option setPostField(std::string name, std::string value);
// A query parameter (an empty value sends the bare key).
Option SetHttpParameter(std::string name, std::string value);
// The per-call context's API version ("v2": the rewinding send).
Option SetApiVersion(std::string version);
// The per-call context's MD5 switch for bodies built from bytes, strings, files and streams.
Option SetEnableCalcMd5(bool enable);
// Replaces the HTTP client of the request core's client, for this and every later call.
Option SetHTTPClient(std::shared_ptr<qiz::http::Client> client);
// Where the reply's request id, debug id and status go; owned by the caller.
Option SetResponseCommon(ResponseCommon* target);

// A getter of the reply header `name` into the destination; absent destination: nothing.
GetOption getHeader(std::string name, std::string* dest);
GetOption getHeader(std::string name, bool* dest);
GetOption getHeader(std::string name, int* dest);
GetOption getHeader(std::string name, int64_t* dest);
GetOption getHeader(std::string name, std::vector<std::string>* dest);
GetOption getHeader(std::string name, std::map<std::string, std::string>* dest);

// ---- Appliers -------------------------------------------------------------------------------

// HttpHeader, HttpParameter and ResponseCommon onto the request. Two or more ACL headers among
// the options fail with the QizClientError "KVQ only support one acl setting method at the same
// time".
util::Status handleOptions(KvqRequest& request, const Options& options);
// Writes every PostField option through writeField (name, value).
util::Status handlePostOptions(
    const std::function<util::Status(const std::string&, const std::string&)>& writeField,
    const Options& options);
// KvqContext (API_VERSION, ENABLE_CALC_MD5) and ResponseCommon onto the context.
util::Status handleKvqContextOptions(KvqContext& context, const Options& options);
// QizClient (HTTP_CLIENT) onto the request core's own client; any other client fails with
// "unknown qizClient type".
util::Status handleQizClientOptions(qiz::Client& client, const Options& options);
// Both, failing with the QizClientErrors "KvqContext Options: %s" and "QizClient Options: %s".
util::Status HandleKvqClientOptions(qiz::Client& client, KvqContext& context,
                                    const Options& options);
// Fills the getters' destinations from the reply headers.
util::Status handleGetOptions(const KvqResponse& response, const std::vector<GetOption>& getters);

// ---- Header rules ---------------------------------------------------------------------------

// Sets each entry that is on the list of permitted optional headers (exact names) and whose
// value is neither empty nor "false".
void setOptionalNullHeaders(KvqRequest& request,
                            const std::vector<std::pair<std::string, std::string>>& headers);
// "x-qiz-meta-" + lower-cased key for each entry with a key, unless the request already has
// that header; an entry whose key and value exceed 32768 bytes fails with the QizClientError
// "MetadataTooLarge". Null: nothing.
util::Status setUserMetadata(KvqRequest& request,
                             const std::map<std::string, std::string>* metadata);
// The escaped form of "k=v&k2=v2" (query-component escaping), or nothing when the text is over
// 4000 bytes, a pair is not one "=" or an escaped key or value is over 128 or 256 bytes.
std::optional<std::string> validObjectTagging(std::string_view text);
// Upper-cases a lower-case letter at the start and after each "-"; the rest stays as it is.
std::string toHttpHeaderKey(std::string_view name);
// The 28 getters that fill an ObjectMeta.
std::vector<GetOption> getObjectMetaOptions(ObjectMeta& meta);
// Feeds the request body to a CRC-64/XZ digest (a tracker the operation runs after attaching
// the body) and checks the digest against the reply header "x-qiz-content-crc64ecma".
void AddCrc64Check(KvqRequest& request, KvqResponse& response);
// Runs the request's trackers in order; a failure gives the plain error
// "handle request tracker failed: %s".
util::Status runTrackers(KvqRequest& request);

}  // namespace services::kvq::api
