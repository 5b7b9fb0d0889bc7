/*
 * Prints the queues of one resource pool as a fixed-width table, or a single queue as YAML.
 * listCmd and getCmd bind flags to an options object obtained from the command, and their Run
 * handlers pass it on to runList or runGet. Those take the platform client from the Context, send
 * one request and write to the Io they are given. Table text goes through queueRow and row, and a
 * failed request returns before anything is printed.
 */
#include "cmd/queue/queue.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/time.hpp"
#include "codec/yaml.hpp"
#include "services/vokt/v2/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::queue {

namespace api = services::vokt::v2::api;

namespace {

// The header and the data rows share this function, so a width changed here moves both together.
// The seven widths add up to 144, and the six separating blanks make 150 columns.
std::string row(std::string_view name, std::string_view id, std::string_view opened,
                std::string_view type, std::string_view reclaimable,
                std::string_view disableOversell, std::string_view created) {
  return visibleCell(name, 35) + " " + visibleCell(id, 25) + " " + visibleCell(opened, 15) + " " +
         visibleCell(type, 12) + " " + visibleCell(reclaimable, 14) + " " +
         visibleCell(disableOversell, 18) + " " + visibleCell(created, 25) + "\n";
}

// Capitalised, unlike the lower-case text queueRow writes for the opened column; a reader of the
// table meets both forms.
const char* titled(bool b) { return b ? "True" : "False"; }

// A queue's row; a child row shows its parent's reclaimable and oversell texts.
std::string queueRow(const api::QueueSpec& q, const api::QueueSpec& top) {
  // Only the two titled texts come from `top`; the rest is the queue's own. A top-level queue is
  // passed as both arguments. The creation time goes through whole seconds, so a fraction is
  // dropped before formatting.
  return row(q.QueueName, q.QueueID, q.Opened ? "true" : "false", q.QueueType,
             titled(top.Reclaimable), titled(top.DisableOversell),
             codec::Time::FromUnix(q.CreatedAt.Unix()).Format());
}

// These defaults are written a second time where listCmd registers its flags; change both
// together.
struct QueueListOptions {
  std::string pool;
  std::string orderby = "dec";
  std::string order;
  std::string keyword;
  int64_t pagenumber = 3;
  int64_t pagesize = 100;
  std::string keywordtype;
};

// The flag of `queue get` and its arguments, the queue id first.
struct QueueGetOptions {
  std::vector<std::string> args;
  std::string pool;
};

util::Status runList(Context& c, const QueueListOptions& o, cli::Io& io) {
  // The resolved id has two uses: it filters the request, and its prefix later decides which rows
  // are shown. Resolving it first means a failure here ends the run before a client is asked for.
  VOKT_ASSIGN_OR_RETURN(std::string poolID, poolOrDefault(c, o.pool));

  VOKT_ASSIGN_OR_RETURN(auto client, c.PlatformV2());
  api::DescribeResourceQueuesRequest req{.OrderBy = o.orderby,
                                         .Order = o.order,
                                         .Keyword = o.keyword,
                                         .KeywordType = o.keywordtype,
                                         .PageNumber = o.pagenumber,
                                         .PageSize = o.pagesize,
                                         .ResourcePoolID = poolID};
  // Just the requested page is fetched; nothing here goes on to the following ones.
  VOKT_ASSIGN_OR_RETURN(auto resp, client->DescribeResourceQueues(req), "failed to get queues");

  auto& out = io.out;
  out << row("name", "queudId", "opened", "queueType", "reclaimable", "disableOversell",
             "createdTime");
  const std::string& pool = poolID;
  for (size_t i = 0; i < resp.Queues.size(); ++i) {
    const auto& q = resp.Queues[i];
    // The first queue of these pools is the pool's root queue, not one to submit to.
    if (pool.starts_with("ypx") && i == 0) continue;
    if (pool.starts_with("vokt")) {
      // Managed pools: a queue with a children list stands for its children alone.
      if (q.Children) {
        // A queue with children A and B gives two rows here and three in the pools handled below.
        // A list that is present but empty prints nothing, not even the parent.
        for (const auto& child : *q.Children) out << queueRow(child, q);
      } else {
        out << queueRow(q, q);
      }
      // Without this the queue would be printed again by the code below.
      continue;
    }
    out << queueRow(q, q);
    if (q.Children) {
      // One level only: a child's own children are not visited.
      for (const auto& child : *q.Children) out << queueRow(child, q);
    }
  }
  return {};
}

util::Status runGet(Context& c, const QueueGetOptions& o, cli::Io& io) {
  if (o.args.empty()) return util::Fail("queue id  is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.PlatformV2());
  VOKT_ASSIGN_OR_RETURN(auto resp, client->DescribeResourceQueue(o.args[0]));
  // Encoded before the first write, so a failure leaves no half-printed queue.
  VOKT_ASSIGN_OR_RETURN(auto doc, codec::yaml::Encode(resp));
  io.out << "Queue : " << doc << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("list [--pool]", "List all queues");
  cmd->Long = "列出所有队列";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  auto& f = cmd->Flags();
  auto& o = cmd->Options<QueueListOptions>();
  f.String("pool", 'p', "", "Resource pool ID", &o.pool);
  f.String("orderby", 'o', "dec", "Sort field", &o.orderby);
  f.String("order", 'r', "", "Sort order", &o.order);
  f.String("keyword", 'k', "", "Keyword", &o.keyword);
  f.Int64("pagenumber", 'n', 3, "Page number", &o.pagenumber);
  f.Int64("pagesize", 's', 100, "Page size", &o.pagesize);
  f.String("keywordtype", 't', "", "Keyword type", &o.keywordtype);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runList(c, o, rc.io); };
  return cmd;
}

std::unique_ptr<cli::Command> getCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("get [--pool] QUEUE_NAME", "Get queue details");
  cmd->Long = "获取队列详情";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<QueueGetOptions>();
  cmd->Flags().String("pool", 'p', "", "Resource pool ID", &o.pool);
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.args = rc.args;
    return runGet(c, o, rc.io);
  };
  return cmd;
}

// The subcommands keep a reference to `c` in their handlers, so the Context must outlive the
// command tree.
std::unique_ptr<cli::Command> queueCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("queue", "Queue management commands");
  cmd->Long = "队列管理命令，用于管理Velto的任务队列";
  cmd->Args = cli::AnyArgs();
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    if (rc.args.empty()) return util::Fail("subcommand is required");
    return {};
  };
  cmd->AddCommand(listCmd(c));
  cmd->AddCommand(getCmd(c));
  return cmd;
}

}  // namespace vokt::cmd::queue
