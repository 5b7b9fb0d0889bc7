#include <fmt/format.h>

#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevGetCmd(Context& c) {
  auto rec = std::make_shared<DevGetCmd>();
  rec->ctx = &c;
  auto cmd = oneInstanceCommand(rec, "get <devID>", "查询开发机详情 (DescribeDevInstance)");
  cmd->Flags().String("output", 'o', "", "输出格式：table / json / yaml（缺省为 yaml）",
                      &rec->output);
  return cmd;
}

util::Status DevGetCmd::run(cli::Io& io, const std::string& devID) const {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.QueryDevInstanceDetail({.DevInstanceId = devID});
  if (!res) return util::Failf("failed to get dev details: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;

  const std::string format = util::ToLowerASCII(output);
  if (format.empty() || format == "yaml" || format == "json") {
    api::DevInstanceDetail shown = res->DevInstance;
    maskSecrets(shown.Conf);
    if (format == "json") return cmd::printJSON(io.out, shown);
    VOKT_ASSIGN_OR_RETURN(auto yaml, cmd::genericYAML(shown));
    io.out << yaml;
    return {};
  }
  renderTable(io.out, *res);
  return {};
}

void DevGetCmd::renderTable(std::ostream& out,
                            const api::QueryDevInstanceDetailResult& reply) const {
  const api::DevInstanceDetail& d = reply.DevInstance;
  auto line = [&out](std::string_view label, std::string_view value) {
    out << util::PadRight(label, 20) << " " << util::Visible(value) << "\n";
  };
  line("ID", d.ID);
  line("Name", d.Name);
  line("Status", cmd::devStatusText(d.Status));
  line("Status Reason", d.StatusReason);
  line("Region", d.Region);
  line("Creator", fmt::format("{} ({})", d.Creator, d.CreatorID));
  line("Created At", cmd::formatLocalTime(d.CreatedAt));
  line("Updated At", cmd::formatLocalTime(d.UpdatedAt));
  if (d.Conf) {
    if (const auto& p = d.Conf->ResourcePool) {
      line("Pool/Queue", fmt::format("{} / {}", p->ResourcePoolName, p->QueueName));
    }
    if (const auto& r = d.Conf->Resources) {
      std::string text = fmt::format("{}C/{}G", r->CPUs, r->Memory);
      if (r->AcceleratorCount > 0) {
        text += fmt::format(" {}*{}", r->AcceleratorType, r->AcceleratorCount);
      }
      line("Resources", text);
    }
    if (d.Conf->Image) line("Image", d.Conf->Image->ImageURL);
  }
  if (const auto& s = d.ServiceInstanceInfo) line("NodeIP/PodName", s->NodeIP + " / " + s->PodName);
  if (const auto& l = d.LoginInfo) {
    if (!l->Jupyter.URL.empty()) line("Jupyter URL", l->Jupyter.URL);
    if (!l->Vscode.URL.empty()) line("VSCode URL", l->Vscode.URL);
  }
}

}  // namespace vokt::cmd::dev
