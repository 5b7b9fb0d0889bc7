/*
 * Restarts a service by deleting pods, either the one named by --instance-id or each pod that
 * ListPod returns. Both paths share one client and the same DeletePod call, but differ in how they
 * treat failure: the single delete returns its error, while the loop reports each failure and
 * carries on.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::service {

namespace {

struct RestartOptions {
  std::string serviceID;
  std::string instanceID;
};

util::Status runRestart(Context& c, const RestartOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  if (!o.instanceID.empty()) {
    VOKT_ASSIGN_OR_RETURN(auto res,
                          client.DeletePod({.ServiceId = o.serviceID, .InstanceId = o.instanceID}),
                          "failed to restart instance");
    VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
    io.out << fmt::format("instance {} has been restarted successfully\n", o.instanceID);
    return {};
  }
  VOKT_ASSIGN_OR_RETURN(auto pods, client.ListPod({.ServiceId = o.serviceID}),
                        "failed to get pod list");
  VOKT_TRY(cmd::checkAPIErr(pods.Code, pods.Message, pods.RequestId));
  // An empty service is not an error. Returning here also keeps the total above zero, so a count
  // of 0 after the loop can only mean that every delete failed.
  if (!pods.Pods || pods.Pods->empty()) {
    io.out << "service currently has no running pods\n";
    return {};
  }
  // One pod after the other, without waiting for rebuilds; a failed pod does not stop the
  // others, and what was deleted stays deleted.
  size_t restarted = 0;
  for (const auto& p : *pods.Pods) {
    // The result is kept rather than unwrapped with the macro, which would return at the first
    // failure and leave the remaining pods untouched.
    auto res = client.DeletePod({.ServiceId = o.serviceID, .InstanceId = p.InstanceId});
    if (!res) {
      io.out << formatVisible("failed to restart Pod {}: {}\n", p.InstanceId,
                              res.error().message());
    } else if (!res->Code.empty()) {
      io.out << formatVisible("failed to restart Pod {}: API error\n", p.InstanceId);
    } else {
      io.out << formatVisible("Pod {} restarted successfully\n", p.InstanceId);
      ++restarted;
    }
  }
  const size_t total = pods.Pods->size();
  // Only a complete failure gives an error status. With 3 pods and 1 failure the command succeeds
  // and prints 2/3.
  if (restarted == 0) return util::Failf("service restart failed: all {} pods failed", total);
  io.out << fmt::format("service restart submitted successfully ({}/{} pods)\n", restarted, total);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceRestartCmd(Context& c) {
  auto cmd = newServiceIdCommand(
      c, "restart <serviceID>", "重启推理服务（通过删除 Pod 触发重建）",
      "重启推理服务或指定实例。\n  - 不指定 -i: 重启整个服务（逐个重建所有 Pod）\n"
      "  - 指定 -i inst-xxx: 重建指定实例",
      runRestart);
  cmd->Flags().String("instance-id", 'i', "", "指定实例 ID",
                      &cmd->Options<RestartOptions>().instanceID);
  return cmd;
}

}  // namespace vokt::cmd::service
