// Version-2 queue operations: one queue, and a page of the queues of one pool. Each is one GET
// on "/" with the header "version: v2" and the query parameter "action", sent through
// DefaultClient. The actions are named "DescribeQueue" and "DescribeQueues".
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

namespace services::vokt::v2::queue {

// The queue family's client: the three-client holder. Operations do not change it, so one
// client may serve several threads at once.
struct Client : client::Client {
  // Query "queueId". An empty id: "queueID is empty".
  util::Result<api::DescribeResourceQueueResponse> DescribeResourceQueue(
      const std::string& queueID) const;

  // Checks, the first failing one wins: a null request ("describe resource queues request is
  // nil"), an empty pool id ("describe resource queues resourcePoolID is empty"). A failed
  // check leaves *request as it was. Then a page number of 0 or less becomes 1 and a page size
  // of 0 or less 10, both written back into *request, and the query carries "resourcePoolId",
  // "keywordType", "keyword" (when non-empty), "PageNumber", "PageSize" (capitalised: the
  // platform's names for this listing), "orderBy" and "order" (when non-empty).
  util::Result<api::DescribeResourceQueuesResponse> DescribeResourceQueues(
      api::DescribeResourceQueuesRequest* request) const;
};

// Builds the holder (client::NewClient) and the family client over it; the holder's error is
// returned unchanged.
util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed);

}  // namespace services::vokt::v2::queue
