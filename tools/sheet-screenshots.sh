#!/usr/bin/env bash
# Takes the pictures of the detail sheet kept in docs/ (docs/screenshot-sheet-*.png): the
# process, service, opening port, shared resource and LSP pages after a run of the system
# categories, and the question Fix LSP asks. Runs the test program sheet_app.exe (the real program with a stand-in Winsock
# catalogue) on Xvfb; a stand-in netapi32.dll beside its copy lists a few shares, as Wine has none.
#   tools/sheet-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-sheet
screens_make_prefix
reg 'HKCU\Software\Wine\AppDefaults\sheet_app.exe\DllOverrides' /v netapi32 /d native
screens_start_xvfb

# The program's folder, with the stand-in share library beside the program.
run_dir="$WINEPREFIX/drive_c/SentrovaSheet"
mkdir -p "$work_dir/scenes" "$run_dir"
cp "$bin_dir/sheet_app.exe" "$run_dir/"
cp "$bin_dir/sys_netapi.dll" "$run_dir/netapi32.dll"
# A program holding sockets, which the reference component is told to flag, so that the pages
# show a flagged process and its ports.
printf '[Sentrova Definitions 1]\r\nversion=pictures\r\nprocess | sys_sockets.exe | 1 | Test Trojan\r\n' > "$run_dir/rules.txt"
reg 'HKCU\Software\Sentrova\Reference' /v ExtraDefinitions /d 'C:\SentrovaSheet\rules.txt'
cp "$bin_dir/sys_sockets.exe" "$run_dir/"
( exec "$WINELOADER" 'C:\SentrovaSheet\sys_sockets.exe' pad:100 tcp-listen tcp-local udp >/dev/null 2>&1 ) &
sleep 2
( cd "$run_dir" && exec "$WINELOADER" sheet_app.exe /catalogue=accept "/scenes=Z:$work_dir/scenes" >/dev/null 2>&1 ) &
app_pid=$!

screens_take sheet-screenshots 16 "$work_dir/scenes" 1200 \
  sheet-process sheet-service sheet-port sheet-share sheet-lsp sheet-fix-lsp
wait "$app_pid" || true
