/*
 * Builds the requests that read, query or probe an object, sends them and turns the replies into
 * result records. An operation starts from ObjectRequest, adds its own query entries and headers,
 * lets the options act on the request if it takes them, and then sends it. The two GETs share
 * Download, which leaves the data stream open in the result, as SelectObject does, while the HEAD
 * and the preflight close the reply and keep only its headers. Metadata headers that cannot be
 * read cost a warning in the downloads and the HEAD, but the preflight fails on them.
 */
#include "services/kvq/api/object_read.hpp"

#include <fmt/format.h>

#include "codec/json.hpp"
#include "qiz/body.hpp"
#include "services/kvq/api/bucket_ops_internal.hpp"
#include "services/kvq/api/tables.hpp"
#include "util/log/log.hpp"

namespace services::kvq::api {

using ops::ApplyOptions;
using ops::ObjectRequest;

namespace {

// Translates a record's names into query keys through the override table. The match is exact, so a
// different letter case counts as an unknown key.
void DownloadParams(KvqRequest& req, const std::map<std::string, std::string>* params) {
  if (params == nullptr) return;
  const auto& overrides = responseOverrideKeys();
  for (const auto& [key, value] : *params) {
    // Set once a key has been sent under its table name, so that the prefix test below cannot send
    // it a second time under its own name.
    bool done = false;
    for (const auto& [name, queryKey] : overrides) {
      if (key == name) {
        req.SetParam(queryKey, value);
        done = true;
        break;
      }
    }
    if (!done && key.starts_with("x-qiz-")) req.SetParam(key, value);
  }
}

// Writes the positions as they are given: {100} becomes "bytes=100-", and {0, 99} becomes
// "bytes=0-99", which is the first 100 bytes because both ends count.
void DownloadRange(KvqRequest& req, const std::vector<int64_t>& ranges) {
  if (ranges.empty()) return;
  if (ranges.size() == 1) {
    req.SetHeader("Range", fmt::format("bytes={}-", ranges[0]));
  } else {
    req.SetHeader("Range", fmt::format("bytes={}-{}", ranges[0], ranges[1]));
  }
}

// The common end of both GETs: sends the finished request and fills the result from the reply.
// Only a failed send makes it fail.
util::Status Download(const qiz::Client& cli, KvqRequest& req, const KvqContext& ctx,
                      GetObjectResult& result) {
  KvqResponse resp;
  VOKT_TRY(SendRequest(cli, req, resp, ctx));
  retrieveResponseFields(&result, &resp);
  // The data has already been granted at this point, so an unreadable metadata header is logged
  // and the caller still gets the stream.
  if (auto st = handleGetOptions(resp, getObjectMetaOptions(result)); !st) {
    util::log::Warnf("get object meta headers failed: {}", st.error().message());
  }
  // The stream is handed over unread. Closing resp here, as GetObjectMeta does, would leave the
  // caller nothing to read.
  result.Body = resp.Body();
  return {};
}

}  // namespace

util::Result<GetObjectResult> GetObject(const qiz::Client& cli, const std::string& bucket,
                                        const std::string& object, const KvqContext* context,
                                        const std::map<std::string, std::string>* responseHeaders,
                                        const std::vector<int64_t>& ranges) {
  if (object.empty()) return util::Fail("get object don't accept \"\" as a parameter");
  KvqRequest req = ObjectRequest("GET", bucket, object);
  // Declared in this scope because ctx may refer to it when the caller gives no context. It has to
  // live until the send is over.
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  DownloadParams(req, responseHeaders);
  DownloadRange(req, ranges);
  GetObjectResult result;
  VOKT_TRY(Download(cli, req, ctx, result));
  return result;
}

util::Result<GetObjectResult> GetObjectWithArgs(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object,
                                                const KvqContext* context,
                                                const GetObjectArgs* args, const Options& options) {
  if (object.empty()) return util::Fail("get object don't accept \"\" as a parameter");
  KvqRequest req = ObjectRequest("GET", bucket, object);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  // A copy, since the caller's list is const. The record's conditions are added behind the
  // caller's own options.
  Options all = options;
  if (args != nullptr) {
    DownloadParams(req, &args->Params);
    DownloadRange(req, args->Ranges);
    all.push_back(api::IfMatch(args->IfMatch));
    all.push_back(api::IfNoneMatch(args->IfNoneMatch));
    all.push_back(api::IfModifiedSince(args->IfModifiedSince));
    all.push_back(api::IfUnModifiedSince(args->IfUnModifiedSince));
  }
  // Runs after the query entries and the range are set, so the options act on a request that
  // already holds them.
  VOKT_TRY(ApplyOptions(req, all));
  GetObjectResult result;
  VOKT_TRY(Download(cli, req, ctx, result));
  return result;
}

util::Result<GetObjectMetaResult> GetObjectMeta(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object,
                                                const KvqContext* context, const Options& options) {
  KvqRequest req = ObjectRequest("HEAD", bucket, object);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse resp;
  VOKT_TRY(ops::Send(cli, req, resp, ctx));
  // A HEAD reply carries no content, so it is closed at once. The headers are still read from resp
  // below.
  closeBody(resp);
  GetObjectMetaResult result;
  retrieveResponseFields(&result, &resp);
  if (auto st = handleGetOptions(resp, getObjectMetaOptions(result)); !st) {
    util::log::Warnf("get object meta headers failed: {}", st.error().message());
  }
  return result;
}

util::Result<SelectObjectResult> SelectObject(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              const SelectObjectArgs* args,
                                              const KvqContext* context, const Options& options) {
  if (args == nullptr)
    return std::unexpected(clientError("select object args should not be empty"));
  KvqRequest req = ObjectRequest("POST", bucket, object);
  req.SetParam("select", "");
  // The type travels in the query only: the field table below marks SelectType as NoJson, so
  // encoding the record leaves it out of the body.
  req.SetParam("type", args->SelectType);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  VOKT_ASSIGN_OR_RETURN(auto json, codec::json::Encode(*args));
  VOKT_ASSIGN_OR_RETURN(auto body, qiz::NewBodyFromBytes(std::move(json)));
  req.SetBody(body);
  VOKT_TRY(ApplyOptions(req, options));
  KvqResponse resp;
  VOKT_TRY(ops::Send(cli, req, resp, ctx));
  SelectObjectResult result;
  retrieveResponseFields(&result, &resp);
  // The reply is not closed on this path, since its body is the query's output.
  result.Body = resp.Body();
  return result;
}

util::Result<OptionsObjectResult> OptionsObject(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object,
                                                const OptionsObjectArgs* args,
                                                const KvqContext* context, const Options& options) {
  if (args == nullptr)
    return std::unexpected(clientError("options object args should not be empty"));
  KvqRequest req = ObjectRequest("OPTIONS", bucket, object);
  KvqContext fallback;
  const KvqContext& ctx = contextOr(context, fallback);
  Options all = options;
  all.push_back(setHeader("Origin", args->Origin));
  all.push_back(setHeader("Access-Control-Request-Method", args->RequestMethod));
  std::string headers;
  for (const auto& h : args->RequestHeaders) {
    // Tests the text built so far, not the position: {"x-a", "x-b"} gives "x-a,x-b", and an empty
    // first name adds no leading comma.
    if (!headers.empty()) headers += ',';
    headers += h;
  }
  all.push_back(setHeader("Access-Control-Request-Headers", headers));
  // Calls handleOptions directly, so that a failure comes back as a client error with this prefix.
  if (auto st = handleOptions(req, all); !st) {
    return std::unexpected(
        clientError(fmt::format("Handle options error: {}", st.error().message())));
  }
  KvqResponse resp;
  VOKT_TRY(SendRequest(cli, req, resp, ctx));
  closeBody(resp);
  OptionsObjectResult result;
  retrieveResponseFields(&result, &resp);
  // These headers are the whole answer of a preflight, so one that cannot be read fails the call
  // instead of being logged.
  if (auto st = handleGetOptions(
          resp, {getHeader("Access-Control-Allow-Credentials", &result.AllowCredentials),
                 getHeader("Access-Control-Allow-Headers", &result.AllowHeaders),
                 getHeader("Access-Control-Allow-Methods", &result.AllowMethods),
                 getHeader("Access-Control-Allow-Origin", &result.AllowOrigin),
                 getHeader("Access-Control-Expose-Headers", &result.ExposeHeaders),
                 getHeader("Access-Control-Max-Age", &result.MaxAge)});
      !st) {
    return std::unexpected(
        clientError(fmt::format("Handle get options error: {}", st.error().message())));
  }
  return result;
}

// ---- Field tables of the records of object_read.hpp ---------------------------------------------

// clang-format off
VOKT_RECORD_DEF(SelectObjectInput,
    VOKT_FIELD(CompressionType, "compressionType"),
    VOKT_FIELD(CsvParams, "csv"),
    VOKT_FIELD(JsonParams, "json"));

VOKT_RECORD_DEF(SelectObjectOutput,
    VOKT_FIELD(OutputHeader, "outputHeader"),
    VOKT_FIELD(CsvParams, "csv"),
    VOKT_FIELD(JsonParams, "json"));
// clang-format on

VOKT_RECORD_DEF(SelectObjectProgress, VOKT_FIELD(Enabled, "enabled"));

// clang-format off
VOKT_RECORD_DEF(SelectObjectRequest,
    VOKT_FIELD(Expression, "expression"),
    VOKT_FIELD(ExpressionType, "expressionType"),
    VOKT_FIELD(InputSerialization, "inputSerialization"),
    VOKT_FIELD(OutputSerialization, "outputSerialization"),
    VOKT_FIELD(RequestProgress, "requestProgress"));

// NoJson on SelectType belongs with SelectObject, which sends that member as the query entry
// "type". Giving it a JSON name would send it twice.
VOKT_RECORD_DEF(SelectObjectArgs,
    VOKT_FIELD(SelectType, codec::NoJson),
    VOKT_FIELD(SelectRequest, "selectRequest"));
// clang-format on

}  // namespace services::kvq::api
