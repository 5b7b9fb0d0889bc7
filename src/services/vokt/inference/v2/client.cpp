#include "services/vokt/inference/v2/client.hpp"

#include "services/vokt/action_request.hpp"
#include "services/vokt/inference/v2/pod.hpp"
#include "services/vokt/inference/v2/service.hpp"

namespace services::vokt::inference::v2 {

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  VOKT_ASSIGN_OR_RETURN(
      auto clients,
      client::NewClient(accessKeyId, secretKey, endpoint.empty() ? fixed.Global : endpoint, fixed));
  Client out;
  static_cast<client::Client&>(out) = std::move(clients);
  return out;
}

util::Result<const qiz::Client*> Client::Sender() const {
  // Only reachable after SetQizClient(nullptr); refused rather than followed.
  if (!DefaultClient) return util::Fail("client can not be nil");
  return DefaultClient.get();
}

util::Result<CreateServiceResult> Client::CreateService(const ServiceConf& conf,
                                                        const std::string& clientToken) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  VOKT_ASSIGN_OR_RETURN(auto body, JsonBody(conf));
  return v2::CreateService(*sender, body, clientToken);
}

util::Result<ListServiceResult> Client::ListService(const ListServiceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ListService(*sender, args);
}

util::Result<ListServiceStatsResult> Client::ListServiceStats(
    const ListServiceStatsArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ListServiceStats(*sender, args);
}

util::Result<ServiceDetailsResult> Client::ServiceDetails(const ServiceDetailsArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ServiceDetails(*sender, args);
}

util::Result<UpdateServiceResult> Client::UpdateService(const UpdateServiceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  VOKT_ASSIGN_OR_RETURN(auto body, JsonBody(args.ServiceConf));
  return v2::UpdateService(*sender, body, args);
}

util::Result<ScaleServiceResult> Client::ScaleService(const ScaleServiceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ScaleService(*sender, args);
}

util::Result<PubAccessResult> Client::PubAccess(const PubAccessArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::PubAccess(*sender, args);
}

util::Result<ListChangeResult> Client::ListChange(const ListChangeArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ListChange(*sender, args);
}

util::Result<ChangeDetailResult> Client::ChangeDetail(const ChangeDetailArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ChangeDetail(*sender, args);
}

util::Result<DeleteServiceResult> Client::DeleteService(const DeleteServiceArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::DeleteService(*sender, args);
}

util::Result<ListPodResult> Client::ListPod(const ListPodArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ListPod(*sender, args);
}

util::Result<BlockPodResult> Client::BlockPod(const BlockPodArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::BlockPod(*sender, args);
}

util::Result<DeletePodResult> Client::DeletePod(const DeletePodArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::DeletePod(*sender, args);
}

util::Result<ListPodGroupsResult> Client::ListPodGroups(const ListPodGroupsArgs& args) const {
  VOKT_ASSIGN_OR_RETURN(auto sender, Sender());
  return v2::ListPodGroups(*sender, args);
}

}  // namespace services::vokt::inference::v2
