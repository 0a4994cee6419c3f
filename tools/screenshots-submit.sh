#!/usr/bin/env bash
# Takes the pictures of the customizing request dialogs kept in docs/: the request dialog
# (docs/screenshot-submit-request.png), the help about SMTP servers (docs/screenshot-smtp-help.png)
# and the paste dialog (docs/screenshot-submit-paste.png), on Xvfb, through the test program
# submit_shots.exe, which holds each dialog until its picture is taken.
#   tools/screenshots-submit.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
"$here/setup.sh"
"$here/build.sh"

bin_dir="$BUILD_DIR/x64/bin"
# A prefix of its own, so a test run's prefix is left alone.
export WINEPREFIX="$BUILD_DIR/wineprefix-screenshots-submit"
"$here/prefix.sh" "$bin_dir" x11
# Wine draws the caption's close box with Marlett, which it does not find by itself here.
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
xvfb_pid=""
work_dir=$(mktemp -d)
stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work_dir"
}
trap stop EXIT

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.1; done
display=":$(cat "$work_dir/display")"
export DISPLAY=$display
convert -size 1024x768 xc:'#52667a' "$work_dir/desktop.png"
timeout 10 display -window root "$work_dir/desktop.png" >/dev/null 2>&1 || true

run_dir="$WINEPREFIX/drive_c/Sentrova"
mkdir -p "$work_dir/scenes" "$run_dir"
( cd "$run_dir" && exec "$WINELOADER" "$bin_dir/submit_shots.exe" "Z:$work_dir/scenes" >/dev/null 2>&1 ) &
app_pid=$!

margin=16
for scene in submit-request smtp-help submit-paste; do
  ready="$work_dir/scenes/$scene.ready"
  for _ in $(seq 600); do [ -f "$ready" ] && break; sleep 0.1; done
  if [ ! -f "$ready" ]; then
    echo "screenshots: the scene '$scene' did not come" >&2
    exit 1
  fi
  read -r x y w h < <(tr -d '\r' < "$ready")
  sleep 0.5
  crop="$(( w + 2 * margin ))x$(( h + 2 * margin ))+$(( x - margin ))+$(( y - margin ))"
  import -display "$display" -window root -crop "$crop" +repage "$out_dir/screenshot-$scene.png"
  touch "$work_dir/scenes/$scene.done"
  echo "screenshots: $out_dir/screenshot-$scene.png"
done
wait "$app_pid" || true
