// `job logs`: the log lines of one pod, once or followed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/io.hpp"
#include "cmd/context.hpp"
#include "util/context.hpp"
#include "util/error.hpp"

namespace vokt::cmd::job {

// The waits of follow mode: after a successful poll, and after a failed one.
struct FollowTiming {
  std::chrono::milliseconds poll{5000};
  std::chrono::milliseconds retry{2000};
};

// The flags of `job logs`, its arguments (the job id first) and the waits of follow mode (the
// command keeps the defaults; tests shorten them).
struct LogsOptions {
  std::vector<std::string> args;
  std::string podname, pool, namespace_, queue, startTime, maxLines, chunk, marker, filepath,
      logSource;
  bool follow = false;
  std::string endTime, container;
  FollowTiming timing;
};

// One query, or with --follow polls until `ctx` ends, which ends it successfully.
util::Status runLogs(Context& c, const LogsOptions& o, cli::Io& io, const util::Context& ctx);

}  // namespace vokt::cmd::job
