#!/usr/bin/env bash
# The makers' signing tool (tools/sign-release.py) refuses what the program would refuse or
# could misread, and writes nothing then; what it signs has the documented form.
#   update_sign_check.sh BUILT_SENTROVA_DLL
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
python=${SENTROVA_PYTHON:-/usr/bin/python3}
sign=("$python" "$root/tools/sign-release.py")
key="$root/tests/keys/test-private.pem"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "update_sign_check: $*" >&2; exit 1; }
cp "$1" "$work/sentrova.dll"
version=$(grep -ao $'\nversion=[0-9.]*' "$work/sentrova.dll" | head -1 | cut -d= -f2)
[ -n "$version" ] || fail "no version line in $1"

refused() {   # expected message part, then the tool's arguments
  local expected=$1; shift
  if SENTROVA_SIGNING_KEY= "${sign[@]}" "$@" >"$work/out" 2>&1; then fail "accepted: $*"; fi
  grep -q "$expected" "$work/out" || fail "for $*: expected '$expected', got: $(cat "$work/out")"
  [ ! -e "$work/sentrova.dll.sig" ] || fail "wrote a signature for: $*"
}
refused "not dotted numbers" --key "$key" --version "$version-beta" "$work/sentrova.dll"
refused "not dotted numbers" --key "$key" --version "2026..1" "$work/sentrova.dll"
refused "not dotted numbers" --key "$key" --version "v2026.1" "$work/sentrova.dll"
refused "not dotted numbers" --key "$key" --version "$(printf '1.%.0s' $(seq 30))1" "$work/sentrova.dll"
refused "holds definitions of version" --key "$key" --version "$version.1" "$work/sentrova.dll"
refused "no private key" --version "$version" "$work/sentrova.dll"
refused "not found" --key "$work/missing.pem" --version "$version" "$work/sentrova.dll"

"${sign[@]}" --key "$key" --version "$version" "$work/sentrova.dll" >/dev/null 2>"$work/err"
grep -q "not the makers' key" "$work/err" || fail "signing with the test key was not noted"
sig="$work/sentrova.dll.sig"
[ "$(sed -n 1p "$sig")" = "Sentrova-Signature: 1" ] || fail "first line: $(sed -n 1p "$sig")"
[ "$(sed -n 2p "$sig")" = "File: sentrova.dll" ] || fail "file line: $(sed -n 2p "$sig")"
[ "$(sed -n 3p "$sig")" = "Version: $version" ] || fail "version line: $(sed -n 3p "$sig")"
sed -n 4p "$sig" | grep -Eq '^Signature: [0-9a-f]{512}$' || fail "signature line: $(sed -n 4p "$sig")"
[ "$(wc -l <"$sig")" -eq 4 ] || fail "more than four lines"
# The signed message is the attribute lines followed by the library.
head -n 3 "$sig" >"$work/message"
cat "$work/sentrova.dll" >>"$work/message"
"$python" -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' \
  "$(sed -n 4p "$sig" | cut -d' ' -f2)" >"$work/signature.bin"
openssl dgst -sha256 -verify "$root/tests/keys/test-public.pem" -signature "$work/signature.bin" \
  "$work/message" >/dev/null || fail "the signature does not verify over the attribute lines and the library"
echo "update_sign_check: passed"
