#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::service {

namespace {

struct ServiceRestartCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string instanceID;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    if (!instanceID.empty()) {
      auto res = client.DeletePod({.ServiceId = serviceID, .InstanceId = instanceID});
      if (!res) return util::Failf("failed to restart instance: {}", res.error().message());
      if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
      io.out << fmt::format("instance {} has been restarted successfully\n", instanceID);
      return {};
    }
    auto pods = client.ListPod({.ServiceId = serviceID});
    if (!pods) return util::Failf("failed to get pod list: {}", pods.error().message());
    if (auto st = cmd::checkAPIErr(pods->Code, pods->Message, pods->RequestId); !st) {
      return st;
    }
    if (!pods->Pods || pods->Pods->empty()) {
      io.out << "service currently has no running pods\n";
      return {};
    }
    // One pod after the other, without waiting for rebuilds; a failed pod does not stop the
    // others, and what was deleted stays deleted.
    size_t restarted = 0;
    for (const auto& p : *pods->Pods) {
      auto res = client.DeletePod({.ServiceId = serviceID, .InstanceId = p.InstanceId});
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
    const size_t total = pods->Pods->size();
    if (restarted == 0) return util::Failf("service restart failed: all {} pods failed", total);
    io.out << fmt::format("service restart submitted successfully ({}/{} pods)\n", restarted,
                          total);
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceRestartCmd(Context& c) {
  auto rec = std::make_shared<ServiceRestartCmd>();
  auto cmd = newServiceIdCommand(
      c, rec, "restart <serviceID>", "重启推理服务（通过删除 Pod 触发重建）",
      "重启推理服务或指定实例。\n  - 不指定 -i: 重启整个服务（逐个重建所有 Pod）\n"
      "  - 指定 -i inst-xxx: 重建指定实例");
  cmd->Flags().String("instance-id", 'i', "", "指定实例 ID", &rec->instanceID);
  return cmd;
}

}  // namespace vokt::cmd::service
