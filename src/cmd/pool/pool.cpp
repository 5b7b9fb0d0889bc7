#include "cmd/pool/pool.hpp"

#include <fmt/format.h>

#include <charconv>
#include <vector>

#include "cmd/shared/group.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/yaml.hpp"
#include "common/config.hpp"
#include "services/vokt/v2/interface.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace vokt::cmd::pool {

namespace api = services::vokt::v2::api;

namespace {

// One choice offered when picking the default pool: the pool and the type of its group.
struct poolEntry {
  api::ResourcePoolStatistic pool;
  std::string type;
};

// The number typed on one answer line; anything that is not a whole number, and the end of
// the input, read as 0 (which no list accepts).
int64_t readNumber(cli::Io& io) {
  auto line = io.ReadLine();
  if (!line) return 0;
  std::string_view s = util::TrimSpace(line->text);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return n;
}

struct PoolGetOptions {
  std::string pool;
};

util::Status runGet(Context& c, const PoolGetOptions& o, cli::Io& io) {
  auto client = c.PlatformV2();
  if (!client) {
    io.out << formatVisible("Error creating client: {} {}\n", c.Keys().Endpoint,
                            client.error().message());
    return util::PassUp(client);
  }
  VOKT_ASSIGN_OR_RETURN(std::string poolID, poolOrDefault(c, o.pool));
  VOKT_ASSIGN_OR_RETURN(auto resp, (*client)->DescribeResourcePool(poolID));
  VOKT_ASSIGN_OR_RETURN(auto doc, codec::yaml::Encode(resp), "failed to marshal to YAML");
  io.out << doc;
  return {};
}

util::Status runSet(Context& c, cli::Io& io) {
  auto& out = io.out;
  VOKT_ASSIGN_OR_RETURN(auto client, c.PlatformV2(), "failed to create client");
  VOKT_ASSIGN_OR_RETURN(auto overview, client->DescribeResourcePoolOverview(),
                        "failed to list pools");

  out << "Available pools:\n";
  std::vector<poolEntry> entries;
  for (const auto& group : overview.ResourcePoolsStatisticWithType) {
    out << formatVisible("Resource pool type is: {}\n", group.Type);
    for (const auto& st : group.ResourcePoolStatistics) {
      entries.push_back({st, group.Type});
      out << formatVisible("{}. {} ({})\n", entries.size(), st.ResourcePoolID, st.Name);
    }
  }
  out << "\nSelect pool (enter number): ";
  const int64_t poolNo = readNumber(io);
  if (poolNo < 1 || poolNo > static_cast<int64_t>(entries.size())) {
    return util::Fail("invalid pool selection");
  }
  const poolEntry& chosen = entries[static_cast<size_t>(poolNo - 1)];

  api::DescribeResourceQueuesRequest req;
  req.ResourcePoolID = chosen.pool.ResourcePoolID;
  VOKT_ASSIGN_OR_RETURN(auto queues, client->DescribeResourceQueues(req), "failed to list queues");

  out << "\nAvailable queues:\n";
  for (size_t k = 0; k < queues.Queues.size(); ++k) {
    const auto& q = queues.Queues[k];
    if (q.ResourcePoolID.starts_with("vokt-")) {
      // Managed pools are chosen by their parent queue; the children show what it holds.
      if (!q.Children) continue;
      for (const auto& child : *q.Children) {
        out << formatVisible("  {}. {} ({})\n", k + 1, child.QueueID, child.QueueName);
      }
    } else {
      out << formatVisible("{}. {} ({})\n", k + 1, q.QueueID, q.QueueName);
    }
  }
  out << "\nSelect queue (enter number): ";
  const int64_t queueNo = readNumber(io);
  if (queueNo < 1 || queueNo > static_cast<int64_t>(queues.Queues.size())) {
    return util::Fail("invalid queue selection");
  }
  const auto& queue = queues.Queues[static_cast<size_t>(queueNo - 1)];

  // The profile is read again now, after the answers. One that cannot be read any more
  // (damaged or removed meanwhile) is left as it is: replacing it would lose its keys.
  const std::string path = c.ProfilePath();
  auto loaded = c.ReadProfileAfresh();
  if (!loaded) {
    return failInLines("failed to load existing config file {}, it was left unchanged: {}", path,
                       loaded.error().message());
  }
  common::VoktCliConfig conf = std::move(*loaded);
  conf.DefaultPool = chosen.pool.ResourcePoolID;
  conf.DefaultQueue = chosen.type == "common" ? queue.QueueName : queue.QueueID;

  VOKT_TRY(util::MkdirAll(util::DirName(path), 0755), "failed to create config directory");
  // Written to a temporary file and renamed over the profile, so a failed write never
  // leaves a cut-off profile behind.
  VOKT_TRY(common::WriteProfileFile(path, conf), "failed to write config file");

  out << formatVisible("\nDefault pool set to: {} ({})\n", chosen.pool.ResourcePoolID,
                       chosen.pool.Name);
  out << formatVisible("Default queue set to: {} ({})\n", queue.QueueID, queue.QueueName);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> getCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("get", "Get pool info by id");
  cmd->Long = "根据资源池ID获取详细信息，如果不指定--pool则使用默认资源池";
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<PoolGetOptions>();
  cmd->Flags().String("pool", 'p', "", "Resource pool ID", &o.pool);
  cmd->Run = [&c, &o](cli::RunContext& rc) { return runGet(c, o, rc.io); };
  return cmd;
}

std::unique_ptr<cli::Command> setCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("set", "set default pool and default queue");
  cmd->Long = "设置默认资源池和默认队列。";
  cmd->Args = cli::AnyArgs();
  cmd->Run = [&c](cli::RunContext& rc) { return runSet(c, rc.io); };
  return cmd;
}

std::unique_ptr<cli::Command> poolCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("pool", "Pool management commands");
  cmd->Long = "资源池管理命令，用于Velto资源配置";
  cmd->Args = cli::AnyArgs();
  cmd->Run = requireSubcommand;
  cmd->AddCommand(listCmd(c));
  cmd->AddCommand(getCmd(c));
  cmd->AddCommand(setCmd(c));
  return cmd;
}

}  // namespace vokt::cmd::pool
