// Version-2 pool operations: one pool, a page of the pools of one type, and the overview of all
// pools by type. Each is one GET on "/" with the header "version: v2" and the query parameter
// "action", sent through DefaultClient.
//
//   auto pools = resourcepool::NewClient(ak, sk, endpoint, fixed);
//   api::DescribeResourcePoolsRequest req{.ResourcePoolType = "common"};
//   auto page = (*pools)->DescribeResourcePools(&req);   // req.PageNumber is 1 afterwards
//
// An operation checks its arguments first (plain messages, nothing sent), then returns the
// decoded answer or the error of the exchange unchanged (a failed status as its
// QizServiceError, a body that does not fit the record as the decoder's error).
#pragma once

#include <memory>
#include <string>

#include "services/vokt/endpoints.hpp"
#include "services/vokt/v2/api/types.hpp"
#include "services/vokt/v2/client/client.hpp"
#include "util/error.hpp"

namespace services::vokt::v2::resourcepool {

// The pool family's client: the three-client holder. Operations do not change it, so one
// client may serve several threads at once.
struct Client : client::Client {
  // Query "resourcePoolId". An empty id: "resource pool id is empty".
  util::Result<api::DescribeResourcePoolResponse> DescribeResourcePool(
      const std::string& resourcePoolID) const;

  // Checks, the first failing one wins: a null request ("describe resource pools request is
  // nil"), an empty type ("resource pool type is empty"), a type other than exactly
  // "dedicatedV2", "common" or "wexna" ("resource pool type: <type> is invalid"). A failed
  // check leaves *request as it was. Then a page number of 0 or less becomes 1 and a page size
  // of 0 or less 10, both written back into *request, and the query carries "resourcePoolType",
  // "keywordType", "keyword", "orderBy", "order" (these four only when non-empty), "pageNumber"
  // and "pageSize".
  util::Result<api::DescribeResourcePoolsResponse> DescribeResourcePools(
      api::DescribeResourcePoolsRequest* request) const;

  // The action alone.
  util::Result<api::DescribeResourcePoolOverviewResponse> DescribeResourcePoolOverview() const;
};

// Builds the holder (client::NewClient) and the family client over it; the holder's error is
// returned unchanged.
util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed);

}  // namespace services::vokt::v2::resourcepool
