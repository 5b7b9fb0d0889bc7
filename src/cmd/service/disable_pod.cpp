#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::service {

namespace {

struct ServiceDisablePodCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string instanceID;
  bool block = true;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    if (instanceID.empty()) return util::Fail("--instance-id/-i is required");
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    auto res = client.BlockPod({.ServiceId = serviceID, .InstanceId = instanceID, .Block = block});
    if (!res) return util::Failf("failed to operate pod traffic: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
    if (block) {
      io.out << fmt::format("instance {} has been blocked from traffic.\n", instanceID);
    } else {
      io.out << fmt::format("instance {} traffic has been restored.\n", instanceID);
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceDisablePodCmd(Context& c) {
  auto rec = std::make_shared<ServiceDisablePodCmd>();
  auto cmd = newServiceIdCommand(c, rec, "disable-service-pod <serviceID>",
                                 "摘除/恢复 Pod 流量 (DisableServicePod)",
                                 "摘除（--block=true）或恢复（--block=false）指定 Pod 的流量");
  cmd->Flags().String("instance-id", 'i', "", "实例 ID（必填）", &rec->instanceID);
  cmd->Flags().Bool("block", 0, true, "true=摘除流量 / false=恢复流量", &rec->block);
  return cmd;
}

}  // namespace vokt::cmd::service
