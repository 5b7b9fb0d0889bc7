// The REST family client: resource pools, their nodes and queues (pool.hpp, node.hpp,
// queue.hpp), and jobs with everything hanging off a job (job.hpp). Every operation is a
// function of the family client that checks its arguments before any I/O, then sends one
// request under "/api/v1" through the client's DefaultClient (client::NewRestRequest) and
// returns the decoded answer or the error of the exchange (client::DoRequest).
//
//   VOKT_ASSIGN_OR_RETURN(auto cli, resource::NewClient(ak, sk, endpoint, fixed));
//   api::v1::ListResourcePoolNodeRequest page;
//   page.PageNo = 1;
//   page.PageSize = 20;
//   auto nodes = resource::ListNodeByResourcePoolID(*cli, poolId, &page);
//
// Ids and names that go into the path are refused with util::CheckPathSegment
// (util/path_segment.hpp) after the operation's own checks, so a caller's value can never reach
// another resource.
#pragma once

#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "services/vokt/client/client.hpp"
#include "services/vokt/endpoints.hpp"
#include "util/error.hpp"

namespace services::vokt::resource {

class Client : public client::Client {
 public:
  Client() = default;
  explicit Client(client::Client holder) : client::Client(std::move(holder)) {}

  // DefaultClient.
  std::shared_ptr<qiz::QizClient> GetQizClient() const { return DefaultClient; }
  // Every later operation sends through client. Not synchronised: it must not overlap with
  // operations of this client.
  void SetQizClient(std::shared_ptr<qiz::QizClient> client) { DefaultClient = std::move(client); }
};

// Builds the three request-core clients (client::NewClient) and hands them out as a family
// client; the caller's endpoint is used unchanged, and the client module's errors come back
// unwrapped.
util::Result<std::shared_ptr<Client>> NewClient(const std::string& accessKeyId,
                                                const std::string& secretKey,
                                                const std::string& endpoint,
                                                const Endpoints& fixed);

}  // namespace services::vokt::resource
