/*
 * Puts the pool and queue operations behind one abstract interface. The hidden implementation
 * holds one client per family and forwards each call to it, adding no checks of its own, so
 * argument errors and exchange errors come from the family clients. The factory is the only place
 * that fills both pointers, and it hands the object out only once both are set.
 */
#include "services/vokt/v2/interface.hpp"

#include "services/vokt/v2/queue/client.hpp"
#include "services/vokt/v2/resourcepool/client.hpp"

namespace services::vokt::v2 {

namespace {

class Client final : public Interface {
 public:
  // Both pointers are dereferenced without a null check, so an instance must not be used before
  // the two are assigned.
  std::shared_ptr<resourcepool::Client> resourcePoolClient;
  std::shared_ptr<queue::Client> resourceQueueClient;

  util::Result<api::DescribeResourcePoolResponse> DescribeResourcePool(
      const std::string& poolID) const override {
    return resourcePoolClient->DescribeResourcePool(poolID);
  }
  util::Result<api::DescribeResourcePoolOverviewResponse> DescribeResourcePoolOverview()
      const override {
    return resourcePoolClient->DescribeResourcePoolOverview();
  }
  util::Result<api::DescribeResourcePoolsResponse> DescribeResourcePools(
      api::DescribeResourcePoolsRequest request) const override {
    // The address is that of this call's own copy, so it is never null. With PageNumber 0 the
    // operation sets the copy to 1 while the caller's record still reads 0.
    return resourcePoolClient->DescribeResourcePools(&request);
  }
  util::Result<api::DescribeResourceQueueResponse> DescribeResourceQueue(
      const std::string& queueID) const override {
    return resourceQueueClient->DescribeResourceQueue(queueID);
  }
  util::Result<api::DescribeResourceQueuesResponse> DescribeResourceQueues(
      api::DescribeResourceQueuesRequest& request) const override {
    // Here the address is the caller's own record, so a PageSize of 0 reads 10 there afterwards.
    return resourceQueueClient->DescribeResourceQueues(&request);
  }
};

}  // namespace

util::Result<std::shared_ptr<Interface>> NewClient(const std::string& accessKeyId,
                                                   const std::string& secretKey,
                                                   const std::string& endpoint,
                                                   const Endpoints& fixed) {
  auto c = std::make_shared<Client>();
  auto pools = resourcepool::NewClient(accessKeyId, secretKey, endpoint, fixed);
  // Returning here drops the half-filled object, and no queue client is attempted.
  if (!pools) return util::PassUp(pools);
  c->resourcePoolClient = *pools;
  auto queues = queue::NewClient(accessKeyId, secretKey, endpoint, fixed);
  if (!queues) return util::PassUp(queues);
  c->resourceQueueClient = *queues;
  return std::shared_ptr<Interface>(std::move(c));
}

}  // namespace services::vokt::v2
