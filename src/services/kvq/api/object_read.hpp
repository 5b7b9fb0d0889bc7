// Operations that read objects: downloads (whole or a byte range) handed over as a stream, the
// metadata of an object, a query over its content, and a cross-origin preflight.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "http/response.hpp"
#include "qiz/client.hpp"
#include "services/kvq/api/options.hpp"
#include "services/kvq/api/request.hpp"
#include "util/error.hpp"

namespace services::kvq::api {

struct GetObjectArgs {
  // Response-override keys ("ContentType", ...) and "x-qiz-" query entries; others are dropped.
  std::map<std::string, std::string> Params;
  // No position: no range; one: from it to the end; two or more: the first two, inclusive.
  std::vector<int64_t> Ranges;
  std::string IfMatch;
  std::string IfNoneMatch;
  std::string IfModifiedSince;    // sent only as an HTTP date in GMT
  std::string IfUnModifiedSince;  // as above
};

// The object's metadata and its data stream, which the caller reads and closes.
struct GetObjectResult : ObjectMeta, ResponseCommon {
  std::shared_ptr<qiz::http::ResponseBody> Body;
};

struct GetObjectMetaResult : ObjectMeta, ResponseCommon {};

struct SelectObjectInput {
  std::string CompressionType;
  std::optional<std::map<std::string, std::string>> CsvParams;
  std::optional<std::map<std::string, std::string>> JsonParams;
};
VOKT_RECORD_DECL(SelectObjectInput);

struct SelectObjectOutput {
  bool OutputHeader = false;
  std::optional<std::map<std::string, std::string>> CsvParams;
  std::optional<std::map<std::string, std::string>> JsonParams;
};
VOKT_RECORD_DECL(SelectObjectOutput);

struct SelectObjectProgress {
  bool Enabled = false;
};
VOKT_RECORD_DECL(SelectObjectProgress);

struct SelectObjectRequest {
  std::string Expression;
  std::string ExpressionType;
  std::optional<SelectObjectInput> InputSerialization;
  std::optional<SelectObjectOutput> OutputSerialization;
  std::optional<SelectObjectProgress> RequestProgress;
};
VOKT_RECORD_DECL(SelectObjectRequest);

struct SelectObjectArgs {
  std::string SelectType;  // the query key "type"
  std::optional<SelectObjectRequest> SelectRequest;
};
VOKT_RECORD_DECL(SelectObjectArgs);

// The raw result stream, unread and open; the caller reads and closes it.
struct SelectObjectResult : ResponseCommon {
  std::shared_ptr<qiz::http::ResponseBody> Body;
};

struct OptionsObjectArgs {
  std::string Origin;
  std::string RequestMethod;
  std::vector<std::string> RequestHeaders;
};

struct OptionsObjectResult : ResponseCommon {
  bool AllowCredentials = false;
  std::vector<std::string> AllowHeaders;
  std::vector<std::string> AllowMethods;
  std::string AllowOrigin;
  std::vector<std::string> ExposeHeaders;
  int MaxAge = 0;
};

// GET of the object; no options, no conditions. An empty key fails with the plain error
// `get object don't accept "" as a parameter`.
util::Result<GetObjectResult> GetObject(const qiz::Client& cli, const std::string& bucket,
                                        const std::string& object, const KvqContext* ctx,
                                        const std::map<std::string, std::string>* responseHeaders,
                                        const std::vector<int64_t>& ranges);
// GET with the record's query entries, range and conditions, and the caller's options.
util::Result<GetObjectResult> GetObjectWithArgs(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object, const KvqContext* ctx,
                                                const GetObjectArgs* args, const Options& options);
// HEAD of the object.
util::Result<GetObjectMetaResult> GetObjectMeta(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object, const KvqContext* ctx,
                                                const Options& options);
// POST ?select&type=: the record (required) as the JSON body.
util::Result<SelectObjectResult> SelectObject(const qiz::Client& cli, const std::string& bucket,
                                              const std::string& object,
                                              const SelectObjectArgs* args, const KvqContext* ctx,
                                              const Options& options);
// OPTIONS with the preflight headers of the record (required).
util::Result<OptionsObjectResult> OptionsObject(const qiz::Client& cli, const std::string& bucket,
                                                const std::string& object,
                                                const OptionsObjectArgs* args,
                                                const KvqContext* ctx, const Options& options);

}  // namespace services::kvq::api
