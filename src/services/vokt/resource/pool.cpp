#include "services/vokt/resource/pool.hpp"

#include <string>

#include "services/vokt/resource/pool_path.hpp"
#include "util/path_segment.hpp"

namespace services::vokt::resource {

namespace v1 = services::vokt::api::v1;

util::Result<v1::GetResourcePoolResponse> GetResourcePool(const Client& cli,
                                                          const std::string& resourcePoolID) {
  if (resourcePoolID.empty()) return util::Fail("resourcePoolID is empty");
  VOKT_TRY(util::CheckPathSegment("resourcePoolID", resourcePoolID));
  return client::DoRequest<v1::GetResourcePoolResponse>(
      client::NewRestRequest(cli.DefaultClient, "GET", PoolPath(resourcePoolID)));
}

util::Result<v1::ListResourcePoolResponse> ListResourcePool(const Client& cli,
                                                            v1::ListResourcePoolRequest* args) {
  if (args == nullptr) return util::Fail("args is nil");
  // Written back, so that the caller sees the page that was asked for.
  if (args->PageNo <= 0) args->PageNo = 1;
  if (args->PageSize <= 0) args->PageSize = 10;

  auto builder = client::NewRestRequest(cli.DefaultClient, "GET", kResourcePoolsPath);
  builder.WithQueryParamFilter("keywordType", args->KeywordType)
      .WithQueryParamFilter("keyword", args->Keyword)
      .WithQueryParamFilter("orderBy", args->OrderBy)
      .WithQueryParamFilter("order", args->Order)
      .WithQueryParam("pageNo", std::to_string(args->PageNo))
      .WithQueryParam("pageSize", std::to_string(args->PageSize));
  return client::DoRequest<v1::ListResourcePoolResponse>(builder);
}

}  // namespace services::vokt::resource
