/*
 * Sends an edited YAML or JSON configuration file to an existing inference service as its update.
 * The command built at the end fills an options record from its argument and two flags, then
 * passes it to the run function. From there data goes one way: file text, parsed configuration, a
 * reduced record of the members to send, JSON body, API call. Each step returns its error at once,
 * so a missing or malformed file ends the run before a client is made or a request goes out.
 */
#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/documents.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/inference/v2/service.hpp"
#include "util/fs.hpp"

namespace vokt::cmd::service {

namespace {

// The members of a document that an update may change, with their keys in byte order: the
// network settings (`access`), `workloadType` and `hpa` are never sent from here.
struct serviceUpdateBody {
  std::string acceleratorType;
  // Optional, so a list that was never given stays distinct from an empty one.
  std::optional<std::vector<api::ContainerConf>> containers;
  api::DeployConf deploy;
  int32_t instanceCount = 0;
  api::LogConf log;
  api::Misc misc;
  std::string name;
  api::ResourcePoolConf resourcePool;
  api::StorageConf storage;
};
// clang-format off
VOKT_RECORD(serviceUpdateBody,
    VOKT_FIELD(acceleratorType, "acceleratorType"),
    VOKT_FIELD(containers, "containers"),
    VOKT_FIELD(deploy, "deploy"),
    VOKT_FIELD(instanceCount, "instanceCount"),
    VOKT_FIELD(log, "log"),
    VOKT_FIELD(misc, "misc"),
    VOKT_FIELD(name, "name"),
    VOKT_FIELD(resourcePool, "resourcePool"),
    VOKT_FIELD(storage, "storage"));
// clang-format on

struct UpdateOptions {
  std::string serviceID;
  std::string file;
  std::string description;
};

util::Status runUpdate(Context& c, const UpdateOptions& o, cli::Io& io) {
  if (o.file.empty()) {
    return util::Fail(
        "--file/-f is required, use 'vokt service export <serviceID>' to export current config");
  }
  VOKT_ASSIGN_OR_RETURN(auto data, util::ReadFile(o.file, util::kDocumentFileLimit));
  // Nothing here reads the service's present settings to fill gaps: a member the file leaves out
  // keeps the value of a fresh ServiceConf. Hence the file has to be complete.
  api::ServiceConf conf;
  VOKT_TRY(cmd::yamlOrJSONUnmarshal(data, conf), "failed to parse config file");
  // Designated initializers must follow the order of the struct's declaration. A new member needs
  // a line here as well as a VOKT_FIELD entry, or it silently keeps its default.
  const serviceUpdateBody params{.acceleratorType = conf.AcceleratorType,
                                 .containers = conf.Containers,
                                 .deploy = conf.Deploy,
                                 .instanceCount = conf.InstanceCount,
                                 .log = conf.Log,
                                 .misc = conf.Misc,
                                 .name = conf.Name,
                                 .resourcePool = conf.ResourcePool,
                                 .storage = conf.Storage};
  VOKT_ASSIGN_OR_RETURN(auto body, jsonRequestBody(params, "update params"));

  // The profile is read only once the file is known to be good.
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  // The body above is what is sent; the arguments carry only the query's keys.
  api::UpdateServiceArgs args;
  args.ServiceId = o.serviceID;
  args.Description = o.description;
  VOKT_ASSIGN_OR_RETURN(auto res, api::UpdateService(*client.GetQizClient(), body, args),
                        "failed to update service");
  // A call can succeed and still bring back an error code in its reply, so this comes before the
  // success line is printed.
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << fmt::format("service {} has been updated successfully\n", o.serviceID);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceUpdateCmd(Context& c) {
  auto cmd = newServiceIdCommand(
      c, "update <serviceID>", "更新推理服务 (ModifyService)",
      "更新推理服务配置。需通过 -f 指定完整的配置文件 (yaml/json)，\n"
      "建议先使用 'vokt service export <serviceID>' 导出后修改再提交。\n\n"
      "注意：仅支持修改 acceleratorType/instanceCount/storage/containers/log/deploy/misc。\n"
      "name 和 resourcePool 虽可传入但不可修改；serverless 资源池的服务可能因 API 限制无法更新。",
      runUpdate);
  // The flags write straight into this record through the pointers below. Its type must be the one
  // runUpdate takes.
  auto& o = cmd->Options<UpdateOptions>();
  cmd->Flags().String("file", 'f', "", "更新配置文件 (yaml/json)，必填", &o.file);
  cmd->Flags().String("description", 'd', "", "更新描述", &o.description);
  return cmd;
}

}  // namespace vokt::cmd::service
