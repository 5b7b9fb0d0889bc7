/*
 * Reads one resource pool by id, or a filtered page of pools. Both operations check their input
 * first, then build a GET request and decode its answer into the typed response.
 */
#include "services/vokt/resource/pool.hpp"

#include <string>

#include "services/vokt/resource/list_query.hpp"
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
  auto builder = client::NewRestRequest(cli.DefaultClient, "GET", kResourcePoolsPath);
  // Writes through args, so the null test above must come first. PageNo -1 with PageSize 50 goes
  // out as 1 and 50.
  WithListQuery(builder, *args);
  return client::DoRequest<v1::ListResourcePoolResponse>(builder);
}

}  // namespace services::vokt::resource
