#!/usr/bin/env bash
# Takes the pictures of the detail sheet's start-up and browser pages kept in docs/
# (docs/screenshot-sheet-autorun.png, -ierestriction, -iepage, -urlprefix, -urlsearchhook): each
# page after a run of the five categories over a few entries seeded into a prefix of its own,
# one entry selected and the page's button under the mouse. Runs the test program sheet_app.exe
# (the real program) on Xvfb.
#   tools/sheet-browser-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-sheet-browser
screens_make_prefix
screens_start_xvfb

cv='HKCU\Software\Microsoft\Windows\CurrentVersion'
lm='HKLM\Software\Microsoft\Windows\CurrentVersion'
# Auto-run entries: a flagged one among ordinary ones, and a start-up file.
reg "$cv\Run" /v SentrovaEvilRun /d 'C:\Evil\evil.exe /quiet'
reg "$cv\Run" /v Updater /d '"C:\Program Files\Updater\update.exe" /background'
reg "$lm\Run" /v 'Sound Mixer' /d 'C:\windows\mixer.exe'
reg "$lm\RunOnce" /v Cleanup /d 'C:\Tools\cleanup.exe'
startup="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"
mkdir -p "$startup"
printf 'link' > "$startup/Notes.lnk"
# Two tabs of the browser options hidden and the home page locked.
policy='HKCU\Software\Policies\Microsoft\Internet Explorer\Control Panel'
for name in GeneralTab SecurityTab HomePage; do reg "$policy" /v "$name" /t REG_DWORD /d 1; done
# A hijacked start page, a changed prefix and a style sheet of a known hijacker.
reg 'HKCU\Software\Microsoft\Internet Explorer\Main' /v 'Start Page' /d 'http://evil.example/start'
reg 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\URL\Prefixes' /v www /d 'http://evil.example/?'
reg 'HKCU\SOFTWARE\Microsoft\Internet Explorer\Styles' /v 'User Stylesheet' /d 'C:\Styles\my.css'
# The default search hook and a foreign one with its class.
hooks='HKCU\Software\Microsoft\Internet Explorer\URLSearchHooks'
reg "$hooks" /v '{CFBFAE00-17A6-11D0-99CB-00C04FD64497}' /d ''
reg "$hooks" /v '{5E7E0A01-0000-4000-8000-0000000000A1}' /d ''
reg 'HKCR\CLSID\{5E7E0A01-0000-4000-8000-0000000000A1}\InprocServer32' /ve /d 'C:\Program Files\Toolbar\search.dll'

run_dir="$WINEPREFIX/drive_c/SentrovaSheet"
mkdir -p "$work_dir/scenes" "$run_dir"
cp "$bin_dir/sheet_app.exe" "$run_dir/"
printf '[Sentrova Definitions 1]\r\nversion=pictures\r\nautorunname | SentrovaEvil* | 1 | Test Trojan\r\npage | *evil.example* | 1 | Test Hijacker\r\n' \
  > "$run_dir/rules.txt"
reg 'HKCU\Software\Sentrova\Reference' /v ExtraDefinitions /d 'C:\SentrovaSheet\rules.txt'
( cd "$run_dir" && exec "$WINELOADER" sheet_app.exe "/scenes=Z:$work_dir/scenes" /sceneset=browser >/dev/null 2>&1 ) &
app_pid=$!

screens_take sheet-browser-screenshots 16 "$work_dir/scenes" 1200 \
  sheet-autorun sheet-ierestriction sheet-iepage sheet-urlprefix sheet-urlsearchhook
wait "$app_pid" || true
