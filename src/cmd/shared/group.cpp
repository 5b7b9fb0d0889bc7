/*
 * Answers a group command run by itself with an error or its help.
 */
#include "cmd/shared/group.hpp"

namespace vokt::cmd {

util::Status requireSubcommand(cli::RunContext& rc) {
  if (rc.args.empty()) return util::Fail("please specify a subcommand");
  rc.cmd.WriteHelp(rc.io.out);
  return {};
}

}  // namespace vokt::cmd
