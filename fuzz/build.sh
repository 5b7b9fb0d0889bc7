#!/bin/sh
# Builds the codec fuzz targets with libFuzzer, AddressSanitizer and UBSan (clang only; not
# part of the CMake build): codec_fuzz (readers, writers and round trips) and json_roads_fuzz
# (the plain JSON scanner against the library parser). Usage: fuzz/build.sh [target...]
# (default: both), into build/fuzz/; then run e.g.
#   build/fuzz/codec_fuzz -max_total_time=300 -max_len=4096 work/ fuzz/corpus/codec
#   build/fuzz/json_roads_fuzz -dict=fuzz/json.dict -max_len=4096 work/ fuzz/corpus/json_roads
# (work/ gathers what the run finds; fuzz/corpus/<target> holds its seeds, which a ctest
# replays in the normal build.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_OUT:-$root/build/fuzz}
mkdir -p "$out"
CXX=${CXX:-clang++-14}
# What the codec calls of the bottom layer (binary scalars, texts), with what that calls.
util=""
for f in util/crypto util/encoding util/text util/io util/unicode_tables util/checksum \
  ondemand/lazy_library; do
  util="$util $root/src/$f.cpp"
done
for target in ${*:-codec_fuzz json_roads_fuzz}; do
  $CXX -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -include "$here/expected_compat.hpp" -I"$root/src" -I"$root/tests" -DFMT_HEADER_ONLY \
    "$here/$target.cpp" "$root"/src/codec/*.cpp $util $(pkg-config --cflags --libs yaml-0.1) -lcrypto -ldl -o "$out/$target"
  echo "$out/$target"
done
