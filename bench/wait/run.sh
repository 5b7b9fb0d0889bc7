#!/usr/bin/env bash
# What a wait costs: `vokt job get` against a loopback platform fake that answers after 0, 1, 3
# and 6 s, beside curl -s of the same URL: futex calls (strace -f -c), context switches and CPU.
# Needs curl, strace and the bench target bench_spawn.
#   bench/wait/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/wait/run.sh  an old build beside a new one
# RUNS (3), WARMUP (1), WAITS (0,1,3,6: seconds), BENCH_CPUS, BENCH_DIR: see bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && "${BENCH_CPUS}" != none && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
