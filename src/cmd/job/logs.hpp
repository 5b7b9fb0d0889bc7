// `job logs`: the log lines of one pod, once or followed.
#pragma once

#include <chrono>

namespace vokt::cmd::job {

// The waits of follow mode: after a successful poll, and after a failed one. The command uses
// the defaults; tests shorten them in-process.
struct FollowTiming {
  std::chrono::milliseconds poll{5000};
  std::chrono::milliseconds retry{2000};
};
FollowTiming& followTiming();

}  // namespace vokt::cmd::job
