#!/usr/bin/env bash
# Builds the release and the sanitizer trees with their tests and runs every test in both.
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
