#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"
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

struct ServiceNetConfigCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;
  std::string publicAccess = "false";
  std::string eip;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    VOKT_ASSIGN_OR_RETURN(const bool enable, parseBool(publicAccess));
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    auto res = client.PubAccess({.ServiceId = serviceID, .PublicAccess = enable, .Eip = eip});
    if (!res) return util::Failf("failed to configure public access: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
    io.out << fmt::format("public access {} successfully\n", enable ? "enabled" : "disabled");
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceNetConfigCmd(Context& c) {
  auto rec = std::make_shared<ServiceNetConfigCmd>();
  auto cmd = newServiceIdCommand(c, rec, "net-config <serviceID>",
                                 "配置公网访问 (ModifyServiceNetConfig)");
  cmd->Long =
      "开启/关闭推理服务的公网访问（仅 AI 原生网关 aiGateway 类型支持，WUQ 负载均衡类型不支持）。"
      "示例: vokt service net-config <id> --public-access true";
  cmd->Flags().String("public-access", 0, "false", "开启/关闭公网访问 (true/false)",
                      &rec->publicAccess);
  cmd->Flags().String("eip", 0, "", "绑定的弹性公网 IP（可选）", &rec->eip);
  return cmd;
}

}  // namespace vokt::cmd::service
