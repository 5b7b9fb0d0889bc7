/*
 * Builds the request-core clients and offers each service and pod operation as a method. A method
 * does no work on the request itself: it hands this client, a pointer to the matching free request
 * function and the caller's arguments to a send helper. Create and update use SendWithJsonBody
 * because a ServiceConf travels as their body; the other operations use SendThrough. NewClient has
 * to succeed before a method can be called.
 */
#include "services/vokt/inference/v2/client.hpp"

#include "services/vokt/action_request.hpp"
#include "services/vokt/inference/v2/pod.hpp"
#include "services/vokt/inference/v2/service.hpp"

namespace services::vokt::inference::v2 {

util::Result<Client> NewClient(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& endpoint, const Endpoints& fixed) {
  // The fallback applies only to an empty endpoint: "" becomes fixed.Global, while a non-empty one
  // is passed on unchanged. An error from the core constructor is returned from here, before out
  // exists.
  VOKT_ASSIGN_OR_RETURN(
      auto clients,
      client::NewClient(accessKeyId, secretKey, endpoint.empty() ? fixed.Global : endpoint, fixed));
  Client out;
  // client::NewClient yields the base type, so only the base part of out is assigned. That fills
  // the whole object, because Client declares no data members; one added later would have to be
  // set here too.
  static_cast<client::Client&>(out) = std::move(clients);
  return out;
}

util::Result<CreateServiceResult> Client::CreateService(const ServiceConf& conf,
                                                        const std::string& clientToken) const {
  // The v2:: prefix is needed: inside the class the bare name finds the method, not the free
  // request function.
  return SendWithJsonBody(*this, &v2::CreateService, conf, clientToken);
}

util::Result<ListServiceResult> Client::ListService(const ListServiceArgs& args) const {
  return SendThrough(*this, &v2::ListService, args);
}

util::Result<ListServiceStatsResult> Client::ListServiceStats(
    const ListServiceStatsArgs& args) const {
  return SendThrough(*this, &v2::ListServiceStats, args);
}

util::Result<ServiceDetailsResult> Client::ServiceDetails(const ServiceDetailsArgs& args) const {
  return SendThrough(*this, &v2::ServiceDetails, args);
}

util::Result<UpdateServiceResult> Client::UpdateService(const UpdateServiceArgs& args) const {
  // args serves twice: its ServiceConf becomes the body, and the full record supplies the service
  // id and description for the query.
  return SendWithJsonBody(*this, &v2::UpdateService, args.ServiceConf, args);
}

util::Result<ScaleServiceResult> Client::ScaleService(const ScaleServiceArgs& args) const {
  return SendThrough(*this, &v2::ScaleService, args);
}

util::Result<PubAccessResult> Client::PubAccess(const PubAccessArgs& args) const {
  return SendThrough(*this, &v2::PubAccess, args);
}

util::Result<ListChangeResult> Client::ListChange(const ListChangeArgs& args) const {
  return SendThrough(*this, &v2::ListChange, args);
}

util::Result<ChangeDetailResult> Client::ChangeDetail(const ChangeDetailArgs& args) const {
  return SendThrough(*this, &v2::ChangeDetail, args);
}

util::Result<DeleteServiceResult> Client::DeleteService(const DeleteServiceArgs& args) const {
  return SendThrough(*this, &v2::DeleteService, args);
}

util::Result<ListPodResult> Client::ListPod(const ListPodArgs& args) const {
  return SendThrough(*this, &v2::ListPod, args);
}

util::Result<BlockPodResult> Client::BlockPod(const BlockPodArgs& args) const {
  return SendThrough(*this, &v2::BlockPod, args);
}

util::Result<DeletePodResult> Client::DeletePod(const DeletePodArgs& args) const {
  return SendThrough(*this, &v2::DeletePod, args);
}

util::Result<ListPodGroupsResult> Client::ListPodGroups(const ListPodGroupsArgs& args) const {
  return SendThrough(*this, &v2::ListPodGroups, args);
}

}  // namespace services::vokt::inference::v2
