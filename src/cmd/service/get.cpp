/*
 * Fetches the details of one service and prints them as YAML, JSON or a table. The reply is masked
 * in place once the API error check has passed, and each output path then works on that same
 * masked object. YAML is the default, and a format other than yaml or json ends in the table.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/reply.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

void renderTable(std::ostream& out, const std::string& serviceID,
                 const api::ServiceDetailsResult& d) {
  // Rows share this helper, so each value passes through AsVisible and starts after a label padded
  // to 20 columns.
  auto line = [&](std::string_view label, std::string_view value) {
    out << util::PadRight(label, 20) << " " << util::AsVisible(value) << "\n";
  };
  const auto& stat = d.Status.BriefStat;
  line("Service ID", serviceID);
  line("Name", d.Service.Name);
  line("Status", serviceStatusText(stat.Status));
  line("Instances", fmt::format("available {} / total {}", stat.AvailableIns, stat.TotalIns));
  line("Creator", d.Creator);
  line("Created At", cmd::formatLocalTime(d.CreatedAt));
  line("Updated At", cmd::formatLocalTime(d.UpdatedAt));
  if (!stat.Reason.empty()) line("Status Reason", stat.Reason);
  const auto& pool = d.Service.ResourcePool;
  if (!pool.ResourcePoolId.empty()) {
    line("Pool/Queue",
         fmt::format("{} / {} ({})", pool.ResourcePoolName, pool.QueueName, pool.ResourcePoolId));
  }
  const auto& ips = d.Status.AccessIPs;
  // One address is enough for the row; the missing one is then left blank.
  if (!ips.Internal.empty() || !ips.External.empty()) {
    line("Access IPs", fmt::format("internal: {}  external: {}", ips.Internal, ips.External));
  }
  if (d.Service.Containers) {
    for (const auto& c : *d.Service.Containers) {
      line("Container",
           fmt::format("{}: {}C/{}G {}*{} image: {}", c.Name, c.Cpus, c.Memory,
                       d.Service.AcceleratorType, c.AcceleratorCount, c.Image.ImageUrl));
    }
  }
}

// The reply as it may be shown: registry passwords of the document and of every instance's
// containers masked.
void maskDetails(api::ServiceDetailsResult& d) {
  maskPasswords(d.Service);
  if (!d.Instances) return;
  for (auto& ins : *d.Instances) {
    if (!ins.Containers) continue;
    for (auto& c : *ins.Containers) {
      // An empty password stays empty, so the output still shows whether one was set.
      if (!c.Container.Image.Password.empty()) c.Container.Image.Password = cmd::kMaskedSecret;
    }
  }
}

struct GetOptions {
  std::string serviceID;
  std::string output;
};

util::Status runGet(Context& c, const GetOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.ServiceDetails({.ServiceId = o.serviceID}),
                        "failed to get service details");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  // Has to stay ahead of the format branches: YAML and JSON encode the whole reply, passwords
  // included.
  maskDetails(res);

  const std::string format = util::ToLowerASCII(o.output);
  if (format.empty() || format == "yaml") {
    // The YAML is converted from the JSON encoding, so it takes its keys from there instead of
    // needing a mapping of its own.
    VOKT_ASSIGN_OR_RETURN(auto json, codec::json::Encode(res), "failed to marshal service details");
    VOKT_ASSIGN_OR_RETURN(auto yaml, cmd::genericYAMLFromJSON(json), "failed to convert to YAML");
    io.out << yaml;
    return {};
  }
  if (format == "json") return cmd::printJSON(io.out, res);
  renderTable(io.out, o.serviceID, res);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceGetCmd(Context& c) {
  auto cmd = newServiceIdCommand(c, "get <serviceID>", "查询推理服务详情 (DescribeService)",
                                 nullptr, runGet);
  cmd->Flags().String("output", 'o', "",
                      "输出格式：table / json / yaml（缺省为 yaml，大小写不敏感）",
                      &cmd->Options<GetOptions>().output);
  return cmd;
}

}  // namespace vokt::cmd::service
