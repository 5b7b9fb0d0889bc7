// Helpers that the job create roads share among themselves.
#pragma once

#include <string>

#include "cli/io.hpp"
#include "cmd/context.hpp"
#include "cmd/job/create.hpp"
#include "services/vokt/api/v1/job_runtime.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

// --code-url with --local-code fails with "cannot specify both --code-url and --local-code".
util::Status checkCodeFlags(const CreateOptions& o);
// The code URL of the roads from flags: with --local-code the folder is checked, packed and
// uploaded (pool from the flags or profile); else --code-url.
util::Result<std::string> codeURLFromFlags(Context& c, const CreateOptions& o, cli::Io& io);
// Packs the --local-code folder, stores it for `where` and prints "Code uploaded successfully:
// <key>"; returns the key. Each road names its archive (`prefix`) and says in its own words that
// the folder could not be packed (`compressFailed`, the words before the cause).
util::Result<std::string> uploadLocalCode(Context& c, cli::Io& io, const std::string& folder,
                                          const v1::FileUploadRequest& where, const char* prefix,
                                          const char* compressFailed);

// --username, else the profile's user name (an unreadable profile gives none).
std::string creatorName(Context& c, const CreateOptions& o);
// Exactly one of --command and --script-file; the script is read whole.
util::Status entryCommand(const std::string& command, const std::string& scriptFile,
                          std::string& out);

}  // namespace vokt::cmd::job
