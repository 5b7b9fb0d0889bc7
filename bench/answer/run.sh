#!/usr/bin/env bash
# `vokt curl` of answers of 64, 128 and 256 MiB, by Content-Length and chunked, and of one byte
# beyond the 256 MiB bound of a whole read (refused), from a loopback fake, beside `curl -s` of
# the same URL: peak resident size above all. Needs curl and the bench targets bench_spawn and
# bench_fake.
#   bench/answer/run.sh                              this checkout's build/bench
#   BUILD=/old/build BUILD_B=build/bench bench/answer/run.sh  an old build beside a new one
# RUNS (3), WARMUP (1), ANSWER_SIZES_MIB (64,128,256), ANSWER_BODY (text or json), BENCH_DIR,
# BENCH_CPUS: see bench/lib/harness.py.
set -euo pipefail
if [[ -n "${BENCH_CPUS:-}" && -z "${BENCH_PINNED:-}" ]]; then
  BENCH_PINNED=1 exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
exec python3 "$(dirname "$0")/run.py" "$@"
