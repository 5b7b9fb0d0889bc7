// The resource-pool operations of the REST family: one pool, and pages of pools.
#pragma once

#include <string>

#include "services/vokt/api/v1/resource_pool.hpp"
#include "services/vokt/resource/client.hpp"
#include "util/error.hpp"

namespace services::vokt::resource {

// "/api/v1/resourcepools": the pool, node and queue operations live below it.
inline constexpr const char* kResourcePoolsPath = "/api/v1/resourcepools";

// GET /api/v1/resourcepools/<id>. "resourcePoolID is empty".
util::Result<api::v1::GetResourcePoolResponse> GetResourcePool(const Client& client,
                                                               const std::string& resourcePoolID);

// GET /api/v1/resourcepools with "keywordType", "keyword", "orderBy", "order" when non-empty
// and "pageNo", "pageSize" always. A null args fails with "args is nil". A page number of 0 or
// less becomes 1 and a page size of 0 or less becomes 10, written into *args before the request
// is sent, so the caller sees the page that was asked for.
util::Result<api::v1::ListResourcePoolResponse> ListResourcePool(
    const Client& client, api::v1::ListResourcePoolRequest* args);

}  // namespace services::vokt::resource
