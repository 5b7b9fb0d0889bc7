#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::service {

namespace {

struct ServiceScaleCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  int32_t instanceCount = -1;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    // The default -1 stands for "not given"; 0 scales the service to zero.
    if (instanceCount < 0) return util::Fail("--instance-count must be specified and >= 0");
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    auto res = client.ScaleService({.ServiceId = serviceID, .InstanceCount = instanceCount});
    if (!res) return util::Failf("failed to scale: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
    io.out << fmt::format("service scaled to {} instances successfully\n", instanceCount);
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceScaleCmd(Context& c) {
  auto rec = std::make_shared<ServiceScaleCmd>();
  auto cmd = newServiceIdCommand(c, rec, "scale <serviceID>", "扩缩容 (ModifyServiceReplicas)");
  cmd->Flags().Int32("instance-count", 0, -1, "目标实例数量（必填，0 表示缩容至零）",
                     &rec->instanceCount);
  return cmd;
}

}  // namespace vokt::cmd::service
