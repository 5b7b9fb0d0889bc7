#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevDeleteCmd(Context& c) {
  auto rec = std::make_shared<DevDeleteCmd>();
  rec->ctx = &c;
  return oneInstanceCommand(rec, "delete <devID>", "删除开发机 (DeleteDevInstance)");
}

util::Status DevDeleteCmd::run(cli::Io& io, const std::string& devID) const {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.DeleteDevInstance({.DevInstanceId = devID});
  if (!res) return util::Failf("failed to delete dev: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << "dev " << devID << " was deleted\n";
  return {};
}

}  // namespace vokt::cmd::dev
