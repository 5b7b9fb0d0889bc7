#!/usr/bin/env bash
# Builds the release and the sanitizer trees with their tests and runs every test in both, then
# the tests of the code that runs threads under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
# The tree is warning-clean, and the test run keeps it so: both trees build with -Werror (set
# before build.sh's own configure, which keeps it, so the release tree is compiled once).
./scripts/install-deps.sh
cmake --preset release -DVOKT_WERROR=ON >/dev/null
./build.sh
jobs=$(nproc)
cmake --build --preset release
ctest --preset release -j "$jobs"
cmake --preset asan -DVOKT_WERROR=ON >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"
# The ThreadSanitizer tree builds only the tests of the code that runs threads, and the binary
# the end-to-end ones run. The first race report ends a test binary with status 66; the binary
# itself carries the same options (src/main.cpp), as the tests give it an environment of their
# own.
cmake --preset tsan -DVOKT_WERROR=ON >/dev/null
cmake --build --preset tsan
# On a kernel whose address randomisation is wider than the sanitizer's memory layout allows
# (vm.mmap_rnd_bits of 32 for one), its processes run without address randomisation.
tsan_run=()
probe=$(build/tsan/vokt --version 2>&1 >/dev/null || true)
if [[ $probe == *"unexpected memory mapping"* ]]; then
  tsan_run=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1 \
  "${tsan_run[@]}" ctest --preset tsan -j "$jobs"
