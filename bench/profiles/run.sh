#!/usr/bin/env bash
# The clean-up of the profile list that every run of vokt makes at start: `vokt --version` with
# lists of 10,000, 20,000 and 45,000 entries (to clean, and clean already) beside a plain C
# program doing the same read, clean-up and rewrite of the same file. Needs the bench targets
# bench_spawn and bench_list_clean.
#   bench/profiles/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/profiles/run.sh  an old build beside a new one
#   BENCH_CPUS=0,1 bench/profiles/run.sh               pinned to two CPUs
# RUNS (11), WARMUP (2), PROFILE_SIZES (10000,20000,45000), BENCH_DIR: see bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
