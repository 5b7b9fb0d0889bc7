#!/usr/bin/env bash
# Adds to the list of OpenSSL functions the binary calls (cmake/openssl-symbols.txt) the symbols
# a probe link of vokt against the shared libraries leaves undefined, tagged with the library
# that defines them. The entries already listed stay: the unoptimised sanitizer build calls more
# functions than the release build (branches the optimiser drops), and the list serves both. Run
# it through each build: `cmake --build build/release --target openssl-symbols`, then the same
# for build/asan; to drop functions no longer called, empty the list first.
#   cmake/openssl-symbols.sh PROBE LIBCRYPTO LIBSSL OUTPUT
set -euo pipefail
probe=$1 crypto=$2 ssl=$3 out=$4
exports() { nm -D --defined-only "$1" | awk '$2 == "T" { sub(/@.*/, "", $3); print $3 }' | sort -u; }
undefined=$(nm -D --undefined-only "$probe" | awk '{ sub(/@.*/, "", $2); print $2 }' | sort -u)
{
  echo "# The OpenSSL functions vokt calls, each with the library that defines it. Every call goes"
  echo "# through a stub that loads the library on first use (src/util/openssl/loader.cpp); a call"
  echo "# missing here fails the link with an undefined reference to it. Generated: after adding"
  echo "# a call, run \`cmake --build build/release --target openssl-symbols\` and the same for"
  echo "# build/asan (see cmake/openssl-symbols.sh)."
  {
    [[ -f $out ]] && grep -E '^(crypto|ssl) ' "$out"
    comm -12 <(echo "$undefined") <(exports "$crypto") | sed 's/^/crypto /'
    comm -12 <(echo "$undefined") <(exports "$ssl") | sed 's/^/ssl /'
  } | sort -u -k1,1 -k2,2
} >"$out.tmp"
mv "$out.tmp" "$out"
echo "openssl-symbols: $(grep -vc '^#' "$out") functions in $out"
