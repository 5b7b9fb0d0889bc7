// The queue operations of the REST family: one queue of a pool, and pages of a pool's queues.
#pragma once

#include <string>

#include "services/vokt/api/v1/queue.hpp"
#include "services/vokt/resource/client.hpp"
#include "util/error.hpp"

namespace services::vokt::resource {

// GET /api/v1/resourcepools/<id>/queue/<name>. "resourcePoolID is empty", then "queueName is
// empty".
util::Result<api::v1::GetQueuesResponse> GetQueue(const Client& client,
                                                  const std::string& resourcePoolID,
                                                  const std::string& queueName);

// GET /api/v1/resourcepools/<id>/queue with the query keys and paging defaults of
// ListResourcePool. "resourcePoolID is empty", then "args is nil"; a refused call leaves *args
// unchanged.
util::Result<api::v1::ListQueuesResponse> ListQueue(const Client& client,
                                                    const std::string& resourcePoolID,
                                                    api::v1::ListQueueRequest* args);

}  // namespace services::vokt::resource
