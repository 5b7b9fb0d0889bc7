#!/usr/bin/env bash
# `vokt job list` of canned pages of 10 to 400,000 jobs from a loopback platform fake beside
# curl -s of the same URL and jq printing the rows of the same answer, with the cost of a row at
# each size; and a scripted pager of 100 turns beside one curl fetching the same 100 URLs. Needs
# curl, jq and the bench targets bench_spawn and bench_fake.
#   bench/list/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/list/run.sh  an old build beside a new one
#   BENCH_CPUS=0,1 bench/list/run.sh               everything pinned to two CPUs
# RUNS (11), WARMUP (2), LIST_SIZES (10,1000,10000,100000,400000), BENCH_DIR: see
# bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
