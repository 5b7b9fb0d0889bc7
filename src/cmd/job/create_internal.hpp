// Helpers that the job create roads share among themselves.
#pragma once

#include <string>

#include "cli/command.hpp"
#include "cmd/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

// The code flags, as every road reads them; --code-url with --local-code fails with
// "cannot specify both --code-url and --local-code".
struct CodeFlags {
  std::string codeURL;
  std::string localCode;
  std::string codeDir;
};
util::Result<CodeFlags> readCodeFlags(const cli::Command& cmd);
// The code URL of the flag roads: with --local-code the folder is packed and uploaded (pool from
// the flags or profile) and "Code uploaded successfully: <key>" printed; else --code-url.
util::Result<std::string> codeURLFromFlags(Context& c, cli::RunContext& rc, const CodeFlags& code);

// --username, else the profile's user name (an unreadable profile gives none).
std::string creatorName(Context& c, const cli::Command& cmd);
// Exactly one of --command and --script-file; the script is read whole.
util::Status entryCommand(const std::string& command, const std::string& scriptFile,
                          std::string& out);

}  // namespace vokt::cmd::job
