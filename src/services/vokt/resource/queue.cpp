/*
 * Reads one queue of a pool by name, or a filtered page of the pool's queues. Both operations
 * refuse bad input before building a GET request below the pool's path.
 */
#include "services/vokt/resource/queue.hpp"

#include <string>

#include "services/vokt/resource/list_query.hpp"
#include "services/vokt/resource/pool_path.hpp"
#include "util/path_segment.hpp"

namespace services::vokt::resource {

namespace v1 = services::vokt::api::v1;

util::Result<v1::GetQueuesResponse> GetQueue(const Client& cli, const std::string& resourcePoolID,
                                             const std::string& queueName) {
  if (resourcePoolID.empty()) return util::Fail("resourcePoolID is empty");
  // Both empty tests run before either segment check, so a malformed pool id with an empty name
  // reports the empty name.
  if (queueName.empty()) return util::Fail("queueName is empty");
  VOKT_TRY(util::CheckPathSegment("resourcePoolID", resourcePoolID));
  // The name becomes the last path segment, joined in unchanged.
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
  auto builder =
      client::NewRestRequest(cli.DefaultClient, "GET", PoolPath(resourcePoolID) + "/queue");
  // PageNo 3 with PageSize 0 goes out as 3 and 10, and *args then holds 10.
  WithListQuery(builder, *args);
  return client::DoRequest<v1::ListQueuesResponse>(builder);
}

}  // namespace services::vokt::resource
