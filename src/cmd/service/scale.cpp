/*
 * Sets the number of instances of a service through the client's ScaleService and confirms the
 * count once the reply has passed its check.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"

namespace vokt::cmd::service {

namespace {

struct ScaleOptions {
  std::string serviceID;
  int32_t instanceCount = -1;
};

util::Status runScale(Context& c, const ScaleOptions& o, cli::Io& io) {
  // The default -1 stands for "not given"; 0 scales the service to zero.
  if (o.instanceCount < 0) return util::Fail("--instance-count must be specified and >= 0");
  // The count has been checked by now, so a negative one costs no client and no request.
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(
      auto res, client.ScaleService({.ServiceId = o.serviceID, .InstanceCount = o.instanceCount}),
      "failed to scale");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << fmt::format("service scaled to {} instances successfully\n", o.instanceCount);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceScaleCmd(Context& c) {
  auto cmd = newServiceIdCommand(c, "scale <serviceID>", "扩缩容 (ModifyServiceReplicas)", nullptr,
                                 runScale);
  // The default has to stay negative: with 0, an omitted flag would pass the check in runScale and
  // scale the service to zero.
  cmd->Flags().Int32("instance-count", 0, -1, "目标实例数量（必填，0 表示缩容至零）",
                     &cmd->Options<ScaleOptions>().instanceCount);
  return cmd;
}

}  // namespace vokt::cmd::service
