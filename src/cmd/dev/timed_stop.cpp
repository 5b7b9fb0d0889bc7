/*
 * Sets or cancels a delayed stop of one instance. One request serves both cases, told apart by the
 * enable flag, and the same success line is printed for either.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

// Enabling is the default while the delay starts at 0, so the command without flags is refused
// until a delay is given.
struct TimedStopOptions {
  std::string devID;
  int32_t delaySec = 0;
  bool enable = true;
};

util::Status runTimedStop(Context& c, const TimedStopOptions& o, cli::Io& io) {
  // The delay matters only when enabling: --enable=false passes with a delay of 0, while enabling
  // with 0 or a negative number fails before any request.
  if (o.enable && o.delaySec <= 0) {
    return util::Fail("--delay-sec must be > 0 when --enable is true");
  }
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res,
                        client.TimedStopDevInstance(
                            {.DevInstanceId = o.devID, .DelaySec = o.delaySec, .Enable = o.enable}),
                        "failed to set timed stop");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << "timed stop set successfully for dev " << o.devID << "\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevTimedStopCmd(Context& c) {
  auto cmd = oneInstanceCommand(c, "timed-stop <devID>",
                                "设置开发机定时关机 (TimedStopDevInstance)", runTimedStop);
  auto& o = cmd->Options<TimedStopOptions>();
  auto& f = cmd->Flags();
  f.Int32("delay-sec", 0, 0, "延迟关机秒数（启用定时关机时必填）", &o.delaySec);
  f.Bool("enable", 0, true, "启用/取消定时关机：--enable=true 启用，--enable=false 取消",
         &o.enable);
  return cmd;
}

}  // namespace vokt::cmd::dev
