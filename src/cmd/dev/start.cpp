#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevPowerOnCmd(Context& c) {
  auto rec = std::make_shared<DevPowerOnCmd>();
  rec->ctx = &c;
  return oneInstanceCommand(rec, "start <devID>", "启动开发机 (StartDevInstance)");
}

util::Status DevPowerOnCmd::run(cli::Io& io, const std::string& devID) const {
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res = client.StartDevInstance({.DevInstanceId = devID});
  if (!res) return util::Failf("failed to start dev: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << "dev " << devID << " has been started successfully\n";
  return {};
}

}  // namespace vokt::cmd::dev
