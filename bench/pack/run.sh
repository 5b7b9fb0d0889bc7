#!/usr/bin/env bash
# `vokt code upload` of a generated tree (5,000 small files and 3 of 50 MB) against a loopback
# fake, beside zip -qr and zip -qr -1, with unzip -t of every archive and the PUT alone beside
# curl -T; the packing alone (pack_driver) on 1 worker and one per CPU. Needs zip, unzip, curl and
# the bench targets bench_spawn, bench_fake and pack_driver.
#   bench/pack/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/pack/run.sh  an old build beside a new one
#   BENCH_CPUS=0,1 bench/pack/run.sh               everything pinned to CPUs 0 and 1
#     (default: the last three CPUs the process may use; BENCH_CPUS=none: unpinned)
# RUNS (5), WARMUP (1), PACK_SMALL_FILES (5000), PACK_BIG_MB (50), BENCH_DIR: see bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && "${BENCH_CPUS}" != none && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
