#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"
#include "cmd/shared/visible.hpp"

namespace vokt::cmd::service {

namespace {

struct ServiceExportCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string output;
  std::string format = "json";

  util::Status run(cli::Io& io, const std::string& serviceID) {
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    auto res = client.ServiceDetails({.ServiceId = serviceID});
    if (!res) return util::Failf("failed to get service details: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;

    // Only the document, which `service update` and `service create` read back.
    VOKT_ASSIGN_OR_RETURN(auto json, codec::json::EncodeIndented(res->Service));
    VOKT_ASSIGN_OR_RETURN(auto word, cmd::documentFormat(format, true));
    VOKT_ASSIGN_OR_RETURN(auto text, cmd::exportText(json, word));
    VOKT_ASSIGN_OR_RETURN(auto target, cmd::exportTargetPath(output, res->Service.Name, word));
    // The document keeps the registry password so that it can be sent back; the file is then
    // readable by its owner only.
    if (auto st = cmd::writeDocumentFile(target, text, hasPassword(res->Service)); !st) {
      return st;
    }
    // The file is named after the service, as the platform names it.
    io.out << util::Visible(target) << "\n";
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceExportCmd(Context& c) {
  auto rec = std::make_shared<ServiceExportCmd>();
  auto cmd = newServiceIdCommand(c, rec, "export <serviceID>",
                                 "导出推理服务配置为 yaml/json (基于 DescribeService)");
  cmd->Flags().String("output", 'o', "", "输出文件路径", &rec->output);
  cmd->Flags().String("format", 'f', "json", "输出格式：json / yaml（默认 json，大小写不敏感）",
                      &rec->format);
  return cmd;
}

}  // namespace vokt::cmd::service
