#include "cmd/service/service.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/reply.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::service {

namespace {

struct ExportOptions {
  std::string serviceID;
  std::string output;
  std::string format = "json";
};

util::Status runExport(Context& c, const ExportOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(auto res, client.ServiceDetails({.ServiceId = o.serviceID}),
                        "failed to get service details");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));

  // Only the document, which `service update` and `service create` read back.
  VOKT_ASSIGN_OR_RETURN(auto json, codec::json::EncodeIndented(res.Service));
  VOKT_ASSIGN_OR_RETURN(auto word, cmd::documentFormat(o.format, true));
  VOKT_ASSIGN_OR_RETURN(auto text, cmd::exportText(json, word));
  VOKT_ASSIGN_OR_RETURN(auto target, cmd::exportTargetPath(o.output, res.Service.Name, word));
  // The document keeps the registry password so that it can be sent back; the file is then
  // readable by its owner only.
  VOKT_TRY(cmd::writeDocumentFile(target, text, hasPassword(res.Service)));
  // The file is named after the service, as the platform names it.
  io.out << util::AsVisible(target) << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceExportCmd(Context& c) {
  auto cmd = newServiceIdCommand(c, "export <serviceID>",
                                 "导出推理服务配置为 yaml/json (基于 DescribeService)", nullptr,
                                 runExport);
  auto& o = cmd->Options<ExportOptions>();
  cmd->Flags().String("output", 'o', "", "输出文件路径", &o.output);
  cmd->Flags().String("format", 'f', "json", "输出格式：json / yaml（默认 json，大小写不敏感）",
                      &o.format);
  return cmd;
}

}  // namespace vokt::cmd::service
