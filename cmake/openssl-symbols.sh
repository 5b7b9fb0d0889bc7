#!/usr/bin/env bash
# The linker launcher of a binary whose OpenSSL calls go through the stubs of src/ondemand
# (vokt_openssl_on_demand, cmake/OpenSslOnDemand.cmake). Before the link it checks that the
# stubs' list holds every OpenSSL function the objects and archives of the link command call,
# under the library that defines it; then it runs the link command as given. A function missing
# from the list would otherwise end the link with a bare undefined reference; here the link
# stops before it starts and names each line the list lacks.
#   cmake/openssl-symbols.sh LIST LIBCRYPTO LIBSSL -- LINK COMMAND...
set -euo pipefail
export LC_ALL=C  # one order for sort and comm
list=$1 crypto=$2 ssl=$3
shift 3
[[ ${1:-} == -- ]] && shift

inputs=() output=binary
for ((i = 1; i <= $#; i++)); do
  arg=${!i}
  if [[ $arg == -o ]] && ((i < $#)); then
    next=$((i + 1))
    output=${!next##*/}
  elif [[ ($arg == *.o || $arg == *.a) && -f $arg ]]; then
    inputs+=("$arg")
  fi
done

# Each OpenSSL function the inputs call, as the list's line for it: "crypto NAME" or "ssl NAME".
exports() {
  nm -D --defined-only "$2" | awk -v lib="$1" '$2 == "T" { sub(/@.*/, "", $3); print $3, lib }'
}
wanted=$(
  {
    exports crypto "$crypto"
    exports ssl "$ssl"
    if ((${#inputs[@]})); then
      nm --undefined-only --portability --quiet "${inputs[@]}" |
        awk '$2 == "U" { print $1, "call" }'
    fi
  } | awk '$2 == "call" { called[$1] = 1; next } !($1 in lib) { lib[$1] = $2 }
           END { for (f in called) if (f in lib) print lib[f], f }' | sort
)
listed=$(grep -E '^(crypto|ssl) [A-Za-z_][A-Za-z0-9_]*$' "$list" | sort -u || true)
missing=$(comm -23 <(echo "$wanted") <(echo "$listed"))
if [[ -n $missing ]]; then
  {
    echo "$output calls OpenSSL functions that $list lacks; add these lines:"
    while read -r lib name; do
      other=$(grep -E "^(crypto|ssl) $name\$" <<<"$listed" || true)
      echo "  $lib $name${other:+ (in place of '$other')}"
    done <<<"$missing"
  } >&2
  exit 1
fi
exec "$@"
