#include "cmd/queue/queue.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "cmd/platform.hpp"
#include "codec/time.hpp"
#include "codec/yaml.hpp"
#include "common/config.hpp"
#include "util/text.hpp"

namespace vokt::cmd::queue {

namespace api = services::vokt::v2::api;

namespace {

std::string row(std::string_view name, std::string_view id, std::string_view opened,
                std::string_view type, std::string_view reclaimable,
                std::string_view disableOversell, std::string_view created) {
  using util::PadRight;
  return PadRight(name, 35) + " " + PadRight(id, 25) + " " + PadRight(opened, 15) + " " +
         PadRight(type, 12) + " " + PadRight(reclaimable, 14) + " " + PadRight(disableOversell, 18) +
         " " + PadRight(created, 25) + "\n";
}

const char* titled(bool b) { return b ? "True" : "False"; }

// A queue's row; a child row shows its parent's reclaimable and oversell texts.
std::string queueRow(const api::QueueSpec& q, const api::QueueSpec& top) {
  return row(q.QueueName, q.QueueID, q.Opened ? "true" : "false", q.QueueType,
             titled(top.Reclaimable), titled(top.DisableOversell),
             codec::Time::FromUnix(q.CreatedAt.Unix()).Format());
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("list [--pool]", "List all queues");
  cmd->Long = "列出所有队列";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  auto& f = cmd->Flags();
  f.String("pool", 'p', "", "Resource pool ID");
  f.String("orderby", 'o', "dec", "Sort field");
  f.String("order", 'r', "", "Sort order");
  f.String("keyword", 'k', "", "Keyword");
  f.Int64("pagenumber", 'n', 3, "Page number");
  f.Int64("pagesize", 's', 100, "Page size");
  f.String("keywordtype", 't', "", "Keyword type");
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    auto poolID = rc.Get<std::string>("pool");
    if (!poolID) return std::unexpected(poolID.error());
    if (poolID->empty()) {
      auto conf = common::LoadVoktConf(common::GetConfFile());
      if (!conf) return util::Failf("failed to load config: {}", conf.error().message());
      if (conf->DefaultPool.empty()) {
        return util::Fail(
            "no default pool set, please use 'vokt pool set' to set a default pool");
      }
      *poolID = conf->DefaultPool;
    }
    auto orderBy = rc.Get<std::string>("orderby");
    if (!orderBy) return std::unexpected(orderBy.error());
    auto order = rc.Get<std::string>("order");
    if (!order) return std::unexpected(order.error());
    auto keyword = rc.Get<std::string>("keyword");
    if (!keyword) return std::unexpected(keyword.error());
    auto pageNumber = rc.Get<int64_t>("pagenumber");
    if (!pageNumber) return std::unexpected(pageNumber.error());
    auto pageSize = rc.Get<int64_t>("pagesize");
    if (!pageSize) return std::unexpected(pageSize.error());
    auto keywordType = rc.Get<std::string>("keywordtype");
    if (!keywordType) return std::unexpected(keywordType.error());

    auto client = NewPlatformV2Client();
    if (!client) return std::unexpected(client.error());
    api::DescribeResourceQueuesRequest req{.OrderBy = *orderBy,
                                           .Order = *order,
                                           .Keyword = *keyword,
                                           .KeywordType = *keywordType,
                                           .PageNumber = *pageNumber,
                                           .PageSize = *pageSize,
                                           .ResourcePoolID = *poolID};
    auto resp = (*client)->DescribeResourceQueues(req);
    if (!resp) return util::Failf("failed to get queues: {}", resp.error().message());

    auto& out = rc.io.out;
    out << row("name", "queudId", "opened", "queueType", "reclaimable", "disableOversell",
               "createdTime");
    const std::string& pool = *poolID;
    for (size_t i = 0; i < resp->Queues.size(); ++i) {
      const auto& q = resp->Queues[i];
      // The first queue of these pools is the pool's root queue, not one to submit to.
      if (pool.starts_with("ypx") && i == 0) continue;
      if (pool.starts_with("vokt")) {
        // Managed pools: a queue with a children list stands for its children alone.
        if (q.Children) {
          for (const auto& child : *q.Children) out << queueRow(child, q);
        } else {
          out << queueRow(q, q);
        }
        continue;
      }
      out << queueRow(q, q);
      if (q.Children) {
        for (const auto& child : *q.Children) out << queueRow(child, q);
      }
    }
    return {};
  };
  return cmd;
}

std::unique_ptr<cli::Command> getCmd(Context&) {
  auto cmd = std::make_unique<cli::Command>("get [--pool] QUEUE_NAME", "Get queue details");
  cmd->Long = "获取队列详情";
  cmd->Args = cli::AnyArgs();
  cmd->Flags().String("pool", 'p', "", "Resource pool ID");
  cmd->Run = [](cli::RunContext& rc) -> util::Status {
    if (rc.args.empty()) return util::Fail("queue id  is required");
    auto client = NewPlatformV2Client();
    if (!client) return std::unexpected(client.error());
    auto resp = (*client)->DescribeResourceQueue(rc.args[0]);
    if (!resp) return std::unexpected(resp.error());
    auto doc = codec::yaml::Encode(*resp);
    if (!doc) return std::unexpected(doc.error());
    rc.io.out << "Queue : " << *doc << "\n";
    return {};
  };
  return cmd;
}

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
