#!/usr/bin/env bash
# What an idle follow mode costs: `vokt job logs -f` against a loopback platform fake whose pod has
# no new lines, for IDLE seconds, beside curl -s making the same GETs POLL seconds apart: wake-ups
# (context switches of the command and its threads), clock_nanosleep and futex calls
# (strace -f -c) and CPU. Needs curl and strace.
#   bench/follow/run.sh                               this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/follow/run.sh   an old build beside a new one
#   VOKT=/old/vokt VOKT_B=build/release/vokt bench/follow/run.sh
# RUNS (1), IDLE (30: seconds), POLL (5: the follow mode's wait), BENCH_CPUS: see
# bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && "${BENCH_CPUS}" != none && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
