#!/usr/bin/env bash
# A 512 MiB object through UploadSuperFile, ParallelUpload and DownloadSuperFile against a
# loopback storage fake, beside curl --parallel doing the same requests. Needs curl and the bench
# targets of the bench build (bench_spawn, bench_fake, transfer_driver).
#   bench/transfers/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/transfers/run.sh   an old build beside a new one
#   BENCH_CPUS=0,1 bench/transfers/run.sh               everything pinned to CPUs 0 and 1
#     (default: the last three CPUs the process may use; BENCH_CPUS=none: unpinned)
# RUNS (5), WARMUP (1), TRANSFER_MIB (512), TRANSFERS (upload,download), BENCH_DIR: see
# bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && "${BENCH_CPUS}" != none && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
