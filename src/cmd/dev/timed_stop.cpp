#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/devsvc.hpp"

namespace vokt::cmd::dev {

std::unique_ptr<cli::Command> NewDevTimedStopCmd(Context& c) {
  auto rec = std::make_shared<DevTimedStopCmd>();
  rec->ctx = &c;
  auto cmd =
      oneInstanceCommand(rec, "timed-stop <devID>", "设置开发机定时关机 (TimedStopDevInstance)");
  auto& f = cmd->Flags();
  f.Int32("delay-sec", 0, 0, "延迟关机秒数（启用定时关机时必填）", &rec->delaySec);
  f.Bool("enable", 0, true, "启用/取消定时关机：--enable=true 启用，--enable=false 取消",
         &rec->enable);
  return cmd;
}

util::Status DevTimedStopCmd::run(cli::Io& io, const std::string& devID) const {
  if (enable && delaySec <= 0) return util::Fail("--delay-sec must be > 0 when --enable is true");
  VOKT_ASSIGN_OR_RETURN(auto client, ctx->Dev());
  auto res =
      client.TimedStopDevInstance({.DevInstanceId = devID, .DelaySec = delaySec, .Enable = enable});
  if (!res) return util::Failf("failed to set timed stop: {}", res.error().message());
  if (auto st = cmd::checkAPIErr(res->Code, res->Message, res->RequestId); !st) return st;
  io.out << "timed stop set successfully for dev " << devID << "\n";
  return {};
}

}  // namespace vokt::cmd::dev
