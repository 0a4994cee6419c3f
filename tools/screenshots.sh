#!/usr/bin/env bash
# Takes the pictures of the window kept in docs/ (docs/screenshot-*.png): the splash, both
# layouts, a run in progress, a finished run and the "More ..." tooltip. Runs the window on Xvfb
# through the test program gui_app.exe, which holds each scene until its picture is taken; the
# run is a real one, with the reference component registered in the picture's own prefix.
#   tools/screenshots.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-screenshots
screens_make_prefix
screens_start_xvfb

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

screens_take screenshots 24 "$work_dir/scenes" 600 splash main run finished tooltip:24 cleaner backup
cp "$out_dir/screenshot-backup.png" "$out_dir/screenshot-backup-journal.png"
echo "screenshots: $out_dir/screenshot-backup-journal.png"
wait "$app_pid" || true
