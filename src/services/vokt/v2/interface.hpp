// The version-2 facade over pools and queues.
#pragma once

#include <memory>
#include <string>

#include "services/vokt/endpoints.hpp"
#include "services/vokt/v2/api/types.hpp"
#include "util/error.hpp"

namespace services::vokt::v2 {

class Interface {
 public:
  virtual ~Interface() = default;
  virtual util::Result<api::DescribeResourcePoolResponse> DescribeResourcePool(
      const std::string& poolID) const = 0;
  virtual util::Result<api::DescribeResourcePoolOverviewResponse> DescribeResourcePoolOverview()
      const = 0;
  // Taken as a copy: the paging defaults the operation fills in never reach the caller.
  virtual util::Result<api::DescribeResourcePoolsResponse> DescribeResourcePools(
      api::DescribeResourcePoolsRequest request) const = 0;
  virtual util::Result<api::DescribeResourceQueueResponse> DescribeResourceQueue(
      const std::string& queueID) const = 0;
  // Taken by reference: the paging defaults are written back into the caller's record.
  virtual util::Result<api::DescribeResourceQueuesResponse> DescribeResourceQueues(
      api::DescribeResourceQueuesRequest& request) const = 0;
};

// Builds the pool and then the queue family client; the first failure is returned unchanged.
util::Result<std::shared_ptr<Interface>> NewClient(const std::string& accessKeyId,
                                                   const std::string& secretKey,
                                                   const std::string& endpoint,
                                                   const Endpoints& fixed);

}  // namespace services::vokt::v2
