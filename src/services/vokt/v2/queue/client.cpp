/*
 * Turns queue lookups into signed GET actions and decodes the answers. Both operations follow one
 * path: check the arguments, build a request on DefaultClient, add the query, and send it with the
 * response type as template argument. The listing also normalises the paging fields in the
 * caller's record before it reads them into the query.
 */
#include "services/vokt/v2/queue/client.hpp"

#include "services/vokt/v2/client/client.hpp"

namespace services::vokt::v2::queue {

util::Result<api::DescribeResourceQueueResponse> Client::DescribeResourceQueue(
    const std::string& queueID) const {
  if (queueID.empty()) return util::Fail("queueID is empty");
  auto b = client::NewActionRequest(DefaultClient, "GET", "DescribeQueue");
  b.WithQueryParam("queueId", queueID);
  return client::DoRequest<api::DescribeResourceQueueResponse>(b);
}

util::Result<api::DescribeResourceQueuesResponse> Client::DescribeResourceQueues(
    api::DescribeResourceQueuesRequest* request) const {
  if (request == nullptr) return util::Fail("describe resource queues request is nil");
  if (request->ResourcePoolID.empty()) {
    return util::Fail("describe resource queues resourcePoolID is empty");
  }
  // Only values of 0 or less are replaced: a page number of 0 with a page size of 50 is sent as 1
  // and 50. No upper limit is applied here. This must precede the query below, which reads the
  // fields back.
  if (request->PageNumber <= 0) request->PageNumber = 1;
  if (request->PageSize <= 0) request->PageSize = 10;

  auto b = client::NewActionRequest(DefaultClient, "GET", "DescribeQueues");
  b.WithQueryParam("resourcePoolId", request->ResourcePoolID)
      .WithQueryParamFilter("keywordType", request->KeywordType)
      .WithQueryParamFilter("keyword", request->Keyword)
      .WithQueryParam("PageNumber", std::to_string(request->PageNumber))
      .WithQueryParam("PageSize", std::to_string(request->PageSize))
      .WithQueryParamFilter("orderBy", request->OrderBy)
      .WithQueryParamFilter("order", request->Order);
  return client::DoRequest<api::DescribeResourceQueuesResponse>(b);
}

util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed) {
  // Spelled with the full namespace because plain client:: means v2::client here, whose using list
  // does not include NewFamilyClient.
  return services::vokt::client::NewFamilyClient<Client>(accessKeyId, secretKey, endpoint, fixed);
}

}  // namespace services::vokt::v2::queue
