#!/usr/bin/env bash
# Checks a built vokt binary for the hardening of a Debian package, and that OpenSSL is the
# system's shared copy reached on first use:
#   - a position-independent executable (ELF type DYN) with read-only relocations bound at start
#     (GNU_RELRO, BIND_NOW);
#   - the project's own functions compiled with CET branch marks (every global one starts with
#     endbr64, and so does every OpenSSL stub) and the stack protector (__stack_chk_fail
#     called), and, unless --sanitized, with checked libc calls (_FORTIFY_SOURCE: *_chk imports);
#   - no OpenSSL inside (no SSL_CTX_new or any other OpenSSL function defined) and none linked
#     (no NEEDED libssl/libcrypto);
#   - commands that never sign nor speak TLS (--version, help: the two that start no release
#     check, whose request loads libcurl and with it libssl) run without the dynamic loader ever
#     mapping libcrypto or libssl (LD_DEBUG=files).
# With --openssl-linked (a build without the stubs, VOKT_OPENSSL_ON_DEMAND=OFF) the binary links
# the shared libcrypto and libssl instead (NEEDED) and has no stubs; as the dynamic loader maps
# them at start, no command is traced.
#
#   scripts/check-hardening.sh [--sanitized] [--openssl-linked] BINARY
set -euo pipefail
sanitized=0 linked=0
while [[ ${1:-} == --* ]]; do
  case $1 in
    --sanitized) sanitized=1 ;;
    --openssl-linked) linked=1 ;;
    *) break ;;
  esac
  shift
