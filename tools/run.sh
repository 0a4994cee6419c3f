#!/usr/bin/env bash
# Builds Sentrova and starts it under Wine. Without a display it runs on Xvfb,
# saves a screenshot after start-up and says where it is. Builds only what it runs and copies: the
# program, its two components (sentrova.dll, CustomizedCleaner.dll) and the help file, not the tests.
#   tools/run.sh           the window
#   tools/run.sh --scan    the unattended scan (Sentrova.exe /scan): no window, no display needed;
#                          prints its steps and where the log and the JSON report are
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
"$here/setup.sh"
"$here/build.sh" Sentrova sentrova_reference CustomizedCleaner sentrova_help

bin_dir="$BUILD_DIR/x64/bin"
xvfb_pid=""
stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}

if [ "${1:-}" = "--scan" ]; then
  "$here/prefix.sh" "$bin_dir" null
  trap stop EXIT
  # The scan writes into its current directory: overall.log, overall.json and the result files.
  scan_dir="$BUILD_DIR/workdir/scan"
  rm -rf "$scan_dir" && mkdir -p "$scan_dir"
  rc=0
  ( cd "$scan_dir" && exec "$WINELOADER" "$bin_dir/Sentrova.exe" /scan ) || rc=$?
  case $rc in
    0) meaning="nothing flagged" ;;
    1) meaning="something flagged; a fresh Wine prefix has no default URL search hook, which counts" ;;
    *) meaning="the scan could not run (the reason is above)" ;;
  esac
  echo "run: the unattended scan ended with exit code $rc: $meaning"
  echo "run: log:    $scan_dir/overall.log"
  echo "run: report: $scan_dir/overall.json"
  [ "$rc" -le 1 ] && exit 0 || exit "$rc"
fi

"$here/prefix.sh" "$bin_dir" x11
trap stop EXIT

# Sentrova keeps its working files (log, result files, backups) in its current directory.
work_dir="$BUILD_DIR/workdir"
mkdir -p "$work_dir"
cp -f "$bin_dir/Sentrova.exe" "$bin_dir/sentrova.chm" "$work_dir/"

if [ -n "${DISPLAY:-}" ]; then
  cd "$work_dir" && "$WINELOADER" Sentrova.exe
  exit 0
fi

# Xvfb picks a free display and says which once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$BUILD_DIR/xvfb-display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$BUILD_DIR/xvfb-display" ] && break; sleep 0.1; done
display=":$(cat "$BUILD_DIR/xvfb-display")"
export DISPLAY=$display
( cd "$work_dir" && exec "$WINELOADER" Sentrova.exe ) &
app_pid=$!
sleep "${SENTROVA_SCREENSHOT_DELAY:-6}"
shot="$BUILD_DIR/screenshot.png"
import -display "$display" -window root "$shot"
echo "run: Sentrova started on Xvfb $display; screenshot after start-up: $shot"
if kill -0 "$app_pid" 2>/dev/null; then
  echo "run: Sentrova is running; it is stopped now (no display to use it on)."
else
  # A window program that is gone before anyone could use it did not start.
  wait "$app_pid" && rc=0 || rc=$?
  echo "run: Sentrova ended before the screenshot, with exit code $rc"
  exit 1
fi
