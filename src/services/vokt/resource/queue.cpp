#include "services/vokt/resource/queue.hpp"

#include <string>

#include "services/vokt/resource/pool_path.hpp"
#include "util/path_segment.hpp"

namespace services::vokt::resource {

namespace v1 = services::vokt::api::v1;

util::Result<v1::GetQueuesResponse> GetQueue(const Client& cli, const std::string& resourcePoolID,
                                             const std::string& queueName) {
  if (resourcePoolID.empty()) return util::Fail("resourcePoolID is empty");
  if (queueName.empty()) return util::Fail("queueName is empty");
  VOKT_TRY(util::CheckPathSegment("resourcePoolID", resourcePoolID));
  VOKT_TRY(util::CheckPathSegment("queueName", queueName));
  return client::DoRequest<v1::GetQueuesResponse>(client::NewRestRequest(
      cli.DefaultClient, "GET", PoolPath(resourcePoolID) + "/queue/" + queueName));
}

util::Result<v1::ListQueuesResponse> ListQueue(const Client& cli, const std::string& resourcePoolID,
                                               v1::ListQueueRequest* args) {
  if (resourcePoolID.empty()) return util::Fail("resourcePoolID is empty");
  if (args == nullptr) return util::Fail("args is nil");
  // Refused before the defaults, so a refused call leaves the caller's record as it was.
  VOKT_TRY(util::CheckPathSegment("resourcePoolID", resourcePoolID));
  // Written back, so that the caller sees the page that was asked for.
  if (args->PageNo <= 0) args->PageNo = 1;
  if (args->PageSize <= 0) args->PageSize = 10;

  auto builder =
      client::NewRestRequest(cli.DefaultClient, "GET", PoolPath(resourcePoolID) + "/queue");
  builder.WithQueryParamFilter("keywordType", args->KeywordType)
      .WithQueryParamFilter("keyword", args->Keyword)
      .WithQueryParamFilter("orderBy", args->OrderBy)
      .WithQueryParamFilter("order", args->Order)
      .WithQueryParam("pageNo", std::to_string(args->PageNo))
      .WithQueryParam("pageSize", std::to_string(args->PageSize));
  return client::DoRequest<v1::ListQueuesResponse>(builder);
}

}  // namespace services::vokt::resource
