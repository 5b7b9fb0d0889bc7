#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevUpdateCmd(Context& c) {
  auto rec = std::make_shared<DevUpdateCmd>();
  rec->ctx = &c;
  auto cmd = oneInstanceCommand(rec, "update <devID>", "更新开发机配置 (ModifyDevInstance)");
  cmd->Long =
      "更新开发机配置。需通过 -f 指定完整的配置文件 (yaml/json)，\n建议先使用 'vokt dev export "
      "<devID>' 导出后修改再提交。";
  cmd->Flags().String("file", 'f', "", "更新配置文件 (yaml/json)，必填", &rec->file);
  return cmd;
}

util::Status DevUpdateCmd::run(cli::Io& io, const std::string& devID) const {
  if (file.empty()) {
    return util::Fail(
        "--file/-f is required, use 'vokt dev export <devID>' to export current config");
  }
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(file, util::kDocumentFileLimit));
  api::CreateDevInstanceArgs doc;
  if (auto st = cmd::yamlOrJSONUnmarshal(data, doc); !st) {
    return util::Failf("failed to parse config file: {}", st.error().message());
  }
  doc.Id = devID;
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.UpdateDevInstance(doc);
  if (!res) return util::Failf("failed to update dev: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << "dev " << devID << " has been updated successfully\n";
  return {};
}

}  // namespace vokt::cmd::dev
