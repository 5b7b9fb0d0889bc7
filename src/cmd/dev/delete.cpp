/*
 * Deletes one dev instance by its id, without asking for confirmation. The shared one-instance
 * builder supplies the command, and the runner here sends the request.
 */
#include "cmd/dev/dev.hpp"
#include "cmd/dev/lifecycle.hpp"
#include "cmd/shared/reply.hpp"
#include "services/vokt/dev/client.hpp"

namespace vokt::cmd::dev {

namespace {

util::Status runDelete(Context& c, const DevIdOptions& o, cli::Io& io) {
  VOKT_ASSIGN_OR_RETURN(auto client, c.Dev());
  VOKT_ASSIGN_OR_RETURN(auto res, client.DeleteDevInstance({.DevInstanceId = o.devID}),
                        "failed to delete dev");
  // Comes before the message, so an answer that carries an API error isn't reported as a deletion.
  VOKT_TRY(cmd::checkAPIErr(res.Code, res.Message, res.RequestId));
  io.out << "dev " << o.devID << " was deleted\n";
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> NewDevDeleteCmd(Context& c) {
  return oneInstanceCommand(c, "delete <devID>", "删除开发机 (DeleteDevInstance)", runDelete);
}

}  // namespace vokt::cmd::dev
