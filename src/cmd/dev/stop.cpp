#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevPowerOffCmd(Context& c) {
  auto rec = std::make_shared<DevPowerOffCmd>();
  rec->ctx = &c;
  return oneInstanceCommand(rec, "stop <devID>", "停止开发机 (StopDevInstance)");
}

util::Status DevPowerOffCmd::run(cli::Io& io, const std::string& devID) const {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.StopDevInstance({.DevInstanceId = devID});
  if (!res) return util::Failf("failed to stop dev: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << "dev " << devID << " has been stopped successfully\n";
  return {};
}

}  // namespace vokt::cmd::dev
