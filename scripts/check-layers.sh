#!/usr/bin/env bash
# Fails when a source or header under src/ includes a header of a layer above its own, or a
# third-party header outside the layer that links that library. The link step already refuses a
# wrong-way call into a library; this also catches an include that only uses a header.
#
#   scripts/check-layers.sh [source dir]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root/src"

# The folders a folder of src/ may include from, itself included. ondemand, the bottom layer,
# opens libraries on first use: the loader of typed tables, and the OpenSSL stubs.
declare -A allowed=(
  [ondemand]="ondemand"
  [util]="ondemand util"
  [codec]="ondemand util codec"
  [http]="ondemand util codec http"
  [auth]="ondemand util codec http auth"
  [qiz]="ondemand util codec http auth qiz"
  [services]="ondemand util codec http auth qiz services"
  [cli]="ondemand util cli"
  [common]="ondemand util codec http auth qiz services cli common"
  [cmd]="ondemand util codec http auth qiz services cli common cmd"
)

# Third-party headers and the folders (path prefixes under src/) that may include them.
declare -A third_party=(
  [nlohmann/]="codec"
  [yaml.h]="codec"
  [curl/]="http"
  [boost/]="cmd/websocket"
  [re2/]="cmd"
  [openssl/]="util"
  [zlib.h]="util"
  [isa-l/]="util"
  [isa-l.h]="util"
)

status=0
report() {
  echo "src/$1: $2" >&2
  status=1
}

while IFS= read -r -d '' file; do
  case $file in
    main.cpp) continue ;;  # the entry point sits above every layer
  esac
  layer=${file%%/*}
  if [[ -z ${allowed[$layer]+x} ]]; then
    report "$file" "folder '$layer' is not a known layer (add it to scripts/check-layers.sh)"
    continue
  fi
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
        report "$file" "includes a header of '$target', above layer '$layer': $line"
      fi
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      for prefix in "${!third_party[@]}"; do
        [[ $header == "$prefix"* ]] || continue
        ok=0
        for place in ${third_party[$prefix]}; do
          [[ $file == "$place"/* ]] && ok=1
        done
        ((ok)) || report "$file" "includes <$header> outside ${third_party[$prefix]}"
      done
    fi
  done <"$file"
done < <(find . -type f \( -name '*.cpp' -o -name '*.hpp' \) -printf '%P\0')

if ((status == 0)); then
  echo "layers: every include runs downwards"
fi
exit "$status"
