/*
 * Deletes one pod of an inference service: the service id and the instance id go to the client's
 * DeletePod, and a confirmation is printed once the reply has passed its check.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"

namespace vokt::cmd::service {

namespace {

struct PodDeleteOptions {
  std::string serviceID;
  std::string instanceID;
};

util::Status runPodDelete(Context& c, const PodDeleteOptions& o, cli::Io& io) {
  // An omitted flag and an empty value look the same here; both stop before a client is built, so
  // no delete request goes out without a target.
  if (o.instanceID.empty()) return util::Fail("--instance-id/-i is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res,
                        client.DeletePod({.ServiceId = o.serviceID, .InstanceId = o.instanceID}),
                        "failed to delete pod");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << fmt::format("Pod {} has been deleted and will be rebuilt.\n", o.instanceID);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServicePodDeleteCmd(Context& c) {
  auto cmd = newServiceIdCommand(c, "pod-delete <serviceID>",
                                 "删除 Pod 触发重建 (DeleteServicePod)", nullptr, runPodDelete);
  cmd->Flags().String("instance-id", 'i', "", "实例 ID（必填）",
                      &cmd->Options<PodDeleteOptions>().instanceID);
  return cmd;
}

}  // namespace vokt::cmd::service
