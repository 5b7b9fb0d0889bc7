/*
 * Lists the pods of one training job. There is no separate pod query here: runList settles the
 * pool and queue, fetches the whole job with GetJob and passes the pod list inside the answer to
 * displayPods. The job id travels as the first positional argument, which the Run closure copies
 * into the options before runList reads it.
 */
#include "cmd/pod/pod.hpp"

#include <string_view>

#include "cmd/shared/group.hpp"
#include "cmd/shared/resolve.hpp"
#include "cmd/shared/visible.hpp"
#include "services/vokt/interface.hpp"
#include "util/text.hpp"

namespace vokt::cmd::pod {

namespace api = services::vokt::api::v1;

// Titles and pods share one lambda and so the same column widths. With no pods the header line is
// still printed.
void displayPods(std::ostream& out, const std::vector<api::OpenAPIPod>& pods) {
  auto line = [&](std::string_view replicaType, std::string_view name, std::string_view ns,
                  std::string_view phase, std::string_view status, std::string_view ip,
                  std::string_view nodeName, std::string_view created) {
    out << visibleCell(replicaType, 15) << ' ' << visibleCell(name, 30) << ' '
        << visibleCell(ns, 12) << ' ' << visibleCell(phase, 10) << ' ' << visibleCell(status, 10)
        << ' ' << visibleCell(ip, 10) << ' ' << visibleCell(nodeName, 10) << ' '
        << visibleCell(created, 25) << '\n';
  };
  line("replicaType", "name", "namespace", "podPhase", "status", "podIP", "nodeName",
       "creationTimestamp");
  for (const auto& p : pods) {
    line(p.ReplicaType, p.ObjectMeta.Name, p.ObjectMeta.Namespace, p.PodStatus.PodPhase,
         p.PodStatus.Status, p.PodIP, p.NodeName, p.ObjectMeta.CreationTimestamp);
  }
}

namespace {

// The flags of `pod list` and its arguments, the job id first.
struct PodListOptions {
  std::vector<std::string> args;
  std::string pool;
  std::string queue;
};

util::Status runList(Context& c, const PodListOptions& o, cli::Io& io) {
  // The command accepts any number of arguments, so a missing id is caught here, before a client
  // is built; arguments after the first are ignored.
  if (o.args.empty()) return util::Fail("job ID is required");
  const std::string& jobID = o.args[0];

  VOKT_ASSIGN_OR_RETURN(std::string poolID, poolOrDefault(c, o.pool));
  // Normalizing comes after the fallback, so an id from the flag and a default one are treated
  // alike.
  poolID = normalizePoolID(poolID);

  VOKT_ASSIGN_OR_RETURN(auto queue, GetQueueID(c, o.queue));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Platform());
  VOKT_ASSIGN_OR_RETURN(
      auto detail, client->GetJob({.JobID = jobID, .ResourcePoolID = poolID, .QueueID = queue}),
      "failed to get job details");

  // A job may come without a pod list. A named empty vector lets both arms of the conditional
  // below refer to an existing object, so the pods are not copied.
  static const std::vector<api::OpenAPIPod> kNone;
  const auto& podList = detail.Result.PodList;
  displayPods(io.out, podList ? podList->Pods : kNone);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("list [jobID]", "List pods");
  cmd->Long = "列出所有Pod";
  cmd->Aliases = {"ls"};
  cmd->Args = cli::AnyArgs();
  auto& o = cmd->Options<PodListOptions>();
  cmd->Flags().String("pool", 'p', "", "Resource pool ID (optional)", &o.pool);
  cmd->Flags().String("queue", 'q', "", "队列ID", &o.queue);
  cmd->Run = [&c, &o](cli::RunContext& rc) {
    o.args = rc.args;
    return runList(c, o, rc.io);
  };
  return cmd;
}

std::unique_ptr<cli::Command> podCmd(Context& c) {
  auto cmd = std::make_unique<cli::Command>("pod", "Pod management commands");
  cmd->Long = "Pod管理命令，用于管理Velto的Pod实例";
  cmd->Args = cli::AnyArgs();
  cmd->Run = requireSubcommand;
  cmd->AddCommand(listCmd(c));
  return cmd;
}

}  // namespace vokt::cmd::pod
