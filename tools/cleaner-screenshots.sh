#!/usr/bin/env bash
# Takes the pictures of the Customizing Cleaner kept in docs/: the panel after a run of a
# customized cleaner (docs/screenshot-cleaner-run.png) and the about dialog
# (docs/screenshot-cleaner-about.png). The cleaners are written and signed with the tests' key by
# the makers' tool (tools/make-cleaner.py) and run by the real program, start-up and all, with the
# component built for the tests (tests/helpers/cleaner_app.cpp) on Xvfb.
#   tools/cleaner-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-cleaner-screenshots
screens_cleanup() { rm -rf "$bin_dir/Cleaners"; }
screens_make_prefix
screens_start_xvfb

# This installation, and what its cleaner removes: an auto-run value, a toolbar's settings, the
# program file behind them and a hosts entry.
installation="{5D1C2E7A-3B94-4F0E-A6C8-71E2D90B4F13}"
reg 'HKLM\Software\Sentrova' /v InstallationId /d "$installation"
reg 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v EvilTray /d 'C:\Program Files\EvilTray\tray.exe'
reg 'HKCU\Software\EvilToolbar\Settings' /v Home /d 'http://search.evil.example/'
mkdir -p "$WINEPREFIX/drive_c/Program Files/EvilTray"
printf 'MZ tray' > "$WINEPREFIX/drive_c/Program Files/EvilTray/tray.exe"
printf '1.2.3.4 search.evil.example\r\n' >> "$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts"

make=(/usr/bin/python3 "$SENTROVA_ROOT/tools/make-cleaner.py" --key "$SENTROVA_ROOT/tests/keys/test-private.pem"
      --output-dir "$bin_dir/Cleaners")
rm -rf "$bin_dir/Cleaners"
mkdir -p "$bin_dir/Cleaners"
cat > "$work_dir/bob.txt" <<DESCRIPTION
Name: EvilTray fix
Id: 1042
Installation: $installation

DeleteValue HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | EvilTray
DeleteKey HKCU\\Software\\EvilToolbar
DeleteFile C:\\Program Files\\EvilTray\\tray.exe
EndProcess C:\\windows\\system32\\services.exe
RemoveHostsEntry search.evil.example
DESCRIPTION
"${make[@]}" --file eviltray-fix.scl "$work_dir/bob.txt" 2>/dev/null
sed -e "s/^Installation: .*/Installation: {0A9F3C6B-12D4-4E85-9B70-C3E1F5A28D64}/" -e "s/^Id: .*/Id: 977/" \
  "$work_dir/bob.txt" > "$work_dir/other.txt"
"${make[@]}" --file toolbar-fix.scl "$work_dir/other.txt" 2>/dev/null

run_dir="$WINEPREFIX/drive_c/Sentrova"
mkdir -p "$run_dir/scenes"
( cd "$run_dir" && exec "$WINELOADER" "$bin_dir/cleaner_app.exe" >/dev/null 2>&1 ) &
app_pid=$!

screens_take cleaner-screenshots 24 "$run_dir/scenes" 600 cleaner-run cleaner-about
wait "$app_pid" || true
