#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::service {

namespace {

struct ServicePodDeleteCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string instanceID;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    if (instanceID.empty()) return util::Fail("--instance-id/-i is required");
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    auto res = client.DeletePod({.ServiceId = serviceID, .InstanceId = instanceID});
    if (!res) return util::Failf("failed to delete pod: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
    io.out << fmt::format("Pod {} has been deleted and will be rebuilt.\n", instanceID);
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServicePodDeleteCmd(Context& c) {
  auto rec = std::make_shared<ServicePodDeleteCmd>();
  auto cmd = newServiceIdCommand(c, rec, "pod-delete <serviceID>",
                                 "删除 Pod 触发重建 (DeleteServicePod)", nullptr);
  cmd->Flags().String("instance-id", 'i', "", "实例 ID（必填）", &rec->instanceID);
  return cmd;
}

}  // namespace vokt::cmd::service
