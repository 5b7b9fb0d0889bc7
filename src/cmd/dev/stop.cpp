/*
 * Stops one instance at once, with no delay and no question to the user. Both a failed call and an
 * error carried in the reply return before the success line, which does not wait for the
 * instance's status to change.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

util::Status runPowerOff(Context& c, const DevIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.StopDevInstance({.DevInstanceId = o.devID}),
                        "failed to stop dev");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << "dev " << o.devID << " has been stopped successfully\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevPowerOffCmd(Context& c) {
  return oneInstanceCommand(c, "stop <devID>", "停止开发机 (StopDevInstance)", runPowerOff);
}

}  // namespace vokt::cmd::dev
