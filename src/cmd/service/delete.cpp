#include <fmt/format.h>

#include "cmd/service/service.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::service {

namespace {

struct ServiceDeleteCmd {
  Context* ctx = nullptr;
  cli::Command* cmd = nullptr;

  util::Status run(cli::Io& io, const std::string& serviceID) {
    VOKT_ASSIGN_OR_RETURN(auto client, ctx->Inference());
    // The id goes out exactly as typed: the platform, not the client, judges it.
    auto res = client.DeleteService({.ServiceId = serviceID});
    if (!res) return util::Failf("failed to delete service: {}", res.error().message());
    if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
    io.out << fmt::format("service {} was deleted\n", serviceID);
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> NewServiceDeleteCmd(Context& c) {
  auto rec = std::make_shared<ServiceDeleteCmd>();
  auto cmd = newServiceIdCommand(c, rec, "delete <serviceID>", "删除推理服务 (DeleteService)");
  return cmd;
}

}  // namespace vokt::cmd::service
