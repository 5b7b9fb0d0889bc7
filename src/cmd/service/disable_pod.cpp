/*
 * Takes one instance of a service out of traffic, or puts it back, with a single BlockPod call.
 * The flags are bound to a DisablePodOptions that runDisablePod later reads, and one boolean sets
 * both the direction sent to the platform and the success message printed.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"

namespace vokt::cmd::service {

namespace {

struct DisablePodOptions {
  std::string serviceID;
  std::string instanceID;
  bool block = true;
};

util::Status runDisablePod(Context& c, const DisablePodOptions& o, cli::Io& io) {
  // The flag's default is an empty string, so a missing flag is noticed only here, before a client
  // is built.
  if (o.instanceID.empty()) return util::Fail("--instance-id/-i is required");
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(
      auto res,
      client.BlockPod({.ServiceId = o.serviceID, .InstanceId = o.instanceID, .Block = o.block}),
      "failed to operate pod traffic");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  if (o.block) {
    io.out << fmt::format("instance {} has been blocked from traffic.\n", o.instanceID);
  } else {
    io.out << fmt::format("instance {} traffic has been restored.\n", o.instanceID);
  }
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceDisablePodCmd(Context& c) {
  auto cmd = newServiceIdCommand(
      c, "disable-service-pod <serviceID>", "摘除/恢复 Pod 流量 (DisableServicePod)",
      "摘除（--block=true）或恢复（--block=false）指定 Pod 的流量", runDisablePod);
  auto& o = cmd->Options<DisablePodOptions>();
  cmd->Flags().String("instance-id", 'i', "", "实例 ID（必填）", &o.instanceID);
  // Blocking is the default; restoring traffic takes an explicit --block=false.
  cmd->Flags().Bool("block", 0, true, "true=摘除流量 / false=恢复流量", &o.block);
  return cmd;
}

}  // namespace vokt::cmd::service
