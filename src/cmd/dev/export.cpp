/*
 * Saves an instance's current settings as a document that can be edited and handed to the update
 * command. runExport fetches the detail, copies the editable part into the record used for
 * creation, encodes it as JSON and turns that text into the chosen format. It then writes the file
 * and prints its path, so output appears only once the file is written.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"
#include "codec/json.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

struct ExportOptions {
  std::string devID;
  std::string output;
  std::string format = "json";
};

util::Status runExport(Context& c, const ExportOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.QueryDevInstanceDetail({.DevInstanceId = o.devID}),
                        "failed to get dev details");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));

  const api::DevInstanceDetail& d = res.DevInstance;
  // Only what a create document can hold is copied. Status, times and login details of the
  // instance are left behind, as they describe its present state and are not settings to send
  // back.
  const api::CreateDevInstanceArgs doc{.Name = d.Name,
                                       .Id = d.ID,
                                       .Conf = d.Conf,
                                       .VisibleScope = d.VisibleScope,
                                       .Notify = d.Notify,
                                       .IsPublicMgmt = d.IsPublicMgmt,
                                       .Creator = d.Creator,
                                       .CreatorID = d.CreatorID};
  // JSON is made whatever the format; exportText starts from this text.
  VOKT_ASSIGN_OR_RETURN(auto json, codec::json::EncodeIndented(doc));
  VOKT_ASSIGN_OR_RETURN(auto fmt, cmd::documentFormat(o.format, true));
  VOKT_ASSIGN_OR_RETURN(auto text, cmd::exportText(json, fmt));
  // The path takes the format as an input, so the format has to be resolved first.
  VOKT_ASSIGN_OR_RETURN(auto target, cmd::exportTargetPath(o.output, doc.Name, fmt));
  // The document is meant to be edited and sent back, so a registry password stays in it; the
  // file is then readable by its owner only.
  VOKT_TRY(cmd::writeDocumentFile(target, text, holdsSecret(doc.Conf)));
  // The file is named after the instance, as the platform names it.
  io.out << util::AsVisible(target) << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevExportCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "export <devID>",
                                "导出开发机配置为 yaml/json (基于 DescribeDevInstance)", runExport);
  auto& o = cmd->Options<ExportOptions>();
  cmd->Flags().String("output", 'o', "", "输出文件路径", &o.output);
  cmd->Flags().String("format", 'f', "json", "输出格式：json / yaml（默认 json，大小写不敏感）",
                      &o.format);
  return cmd;
}

}  // namespace vokt::cmd::dev
