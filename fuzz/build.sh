#!/bin/sh
# Builds the codec fuzz target with libFuzzer, AddressSanitizer and UBSan (clang only; not part
# of the CMake build). Usage: fuzz/build.sh [output]; then run e.g.
#   ./codec_fuzz -max_total_time=300 -max_len=4096 corpus/
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build/fuzz/codec_fuzz}
mkdir -p "$(dirname "$out")"
CXX=${CXX:-clang++-14}
yaml=$(find /usr/lib /usr/lib64 -name libyaml-cpp.a 2>/dev/null | head -n 1)
$CXX -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -include "$here/expected_compat.hpp" -I"$root/src" -I"$root/tests" -DFMT_HEADER_ONLY \
  "$here/codec_fuzz.cpp" "$root"/src/codec/*.cpp "$yaml" -o "$out"
echo "$out"