done
bin=${1:?usage: check-hardening.sh [--sanitized] [--openssl-linked] BINARY}
[[ $bin == */* ]] || bin=./$bin
status=0
fail() {
  echo "check-hardening: $bin: $*" >&2
  status=1
}
ok() { echo "ok: $*"; }

# Each tool's output is read whole first: grep -q stopping early would fail the pipe.
header=$(readelf -hW "$bin")
segments=$(readelf -lW "$bin")
dynamic=$(readelf -dW "$bin")
imports=$(nm -D --undefined-only "$bin")
grep -Eq '^ *Type: +DYN' <<<"$header" && ok "position-independent executable (DYN)" ||
  fail "not a position-independent executable (readelf -h: Type is not DYN)"
grep -q GNU_RELRO <<<"$segments" && ok "GNU_RELRO" || fail "no GNU_RELRO segment"
grep -Eq '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +.*NOW' <<<"$dynamic" && ok "BIND_NOW" ||
  fail "relocations are not bound at start (no BIND_NOW in readelf -d)"
needed=$(grep -E '\(NEEDED\)' <<<"$dynamic" | grep -E 'libssl|libcrypto' || true)
if ((linked)); then
  [[ $needed == *libcrypto.so* && $needed == *libssl.so* ]] &&
    ok "NEEDED libcrypto and libssl, the system's shared copies" ||
    fail "does not link the shared libcrypto and libssl (readelf -d: ${needed:-no NEEDED entry})"
elif [[ -n $needed ]]; then
  fail "links OpenSSL as an ordinary dependency: $needed"
else
  ok "no NEEDED libssl/libcrypto"
fi
defined=$(nm --defined-only "$bin" | awk '{ print $3 }' |
  grep -E '^(SSL|TLS|EVP|OPENSSL|OSSL|CRYPTO|BIO|X509|ERR)_' || true)
if [[ -n $defined ]]; then
  fail "carries an OpenSSL implementation: $(head -5 <<<"$defined" | tr '\n' ' ')..."
else
  ok "no OpenSSL function defined (SSL_CTX_new absent)"
fi
if ((sanitized == 0)); then
  grep -Eq '__[a-z_]+_chk(@|$)' <<<"$imports" && ok "_FORTIFY_SOURCE (*_chk)" ||
    fail "no checked libc call (*_chk): not compiled with _FORTIFY_SOURCE"
fi

# One pass over the code: per function, whether it starts with endbr64 and whether it calls
# __stack_chk_fail. The project's functions are those of its namespaces.
globals=$(mktemp)
trap 'rm -rf "$globals" "${scratch:-}"' EXIT
nm --defined-only "$bin" | awk '$2 == "T" { sub(/^0+/, "", $1); print $1 }' >"$globals"
read -r project marked guarded stubs stubs_marked unmarked < <(
  objdump -d --no-show-raw-insn -C "$bin" | awk -v globals="$globals" '
    BEGIN { while ((getline a < globals) > 0) global[a] = 1 }
    /^[0-9a-f]+ <.*>:$/ {
      addr = $1; sub(/^0+/, "", addr)
      name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
      own = name ~ /^(ondemand|util|codec|qiz|services|cli|vokt)::/ || name == "main"
      stub = name ~ /^__wrap_/
      first = 1
      next
    }
    first && NF > 1 {
      first = 0
      endbr = $2 == "endbr64"
      if (own && (addr in global)) { p++; if (endbr) m++; else if (!bad) bad = name }
      if (stub) { s++; if (endbr) sm++ }
    }
    own && /call.*<__stack_chk_fail/ && !(name in seen) { seen[name] = 1; g++ }
    END { printf "%d %d %d %d %d %s\n", p, m, g, s, sm, (bad == "" ? "-" : bad) }')
if ((project == 0)); then
  fail "no function of the project found (stripped?)"
elif ((marked != project)); then
  fail "$((project - marked)) of $project global project functions lack endbr64, e.g. $unmarked"
else
  ok "endbr64 at the start of all $project global project functions"
fi
((guarded > 0)) && ok "stack protector in $guarded project functions" ||
  fail "no project function calls __stack_chk_fail: not compiled with -fstack-protector-strong"
if ((linked)); then
  ((stubs == 0)) && ok "no OpenSSL stubs" ||
    fail "$stubs OpenSSL stubs (__wrap_*) beside the libraries"
elif ((stubs == 0)); then
  fail "no OpenSSL stubs (__wrap_*) found"
elif ((stubs_marked != stubs)); then
  fail "$((stubs - stubs_marked)) of $stubs OpenSSL stubs lack endbr64"
else
  ok "endbr64 at the start of all $stubs OpenSSL stubs"
fi

# The commands that never need OpenSSL, with the loader's account of every file it maps. Every
# other command starts the release check, which may load libcurl before the command ends.
commands=("--version" "help")
((linked == 0)) || commands=()
scratch=$(mktemp -d)
mkdir "$scratch/home"
for args in "${commands[@]}"; do
  rm -f "$scratch"/ld.*
  # shellcheck disable=SC2086 # the words of the command
  if ! HOME="$scratch/home" LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/ld" "$bin" $args \
    >"$scratch/out" 2>"$scratch/err"; then
    fail "'vokt $args' failed: $(head -c 300 "$scratch/err")"
    continue
  fi
  if ! grep -qs 'libc\.so' "$scratch"/ld.*; then
    fail "'vokt $args': LD_DEBUG=files reported nothing; cannot tell what was loaded"
  elif grep -qs -E 'libcrypto|libssl' "$scratch"/ld.*; then
    fail "'vokt $args' loads OpenSSL: $(grep -h -E 'libcrypto|libssl' "$scratch"/ld.* | head -2)"
  else
    ok "'vokt $args' runs without loading libcrypto or libssl"
  fi
  # The checksums' library, too, is opened at its first use only.
  if grep -qs 'libisal' "$scratch"/ld.*; then
    fail "'vokt $args' loads libisal: $(grep -h 'libisal' "$scratch"/ld.* | head -1)"
  else
    ok "'vokt $args' runs without loading libisal"
  fi
done

if ((status == 0 && linked)); then
  echo "hardening: $bin is hardened and links the system's OpenSSL"
elif ((status == 0)); then
  echo "hardening: $bin is hardened and loads OpenSSL on first use only"
fi
exit "$status"
