/*
 * Turns resource pool lookups into GET actions and decodes the answers. The single lookup and the
 * listing reject bad arguments before a request is built, while the overview takes none and goes
 * straight to sending. The listing also fills in paging defaults in the caller's record and then
 * builds its query from that record.
 */
#include "services/vokt/v2/resourcepool/client.hpp"

#include "services/vokt/v2/client/client.hpp"

namespace services::vokt::v2::resourcepool {

namespace {

// Compares exactly, case included, so "Common" is refused where "common" passes. A new pool type
// must be added here before the listing will send it.
bool IsKnownPoolType(const std::string& type) {
  return type == api::kResourcePoolTypeDedicatedV2 || type == api::kResourcePoolTypeCommon ||
         type == api::kResourcePoolTypeWexna;
}

}  // namespace

util::Result<api::DescribeResourcePoolResponse> Client::DescribeResourcePool(
    const std::string& resourcePoolID) const {
  if (resourcePoolID.empty()) return util::Fail("resource pool id is empty");
  auto b = client::NewActionRequest(DefaultClient, "GET", "DescribeResourcePool");
  b.WithQueryParam("resourcePoolId", resourcePoolID);
  return client::DoRequest<api::DescribeResourcePoolResponse>(b);
}

util::Result<api::DescribeResourcePoolsResponse> Client::DescribeResourcePools(
    api::DescribeResourcePoolsRequest* request) const {
  if (request == nullptr) return util::Fail("describe resource pools request is nil");
  // Tested ahead of the type check, which would refuse an empty type too, but with the "is
  // invalid" message.
  if (request->ResourcePoolType.empty()) return util::Fail("resource pool type is empty");
  if (!IsKnownPoolType(request->ResourcePoolType)) {
    return util::Failf("resource pool type: {} is invalid", request->ResourcePoolType);
  }
  // Done only after every check has passed. A page number of -3 becomes 1, while a page size of 25
  // stays 25.
  if (request->PageNumber <= 0) request->PageNumber = 1;
  if (request->PageSize <= 0) request->PageSize = 10;

  auto b = client::NewActionRequest(DefaultClient, "GET", "DescribeResourcePools");
  b.WithQueryParam("resourcePoolType", request->ResourcePoolType)
      .WithQueryParamFilter("keywordType", request->KeywordType)
      .WithQueryParamFilter("keyword", request->Keyword)
      .WithQueryParamFilter("orderBy", request->OrderBy)
      .WithQueryParamFilter("order", request->Order)
      .WithQueryParam("pageNumber", std::to_string(request->PageNumber))
      .WithQueryParam("pageSize", std::to_string(request->PageSize));
  return client::DoRequest<api::DescribeResourcePoolsResponse>(b);
}

util::Result<api::DescribeResourcePoolOverviewResponse> Client::DescribeResourcePoolOverview()
    const {
  auto b = client::NewActionRequest(DefaultClient, "GET", "DescribeResourcePoolOverview");
  return client::DoRequest<api::DescribeResourcePoolOverviewResponse>(b);
}

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed) {
  return services::vokt::client::NewFamilyClient<Client>(accessKeyId, secretKey, endpoint, fixed);
}

}  // namespace services::vokt::v2::resourcepool
