#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/reply.hpp"
#include "util/text.hpp"

namespace vokt::cmd::service {

namespace {

// The words of a switch in any letter case: true/1/on/yes and false/0/off/no. Any other text,
// the empty one included, is refused rather than read as "off", so a typo never switches public
// access off unnoticed.
util::Result<bool> parseBool(std::string_view text) {
  const std::string s = util::ToLowerASCII(text);
  if (s == "1" || s == "on" || s == "yes" || s == "true") return true;
  if (s == "0" || s == "off" || s == "no" || s == "false") return false;
  return util::Failf(
      "invalid value {} for --public-access: use one of true/false, 1/0, on/off, yes/no (any "
      "letter case)",
      util::Quote(text));
}

struct NetConfigOptions {
  std::string serviceID;
  std::string publicAccess = "false";
  std::string eip;
};

util::Status runNetConfig(Context& c, const NetConfigOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(const bool enable, parseBool(o.publicAccess));
  VOKT_ASSIGN_OR_RETURN(auto client, c.Inference());
  VOKT_ASSIGN_OR_RETURN(
      auto res, client.PubAccess({.ServiceId = o.serviceID, .PublicAccess = enable, .Eip = o.eip}),
      "failed to configure public access");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << fmt::format("public access {} successfully\n", enable ? "enabled" : "disabled");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewServiceNetConfigCmd(Context& c) {
  auto cmd = newServiceIdCommand(
      c, "net-config <serviceID>", "配置公网访问 (ModifyServiceNetConfig)",
      "开启/关闭推理服务的公网访问（仅 AI 原生网关 aiGateway 类型支持，WUQ 负载均衡类型不支持）。"
      "示例: vokt service net-config <id> --public-access true",
      runNetConfig);
  auto& o = cmd->Options<NetConfigOptions>();
  cmd->Flags().String("public-access", 0, "false", "开启/关闭公网访问 (true/false)",
                      &o.publicAccess);
  cmd->Flags().String("eip", 0, "", "绑定的弹性公网 IP（可选）", &o.eip);
  return cmd;
}

}  // namespace vokt::cmd::service
