/*
 * Shows the detail of one instance as YAML, JSON or a table of labelled lines. runGet fetches and
 * checks the reply, then picks the form from the lowercased --output value. The two document forms
 * print the whole detail and so go through maskSecrets first; the table prints selected fields,
 * and the registry password is not among them.
 */
#include <fmt/format.h>

#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/local_time.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/status_names.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/text.hpp"

namespace vokt::cmd::dev {

namespace {

// An empty output means YAML.
struct GetOptions {
  std::string devID;
  std::string output;
};

// Sections the reply leaves out are skipped, so their labels do not appear at all.
void renderTable(std::ostream& out, const api::QueryDevInstanceDetailResult& reply) {
  const api::DevInstanceDetail& d = reply.DevInstance;
  // Labels are literals from this function; the values come from the reply, so they alone pass
  // through AsVisible.
  auto line = [&out](std::string_view label, std::string_view value) {
    out << util::PadRight(label, 20) << " " << util::AsVisible(value) << "\n";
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
      // Four CPUs and 16 of memory give "4C/16G"; two accelerators of type X make it "4C/16G X*2".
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

util::Status runGet(Context& c, const GetOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.QueryDevInstanceDetail({.DevInstanceId = o.devID}),
                        "failed to get dev details");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));

  const std::string format = util::ToLowerASCII(o.output);
  // Any value other than these three, not just "table", falls through to the table.
  if (format.empty() || format == "yaml" || format == "json") {
    // The mask is put on a copy, before either encoder sees it, and the reply itself stays
    // unchanged.
    api::DevInstanceDetail shown = res.DevInstance;
    maskSecrets(shown.Conf);
    if (format == "json") return cmd::printJSON(io.out, shown);
    VOKT_ASSIGN_OR_RETURN(auto yaml, cmd::genericYAML(shown));
    io.out << yaml;
    return {};
  }
  renderTable(io.out, res);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevGetCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "get <devID>", "查询开发机详情 (DescribeDevInstance)", runGet);
  cmd->Flags().String("output", 'o', "", "输出格式：table / json / yaml（缺省为 yaml）",
                      &cmd->Options<GetOptions>().output);
  return cmd;
}

}  // namespace vokt::cmd::dev
