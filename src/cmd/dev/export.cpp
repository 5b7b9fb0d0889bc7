#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevExportCmd(Context& c) {
  auto rec = std::make_shared<DevExportCmd>();
  rec->ctx = &c;
  auto cmd = oneInstanceCommand(rec, "export <devID>",
                                "导出开发机配置为 yaml/json (基于 DescribeDevInstance)");
  cmd->Flags().String("output", 'o', "", "输出文件路径", &rec->output);
  cmd->Flags().String("format", 'f', "json", "输出格式：json / yaml（默认 json，大小写不敏感）",
                      &rec->format);
  return cmd;
}

util::Status DevExportCmd::run(cli::Io& io, const std::string& devID) const {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.QueryDevInstanceDetail({.DevInstanceId = devID});
  if (!res) return util::Failf("failed to get dev details: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;

  const api::DevInstanceDetail& d = res->DevInstance;
  const api::CreateDevInstanceArgs doc{.Name = d.Name,
                                       .Id = d.ID,
                                       .Conf = d.Conf,
                                       .VisibleScope = d.VisibleScope,
                                       .Notify = d.Notify,
                                       .IsPublicMgmt = d.IsPublicMgmt,
                                       .Creator = d.Creator,
                                       .CreatorID = d.CreatorID};
  VOKT_ASSIGN_OR_RETURN(auto json, codec::json::EncodeIndented(doc));
  VOKT_ASSIGN_OR_RETURN(auto fmt, cmd::documentFormat(format, true));
  VOKT_ASSIGN_OR_RETURN(auto text, cmd::exportText(json, fmt));
  VOKT_ASSIGN_OR_RETURN(auto target, cmd::exportTargetPath(output, doc.Name, fmt));
  // The document is meant to be edited and sent back, so a registry password stays in it; the
  // file is then readable by its owner only.
  if (auto st = cmd::writeDocumentFile(target, text, holdsSecret(doc.Conf)); !st) return st;
  // The file is named after the instance, as the platform names it.
  io.out << util::Visible(target) << "\n";
  return {};
}

}  // namespace vokt::cmd::dev
