#!/usr/bin/env bash
# `vokt code upload` of a generated tree (5,000 small files and 3 of 50 MB) against a loopback
# fake, beside zip -qr and zip -qr -1, with unzip -t of every archive and the PUT alone beside
# curl -T. Needs zip, unzip, curl and the bench targets bench_spawn and bench_fake.
#   bench/pack/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/pack/run.sh  an old build beside a new one
#   BENCH_CPUS=0,1 bench/pack/run.sh               everything pinned to two CPUs
# RUNS (5), WARMUP (1), PACK_SMALL_FILES (5000), PACK_BIG_MB (50), BENCH_DIR: see bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
