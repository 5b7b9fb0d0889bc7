/*
 * Replaces an instance's settings with those of a YAML or JSON document. runUpdate reads and
 * parses the file before it makes a client, so an unreadable or malformed document ends the
 * command with nothing sent.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/dev/client.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::dev {

namespace {

struct UpdateOptions {
  std::string devID;
  std::string file;
};

util::Status runUpdate(Context& c, const UpdateOptions& o, cli::Io& io) {
  // The message names the export command, whose output has the form expected here.
  if (o.file.empty()) {
    return util::Fail(
        "--file/-f is required, use 'vokt dev export <devID>' to export current config");
  }
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(o.file, util::kDocumentFileLimit));
  api::CreateDevInstanceArgs doc;
  VOKT_TRY(cmd::yamlOrJSONUnmarshal(data, doc), "failed to parse config file");
  // The id from the command line overrides any id in the file, so a document exported from one
  // instance can be applied to another.
  doc.Id = o.devID;
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.UpdateDevInstance(doc), "failed to update dev");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << "dev " << o.devID << " has been updated successfully\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevUpdateCmd(Context& c) {
  auto cmd =
      oneInstanceCommand(c, "update <devID>", "更新开发机配置 (ModifyDevInstance)", runUpdate);
  cmd->Long =
      "更新开发机配置。需通过 -f 指定完整的配置文件 (yaml/json)，\n建议先使用 'vokt dev export "
      "<devID>' 导出后修改再提交。";
  cmd->Flags().String("file", 'f', "", "更新配置文件 (yaml/json)，必填",
                      &cmd->Options<UpdateOptions>().file);
  return cmd;
}

}  // namespace vokt::cmd::dev
