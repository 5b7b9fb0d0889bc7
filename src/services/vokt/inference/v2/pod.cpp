/*
 * Turns the arguments of each pod operation into one action request: the HTTP method and action
 * name come first, then the query parameters, and SendAction sends it and yields that operation's
 * result type. The two listings use GET, the two changes POST. Nothing is kept between calls, and
 * ids are forwarded without a check for empty ones.
 */
#include "services/vokt/inference/v2/pod.hpp"

#include "services/vokt/action_request.hpp"

namespace services::vokt::inference::v2 {

util::Result<ListPodResult> ListPod(const qiz::Client& cli, const ListPodArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServicePods");
  req.SetParam("serviceId", args.ServiceId);
  return SendAction<ListPodResult>(cli, req);
}

util::Result<BlockPodResult> BlockPod(const qiz::Client& cli, const BlockPodArgs& args) {
  auto req = NewActionQizRequest("POST", "DisableServicePod");
  req.SetParam("serviceId", args.ServiceId);
  req.SetParam("instanceId", args.InstanceId);
  // Block = false is sent as the text "false" rather than left out, since that value is the
  // request to restore traffic.
  req.SetParam("block", QueryBool(args.Block));
  return SendAction<BlockPodResult>(cli, req);
}

util::Result<DeletePodResult> DeletePod(const qiz::Client& cli, const DeletePodArgs& args) {
  auto req = NewActionQizRequest("POST", "DeleteServicePod");
  req.SetParam("serviceId", args.ServiceId);
  req.SetParam("instanceId", args.InstanceId);
  return SendAction<DeletePodResult>(cli, req);
}

util::Result<ListPodGroupsResult> ListPodGroups(const qiz::Client& cli,
                                                const ListPodGroupsArgs& args) {
  auto req = NewActionQizRequest("GET", "DescribeServicePodGroups");
  req.SetParam("serviceId", args.ServiceId);
  return SendAction<ListPodGroupsResult>(cli, req);
}

}  // namespace services::vokt::inference::v2
