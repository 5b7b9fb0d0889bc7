#!/usr/bin/env bash
# Builds the release and the sanitizer trees with their tests and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh
jobs=$(nproc)
cmake --build --preset release
ctest --preset release -j "$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs"
