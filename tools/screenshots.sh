#!/usr/bin/env bash
# Takes the pictures of the window kept in docs/ (docs/screenshot-*.png): the splash, both
# layouts, a run in progress, a finished run and the "More ..." tooltip. Runs the window on Xvfb
# through the test program gui_app.exe, which holds each scene until its picture is taken; the
# run is a real one, with the reference component registered in the picture's own prefix.
#   tools/screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
"$here/setup.sh"
"$here/build.sh"

bin_dir="$BUILD_DIR/x64/bin"
# A prefix of its own, so a test run's prefix is left alone.
export WINEPREFIX="$BUILD_DIR/wineprefix-screenshots"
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
# A desktop colour, so that the window's cut outline shows.
convert -size 1024x768 xc:'#52667a' "$work_dir/desktop.png"
timeout 10 display -window root "$work_dir/desktop.png" >/dev/null 2>&1 || true

# The program's folder as a user would have it, with the log of an earlier run in it.
run_dir="$WINEPREFIX/drive_c/Sentrova"
mkdir -p "$work_dir/scenes" "$run_dir"
( cd "$run_dir" && "$WINELOADER" "$bin_dir/log_probe.exe" >/dev/null 2>&1 )
# And a few settings backups made before, for the Backup Centre's list.
mkdir -p "$run_dir/backup"
for name in 2024-3-5-14-7-9.svb 2024-3-19-9-30-2.svb before-toolbar-cleanup.svb 2024-4-2-18-45-51.svb; do
  printf '[Service]\r\n[Service]\r\n[AutoRun-Registry]\r\n[AutoRun-Registry]\r\n[BHO]\r\n[BHO]\r\n[Toolbar]\r\n[Toolbar]\r\n' \
    > "$run_dir/backup/$name"
done
# And the undo journal of an earlier run's repairs (screenshot-backup-journal.png).
journal="$run_dir/backup/Repairs-$(date +%Y-%m-%d-%H-%M-%S)-1204.txt"
{
  printf 'Sentrova-Journal: 1\r\n'
  printf 'Change DeleteValue\r\nValue "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" "Backup" 1 433A5C6261636B75702E65786500\r\n'
  printf 'Change SetStartType\r\nService "Spooler" 2 running\r\n'
  printf 'Change StopService\r\nService "Spooler" 3 running\r\n'
} > "$journal"
( cd "$run_dir" && exec "$WINELOADER" "$bin_dir/gui_app.exe" --components --scenes "Z:$work_dir/scenes" >/dev/null 2>&1 ) &
app_pid=$!

margin=24
for scene in splash main run finished tooltip cleaner backup; do
  ready="$work_dir/scenes/$scene.ready"
  for _ in $(seq 600); do [ -f "$ready" ] && break; sleep 0.1; done
  if [ ! -f "$ready" ]; then
    echo "screenshots: the scene '$scene' did not come" >&2
    exit 1
  fi
  read -r x y w h < <(tr -d '\r' < "$ready")
  sleep 0.5
  bottom=$margin
  [ "$scene" = tooltip ] && bottom=$(( margin + 24 ))
  crop="$(( w + 2 * margin ))x$(( h + margin + bottom ))+$(( x - margin ))+$(( y - margin ))"
  import -display "$display" -window root -crop "$crop" +repage "$out_dir/screenshot-$scene.png"
  touch "$work_dir/scenes/$scene.done"
  echo "screenshots: $out_dir/screenshot-$scene.png"
done
cp "$out_dir/screenshot-backup.png" "$out_dir/screenshot-backup-journal.png"
echo "screenshots: $out_dir/screenshot-backup-journal.png"
wait "$app_pid" || true
