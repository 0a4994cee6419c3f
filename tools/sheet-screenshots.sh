#!/usr/bin/env bash
# Takes the pictures of the detail sheet kept in docs/ (docs/screenshot-sheet-*.png): the
# process, service, opening port, shared resource and LSP pages after a run of the system
# categories, and the question Fix LSP asks. Runs the test program sheet_app.exe (the real program with a stand-in Winsock
# catalogue) on Xvfb; a stand-in netapi32.dll beside its copy lists a few shares, as Wine has none.
#   tools/sheet-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
"$here/setup.sh"
"$here/build.sh"

bin_dir="$BUILD_DIR/x64/bin"
# A prefix of its own, so a test run's prefix is left alone.
export WINEPREFIX="$BUILD_DIR/wineprefix-sheet"
"$here/prefix.sh" "$bin_dir" x11
"$WINELOADER" reg add 'HKCU\Software\Wine\AppDefaults\sheet_app.exe\DllOverrides' /v netapi32 /d native /f >/dev/null 2>&1
xvfb_pid=""
work_dir=$(mktemp -d)
stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work_dir"
}
trap stop EXIT

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 1
convert -size 1024x768 xc:'#52667a' "$work_dir/desktop.png"
timeout 10 display -window root "$work_dir/desktop.png" >/dev/null 2>&1 || true

# The program's folder, with the stand-in share library beside the program.
run_dir="$WINEPREFIX/drive_c/SentrovaSheet"
mkdir -p "$work_dir/scenes" "$run_dir"
cp "$bin_dir/sheet_app.exe" "$run_dir/"
cp "$bin_dir/sys_netapi.dll" "$run_dir/netapi32.dll"
# A program holding sockets, which the reference component is told to flag, so that the pages
# show a flagged process and its ports.
printf '[Sentrova Definitions 1]\r\nversion=pictures\r\nprocess | sys_sockets.exe | 1 | Test Trojan\r\n' > "$run_dir/rules.txt"
"$WINELOADER" reg add 'HKCU\Software\Sentrova\Reference' /v ExtraDefinitions /d 'C:\SentrovaSheet\rules.txt' /f >/dev/null 2>&1
cp "$bin_dir/sys_sockets.exe" "$run_dir/"
( exec "$WINELOADER" 'C:\SentrovaSheet\sys_sockets.exe' pad:100 tcp-listen tcp-local udp >/dev/null 2>&1 ) &
sleep 2
( cd "$run_dir" && exec "$WINELOADER" sheet_app.exe /catalogue=accept "/scenes=Z:$work_dir/scenes" >/dev/null 2>&1 ) &
app_pid=$!

margin=16
for scene in sheet-process sheet-service sheet-port sheet-share sheet-lsp sheet-fix-lsp; do
  ready="$work_dir/scenes/$scene.ready"
  for _ in $(seq 1200); do [ -f "$ready" ] && break; sleep 0.1; done
  if [ ! -f "$ready" ]; then
    echo "sheet-screenshots: the scene '$scene' did not come" >&2
    exit 1
  fi
  read -r x y w h < <(tr -d '\r' < "$ready")
  sleep 0.5
  crop="$(( w + 2 * margin ))x$(( h + 2 * margin ))+$(( x - margin ))+$(( y - margin ))"
  import -display "$display" -window root -crop "$crop" +repage "$out_dir/screenshot-$scene.png"
  touch "$work_dir/scenes/$scene.done"
  echo "sheet-screenshots: $out_dir/screenshot-$scene.png"
done
wait "$app_pid" || true
