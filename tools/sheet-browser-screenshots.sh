#!/usr/bin/env bash
# Takes the pictures of the detail sheet's start-up and browser pages kept in docs/
# (docs/screenshot-sheet-autorun.png, -ierestriction, -iepage, -urlprefix, -urlsearchhook): each
# page after a run of the five categories over a few entries seeded into a prefix of its own,
# one entry selected and the page's button under the mouse. Runs the test program sheet_app.exe
# (the real program) on Xvfb.
#   tools/sheet-browser-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
"$here/setup.sh"
"$here/build.sh"

bin_dir="$BUILD_DIR/x64/bin"
# A prefix of its own, so a test run's prefix is left alone.
export WINEPREFIX="$BUILD_DIR/wineprefix-sheet-browser"
"$here/prefix.sh" "$bin_dir" x11
xvfb_pid=""
work_dir=$(mktemp -d)
stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work_dir"
}
trap stop EXIT

# Xvfb picks a free display and says which once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.1; done
display=":$(cat "$work_dir/display")"
export DISPLAY=$display
convert -size 1024x768 xc:'#52667a' "$work_dir/desktop.png"
timeout 10 display -window root "$work_dir/desktop.png" >/dev/null 2>&1 || true

reg() { "$WINELOADER" reg add "$@" /f >/dev/null 2>&1; }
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

margin=16
for scene in sheet-autorun sheet-ierestriction sheet-iepage sheet-urlprefix sheet-urlsearchhook; do
  ready="$work_dir/scenes/$scene.ready"
  for _ in $(seq 1200); do [ -f "$ready" ] && break; sleep 0.1; done
  if [ ! -f "$ready" ]; then
    echo "sheet-browser-screenshots: the scene '$scene' did not come" >&2
    exit 1
  fi
  read -r x y w h < <(tr -d '\r' < "$ready")
  sleep 0.5
  crop="$(( w + 2 * margin ))x$(( h + 2 * margin ))+$(( x - margin ))+$(( y - margin ))"
  import -display "$display" -window root -crop "$crop" +repage "$out_dir/screenshot-$scene.png"
  touch "$work_dir/scenes/$scene.done"
  echo "sheet-browser-screenshots: $out_dir/screenshot-$scene.png"
done
wait "$app_pid" || true
