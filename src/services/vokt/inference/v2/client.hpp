// The inference-service client: the three request-core clients, and the fourteen operations as
// methods that take the caller's argument record and send through DefaultClient.
//
//   auto cli = v2::NewClient(ak, sk, endpoint, fixedEndpoints);   // "" => the global endpoint
//   auto res = cli->ServiceDetails({.ServiceId = id});
//
// A method returns its result or an error, never both. A result whose Code is not empty is
// still a result: the platform reported a failure in its body, and judging it is the caller's.
#pragma once

#include <memory>
#include <string>

#include "qiz/client.hpp"
#include "services/vokt/client/client.hpp"
#include "services/vokt/endpoints.hpp"
#include "services/vokt/inference/v2/records.hpp"
#include "util/error.hpp"

namespace services::vokt::inference::v2 {

// Carries the platform's three request-core clients (client::Client); only DefaultClient
// sends.
struct Client : client::Client {
  // DefaultClient.
  std::shared_ptr<qiz::QizClient> GetQizClient() const { return DefaultClient; }
  // Every later operation sends through c. Not synchronised: it must not overlap with
  // operations of this client.
  void SetQizClient(std::shared_ptr<qiz::QizClient> c) { DefaultClient = std::move(c); }

  // Writes conf as compact JSON (a custom indicator target that is NaN or infinite fails here,
  // before anything is sent) and sends it with the client token, also an empty one.
  util::Result<CreateServiceResult> CreateService(const ServiceConf& conf,
                                                  const std::string& clientToken) const;
  util::Result<ListServiceResult> ListService(const ListServiceArgs& args) const;
  util::Result<ListServiceStatsResult> ListServiceStats(const ListServiceStatsArgs& args) const;
  util::Result<ServiceDetailsResult> ServiceDetails(const ServiceDetailsArgs& args) const;
  // The body is args.ServiceConf alone; the service id and the description go in the query.
  util::Result<UpdateServiceResult> UpdateService(const UpdateServiceArgs& args) const;
  util::Result<ScaleServiceResult> ScaleService(const ScaleServiceArgs& args) const;
  util::Result<PubAccessResult> PubAccess(const PubAccessArgs& args) const;
  util::Result<ListChangeResult> ListChange(const ListChangeArgs& args) const;
  util::Result<ChangeDetailResult> ChangeDetail(const ChangeDetailArgs& args) const;
  util::Result<DeleteServiceResult> DeleteService(const DeleteServiceArgs& args) const;
  util::Result<ListPodResult> ListPod(const ListPodArgs& args) const;
  util::Result<BlockPodResult> BlockPod(const BlockPodArgs& args) const;
  util::Result<DeletePodResult> DeletePod(const DeletePodArgs& args) const;
  util::Result<ListPodGroupsResult> ListPodGroups(const ListPodGroupsArgs& args) const;
};

// An empty endpoint is replaced by fixed.Global (there is no refusal for it); then the three
// request-core clients are built (an empty key fails with "accessKeyId should not be empty" or
// "secretKey should not be empty"), DefaultClient on that endpoint. fixed names the platform's
// two fixed endpoints (deployment settings of the command layer).
util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed);

}  // namespace services::vokt::inference::v2
