#!/usr/bin/env bash
# Takes the pictures of the Help & Update features kept in docs/:
#   screenshot-update-question.png, -update-success.png, -update-refused.png, -update-none.png:
#     the online update's messages as the real program shows them on Xvfb, clicked with xdotool,
#     against the test servers of tests/update_server.py (update_app.exe: the program built to
#     trust the tests' signing key);
#   screenshot-help-viewer.png: the help file opened by "Help me" in Wine's help viewer (hh.exe;
#     Wine has no HTML engine here, so the viewer shows the contents but not the topic's text);
#   screenshot-help-topic.png: one topic taken out of the compiled help file by libchm-bin and
#     rendered by headless Chromium.
#   tools/help-update-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
# Needs xdotool and chromium besides tools/setup.sh's packages; installs them when missing.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
for tool in xdotool chromium; do
  command -v "$tool" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
done
"$here/build.sh"

screens_use_prefix wineprefix-helpshots
screens_make_prefix
fixtures="$work_dir/fixtures"
screens_cleanup() { "$SENTROVA_ROOT/tests/update_server.sh" stop "$fixtures"; }
"$SENTROVA_ROOT/tests/update_server.sh" start "$bin_dir" "$fixtures"
screens_start_xvfb

port() { awk -v c="$1" '$1 == "case" && $2 == c { print $3 }' "$fixtures/server.txt"; }
use_server() {
  "$WINELOADER" reg add 'HKCU\Software\Sentrova\Update' /v Server /d "127.0.0.1:$(port "$1")" /f >/dev/null 2>&1
}
window_of() { timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -1; }
# Clicks at (x, y) of the navigation panel (the frame's client area, inside a 3-pixel frame).
click_nav() {
  read -r fx fy _ _ < <(screens_geometry "$frame")
  xdotool mousemove $((fx + 3 + $1)) $((fy + 3 + $2)) click 1
  sleep 0.5
}
# Saves the frame and the window given together, with a margin, as docs/screenshot-NAME.png.
shot() {
  local name=$1 window=$2 margin=24
  sleep 0.7
  read -r ax ay aw ah < <(screens_geometry "$frame")
  read -r bx by bw bh < <(screens_geometry "$window")
  local left=$(( (ax < bx ? ax : bx) - margin )) top=$(( (ay < by ? ay : by) - margin ))
  local right=$(( (ax + aw > bx + bw ? ax + aw : bx + bw) + margin ))
  local bottom=$(( (ay + ah > by + bh ? ay + ah : by + bh) + margin ))
  (( left < 0 )) && left=0; (( top < 0 )) && top=0
  import -display "$DISPLAY" -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    "$out_dir/screenshot-$name.png"
  echo "help-update-screenshots: $out_dir/screenshot-$name.png"
}
answer() { screens_press_return "$1" 0.7; }

run_dir="$WINEPREFIX/drive_c/Sentrova"
mkdir -p "$run_dir"
cp -f "$bin_dir/sentrova.chm" "$run_dir/"
use_server newer
( cd "$run_dir" && exec "$WINELOADER" "$bin_dir/update_app.exe" >/dev/null 2>&1 ) &
frame=$(window_of '^Sentrova$')
sleep 1
click_nav 70 388            # "More ... "
update_link() { click_nav 90 305; }
help_link() { click_nav 90 325; }

update_link
box=$(window_of '^Update$'); shot update-question "$box"; answer "$box"
box=$(window_of '^Success$'); shot update-success "$box"; answer "$box"

use_server other-key
update_link
box=$(window_of '^Update$'); answer "$box"
box=$(window_of '^Update$'); shot update-refused "$box"; answer "$box"

use_server same
update_link
box=$(window_of '^Update$'); shot update-none "$box"; answer "$box"

help_link
viewer=$(window_of '^Sentrova Help$')
sleep 2
read -r vx vy vw vh < <(screens_geometry "$viewer")
import -display "$DISPLAY" -window root -crop "${vw}x${vh}+${vx}+${vy}" +repage "$out_dir/screenshot-help-viewer.png"
echo "help-update-screenshots: $out_dir/screenshot-help-viewer.png"

# A topic as its HTML comes out of the compiled file.
extract_chmLib "$bin_dir/sentrova.chm" "$work_dir/chm" >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=760,900 \
  --screenshot="$out_dir/screenshot-help-topic.png" "file://$work_dir/chm/topics/online_update.htm" >/dev/null 2>&1
echo "help-update-screenshots: $out_dir/screenshot-help-topic.png"
