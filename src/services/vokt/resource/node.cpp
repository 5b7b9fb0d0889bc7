/*
 * Fetches one page of a pool's nodes. Bad arguments are refused before a request is built; then
 * the id goes into the path and the paging into the query.
 */
#include "services/vokt/resource/node.hpp"

#include <string>

#include "services/vokt/resource/pool_path.hpp"
#include "util/path_segment.hpp"

namespace services::vokt::resource {

namespace v1 = services::vokt::api::v1;

util::Result<v1::ListNodeByResourcePoolResponse> ListNodeByResourcePoolID(
    const Client& cli, const std::string& resourcePoolID,
    const v1::ListResourcePoolNodeRequest* args) {
  if (resourcePoolID.empty()) return util::Fail("resourcePoolID is empty");
  // No defaults here: the caller pages explicitly from 1.
  if (args == nullptr || args->PageNo <= 0 || args->PageSize <= 0) {
    return util::Fail("invlaid pageNo or pageSize");
  }
  // PoolPath joins the id into the URL as it stands, so this check has to come before the builder
  // is made.
  VOKT_TRY(util::CheckPathSegment("resourcePoolID", resourcePoolID));

  auto builder =
      client::NewRestRequest(cli.DefaultClient, "GET", PoolPath(resourcePoolID) + "/nodes");
  // Both numbers are at least 1 here.
  builder.WithQueryParamFilter("orderBy", args->OrderBy)
      .WithQueryParamFilter("order", args->Order)
      .WithQueryParam("pageNo", std::to_string(args->PageNo))
      .WithQueryParam("pageSize", std::to_string(args->PageSize));
  return client::DoRequest<v1::ListNodeByResourcePoolResponse>(builder);
}

}  // namespace services::vokt::resource
