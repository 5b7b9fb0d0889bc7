/*
 * Prints the nodes of a resource pool as a table, one page at a time. The flags fill a
 * nodeListOptions, runList obtains the client and the pool id, and handleNodeListCommand gives
 * RunPager two callbacks that share one vector. The fetch callback replaces the vector with a
 * page's nodes and returns the total; the display callback prints what the vector then holds, so a
 * page has to be fetched before it is shown.
 */
#include "cmd/node/node.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "cmd/shared/pager.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::node {

namespace api = services::vokt::api::v1;

namespace {

struct nodeListOptions {
  int64_t pageNo = 1;
  int64_t pageSize = 100;
  std::string orderBy = "createTime";
  std::string order = "desc";
  std::string poolID;
};

// The titles go through the same lambda as the nodes, so a column width changed here moves both
// together.
void displayNodes(std::ostream& out, const std::vector<api::Node>& nodes) {
  auto line = [&](std::string_view name, std::string_view phase, std::string_view instanceName,
                  std::string_view instanceID, std::string_view gpuTotal,
                  std::string_view gpuAllocated, std::string_view region, std::string_view zone) {
    out << visibleCell(name, 14) << ' ' << visibleCell(phase, 30) << ' '
        << visibleCell(instanceName, 28) << ' ' << visibleCell(instanceID, 28) << ' '
        << visibleCell(gpuTotal, 15) << ' ' << visibleCell(gpuAllocated, 13) << ' '
        << visibleCell(region, 9) << ' ' << visibleCell(zone, 8) << '\n';
  };
  line("nodeName", "statusPhase", "instanceName", "instanceId", "gpuTotal", "gpuAllocated",
       "region", "zone");
  for (const auto& n : nodes) {
    // The to_string temporaries live until this call returns, which is long enough because line
    // writes its views out at once.
    line(n.NodeName, n.StatusPhase, n.InstanceName, n.InstanceID, std::to_string(n.GPUTotal),
         std::to_string(n.GPUAllocated), n.Region, n.Zone);
  }
}

util::Status handleNodeListCommand(const services::vokt::Interface& client,
                                   const std::string& poolID, const nodeListOptions& opts,
                                   cli::Io& io) {
  std::vector<api::Node> nodes;
  // The page number comes from the pager, while the size and order stay those of the flags. A
  // failed request returns before nodes is touched, so the rows fetched earlier survive it.
  auto fetch = [&](int64_t pageNo) -> util::Result<int64_t> {
    api::ListResourcePoolNodeRequest req{
        .OrderBy = opts.orderBy, .Order = opts.order, .PageNo = pageNo, .PageSize = opts.pageSize};
    VOKT_ASSIGN_OR_RETURN(auto page, client.ListNodeByResourcePoolID(poolID, req));
    // A response without a result is an empty page of no nodes.
    if (!page.Result) {
      nodes.clear();
      return 0;
    }
    nodes = std::move(page.Result->Nodes);
    return page.Result->Total;
  };
  int64_t pageNo = opts.pageNo;
  return RunPager(io, kNodeListPager, pageNo, opts.pageSize, fetch,
                  [&](std::ostream& out) { displayNodes(out, nodes); });
}

}  // namespace

util::Result<std::string> GetPoolID(Context& c, const std::string& poolID) {
  if (!poolID.empty()) return poolID;
  // The profile is consulted only when no id was given, so an explicit id cannot fail here on an
  // unreadable profile.
  VOKT_ASSIGN_OR_RETURN(auto conf, c.Profile(), "failed to load config");
  return conf.DefaultPool;
}

namespace {

util::Status runList(Context& c, const nodeListOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform());
  VOKT_ASSIGN_OR_RETURN(auto pool, GetPoolID(c, o.poolID), "failed to get poolID");
  return handleNodeListCommand(*client, pool, o, io);
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("list", "List nodes with pagination");
  cmd->Long = "列出所有节点，支持分页和排序";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  // The flags write straight into o, and the Run closure keeps references to o and c, so c must
  // outlive the command. The flag defaults repeat the initializers of nodeListOptions; change both
  // together.
  auto& o = cmd->Options<nodeListOptions>();
  auto& f = cmd->Flags();
  f.Int64("page", 0, 1, "Page number", &o.pageNo);
  f.Int64("size", 's', 100, "Size of each page", &o.pageSize);
  f.String("orderBy", 'o', "createTime", "Order by field", &o.orderBy);
  f.String("order", 0, "desc", "Sort order (asc, desc)", &o.order);
  f.String("poolID", 'p', "", "Pool ID", &o.poolID);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runList(c, o, rc.io); };
  return cmd;
}

std::unique_ptr<cli::Command> nodeCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("node", "Node management commands");
  cmd->Long = "节点管理命令，用于管理资源池中的节点";
  cmd->AddCommand(listCmd(c));
  return cmd;
}

}  // namespace vokt::cmd::node
