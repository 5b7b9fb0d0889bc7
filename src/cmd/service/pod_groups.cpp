/*
 * Lists the pod groups of a service as a table, fetching the reply, checking it for an API error
 * and printing one row per group.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// Errors stop the run in order: building the client, the call itself, then an error carried in the
// reply.
util::Status runPodGroups(Context& c, const ServiceIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.ListPodGroups({.ServiceId = o.serviceID}),
                        "failed to list pod groups");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  // An absent list and an empty one both count as nothing to show; this also guards the
  // dereference in the loop below.
  if (!res.ServicePodGroups || res.ServicePodGroups->empty()) {
    io.out << "(no pod groups)\n";
    return {};
  }
  // One width per column, in the order of the header and of the row cells; a new column has to be
  // added in all three.
  constexpr std::array<size_t, 5> kWidths = {25, 10, 10, 15, 15};
  printVisibleRow(io.out, kWidths, {"GROUP_ID", "MASTERS", "WORKERS", "AVAILABLE/TOTAL", "STATUS"});
  for (const auto& g : *res.ServicePodGroups) {
    // A group without a member list counts as 0.
    const size_t masters = g.Masters ? g.Masters->size() : 0;
    const size_t workers = g.Workers ? g.Workers->size() : 0;
    printVisibleRow(io.out, kWidths,
                    {g.Id, std::to_string(masters), std::to_string(workers),
                     fmt::format("{}/{}", g.AvailablePods, g.TotalPods), g.Status});
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServicePodGroupsCmd(Context& c) {
  return newServiceIdCommand(c, "pod-groups <serviceID>",
                             "查看实例组列表 (DescribeServicePodGroups)",
                             "仅用于开启分布式部署的标准服务（不支持多角色服务）", runPodGroups);
}

}  // namespace vokt::cmd::service
