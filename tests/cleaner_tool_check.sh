#!/usr/bin/env bash
# The makers' cleaner tool (tools/make-cleaner.py) refuses what the component would refuse and
# writes nothing then; what it writes has the documented form, and the component built for the
# tests (which trusts the tests' key) lists it and runs it.
#   cleaner_tool_check.sh BIN_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/env.sh"
bin=$(cd "$1" && pwd)
python=${SENTROVA_PYTHON:-/usr/bin/python3}
make=("$python" "$root/tools/make-cleaner.py")
key="$root/tests/keys/test-private.pem"
installation="{5D1C2E7A-3B94-4F0E-A6C8-71E2D90B4F13}"
work=$(mktemp -d)
trap 'rm -rf "$work" "$bin/Cleaners"' EXIT
fail() { echo "cleaner_tool_check: $*" >&2; exit 1; }

describe() {   # header lines, then the action lines given
  printf 'Name: Tool cleaner\nId: 1042\nInstallation: %s\n\n' "$installation" >"$work/d.txt"
  printf '%s\n' "$@" >>"$work/d.txt"
}
refused() {   # expected message part, then action lines
  local expected=$1; shift
  describe "$@"
  if "${make[@]}" --key "$key" --output-dir "$work" "$work/d.txt" >"$work/out" 2>&1; then fail "accepted: $*"; fi
  grep -qF "$expected" "$work/out" || fail "for $*: expected '$expected', got: $(cat "$work/out")"
  [ -z "$(ls "$work"/*.scl* 2>/dev/null)" ] || fail "wrote a cleaner for: $*"
}
refused 'line 5: unknown action "Frob"' 'Frob HKCU\Software\Evil'
refused 'line 6: DeleteValue takes 2 arguments, not 1' 'DeleteKey HKCU\Software\Evil' 'DeleteValue HKCU\Software\Evil'
refused 'holds entries of other programs' 'DeleteKey HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run'
refused 'holds entries of other programs' 'DeleteKey HKCR\.exe'
refused 'is outside the places DeleteValue may change' 'DeleteValue HKLM\SAM\SAM | F'
refused 'is not a full local path' 'DeleteFile C:\evil\..\boot.ini'
refused 'is not a full local path' 'EndProcess evil.exe'
refused 'the start type must be' 'StopService Evil | auto'
refused 'is not a file type whose default open command is known' 'RestoreAssociation htmlfile'
refused 'the entry for localhost stays' 'RemoveHostsEntry localhost'
refused 'a quotation mark is not closed' 'DeleteKey "HKCU\Software\Evil'
refused 'the cleaner has no actions'
describe 'DeleteKey HKCU\Software\Evil'
sed -i 's/^Name: .*/Name: Fifteen chars../' "$work/d.txt"
if "${make[@]}" --key "$key" --output-dir "$work" "$work/d.txt" >"$work/out" 2>&1; then fail "accepted a long name"; fi
grep -q "the name must have 1 to 14 characters" "$work/out" || fail "long name: $(cat "$work/out")"
describe 'DeleteKey HKCU\Software\Evil'
if SENTROVA_SIGNING_KEY= "${make[@]}" --output-dir "$work" "$work/d.txt" >"$work/out" 2>&1; then fail "signed without a key"; fi
grep -q "no private key" "$work/out" || fail "no key: $(cat "$work/out")"

# A good one, with both ways of writing arguments.
describe 'DeleteKey HKCU\Software\SentrovaToolCheckAbsent' \
         'DeleteValue "HKCU\Software\SentrovaToolCheck" "a | b ""quoted"""' \
         'RemoveHostsEntry absent.tool-check.example'
"${make[@]}" --key "$key" --output-dir "$work" --file tool.scl "$work/d.txt" >/dev/null 2>"$work/err"
grep -q "not the makers' key" "$work/err" || fail "signing with the test key was not noted"
today=$(date -u +%Y-%m-%d)
expected=$(printf 'Sentrova-Cleaner: 1\r\nId: 1042\r\nName: Tool cleaner\r\nInstallation: %s\r\nMade: %s\r\n\r\nDeleteKey "HKCU\\Software\\SentrovaToolCheckAbsent"\r\nDeleteValue "HKCU\\Software\\SentrovaToolCheck" "a | b ""quoted"""\r\nRemoveHostsEntry "absent.tool-check.example"\r\n' "$installation" "$today")
[ "$(cat "$work/tool.scl")" = "$expected" ] || fail "cleaner text: $(cat -A "$work/tool.scl")"
[ "$(sed -n 2p "$work/tool.scl.sig")" = "File: tool.scl" ] || fail "signature file: $(cat "$work/tool.scl.sig")"

rm -rf "$bin/Cleaners"
mkdir -p "$bin/Cleaners"
cp "$work/tool.scl" "$work/tool.scl.sig" "$bin/Cleaners/"
( cd "$work" && "$WINELOADER" "$bin/cleaner_check.exe" "$installation" ) >"$work/run" 2>/dev/null </dev/null
tr -d '\r' <"$work/run" >"$work/run.txt"
cat >"$work/want.txt" <<'WANT'
1042 Tool cleaner
  Running cleaner "Tool cleaner" (3 actions).
  Key HKCU\Software\SentrovaToolCheckAbsent was not there.
  Value HKCU\Software\SentrovaToolCheck\a | b "quoted" was not there.
  The hosts file has no entry for absent.tool-check.example.
  Finished: 3 actions succeeded, 0 actions failed.
WANT
diff "$work/want.txt" "$work/run.txt" >&2 || fail "the component did not list and run the tool's cleaner as expected"
echo "cleaner_tool_check: passed"
