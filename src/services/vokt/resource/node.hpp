// The node operation of the REST family: the nodes of a resource pool, page by page.
#pragma once

#include <string>

#include "services/vokt/api/v1/node.hpp"
#include "services/vokt/resource/client.hpp"
#include "util/error.hpp"

namespace services::vokt::resource {

// GET /api/v1/resourcepools/<id>/nodes with "orderBy", "order" when non-empty and "pageNo",
// "pageSize" always. "resourcePoolID is empty"; a null args or a page number or size below 1
// fails with "invlaid pageNo or pageSize" (no defaults here; args is never changed).
util::Result<api::v1::ListNodeByResourcePoolResponse> ListNodeByResourcePoolID(
    const Client& client, const std::string& resourcePoolID,
    const api::v1::ListResourcePoolNodeRequest* args);

}  // namespace services::vokt::resource
