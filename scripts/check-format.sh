#!/usr/bin/env bash
# Fails when a tracked C++ source or header is not laid out as .clang-format says, and names the
# files. A file or block may opt out with "// clang-format off" (the record field tables and
# generated tables do).
#
#   scripts/check-format.sh [source dir]     check
#   scripts/check-format.sh --fix [dir]      rewrite the files in place
set -euo pipefail
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
root=${1:-$(dirname "$0")/..}
cd "$root"

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc' 2>/dev/null ||
                     find src tests bench fuzz -name '*.[ch]pp')
if ((fix)); then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
# One run over every file; its complaints start with "<file>:<line>:<col>: error:".
if ! out=$("$format" --dry-run --Werror --style=file "${files[@]}" 2>&1); then
  printf 'not formatted (run scripts/check-format.sh --fix):\n' >&2
  printf '%s\n' "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/  \1/p' | sort -u >&2
  exit 1
fi
