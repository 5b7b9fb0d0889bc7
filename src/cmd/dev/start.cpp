/*
 * Starts one instance by its id. The success line is printed once the request has gone through and
 * the reply has passed its check; the instance's status is not queried afterwards, so the line
 * reports the accepted call.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

util::Status runPowerOn(Context& c, const DevIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.StartDevInstance({.DevInstanceId = o.devID}),
                        "failed to start dev");
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << "dev " << o.devID << " has been started successfully\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevPowerOnCmd(Context& c) {
  return oneInstanceCommand(c, "start <devID>", "启动开发机 (StartDevInstance)", runPowerOn);
}

}  // namespace vokt::cmd::dev
