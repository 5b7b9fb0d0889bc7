/*
 * Lists the pods of a service as a table with their status, addresses and container counts, after
 * the reply has been checked for an API error.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

util::Status runPods(Context& c, const ServiceIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.ListPod({.ServiceId = o.serviceID}),
                        "failed to list pods");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  // Covers both a missing list and an empty one, and returns success; the loop below dereferences
  // the list and relies on this.
  if (!res.Pods || res.Pods->empty()) {
    io.out << "(no pods)\n";
    return {};
  }
  // The widths pair by position with the header and the cells of each row.
  constexpr std::array<size_t, 5> kWidths = {25, 15, 20, 20, 15};
  printVisibleRow(io.out, kWidths, {"INSTANCE_ID", "STATUS", "POD_IP", "NODE_IP", "CONTAINERS"});
  for (const auto& p : *res.Pods) {
    printVisibleRow(io.out, kWidths,
                    {p.InstanceId, p.Status.Status, p.Status.PodIP, p.Status.NodeIP,
                     fmt::format("{}/{}", p.Status.AvailableContainers, p.Status.TotalContainers)});
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServicePodsCmd(Context& c) {
  return newServiceIdCommand(c, "pods <serviceID>", "查看 Pod 列表 (不支持多角色服务)", nullptr,
                             runPods);
}

}  // namespace vokt::cmd::service
