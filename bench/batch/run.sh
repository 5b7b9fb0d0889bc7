#!/usr/bin/env bash
# `vokt job create -f` of batches of 10, 100 and 1,000 job files against a loopback platform fake
# that creates every job at once, beside one curl process making the same POSTs. Needs curl and
# the bench targets bench_spawn and bench_fake.
#   bench/batch/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/batch/run.sh  an old build beside a new one
#   BENCH_CPUS=0,1 bench/batch/run.sh               everything pinned to two CPUs
# RUNS (7), WARMUP (1), BATCH_SIZES (10,100,1000), BENCH_DIR: see bench/lib/harness.py.
# BATCH_FILES=plain|comment|flow: how the job files are written (see run.py).
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && "${BENCH_CPUS}" != none && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
