#!/usr/bin/env bash
# Takes the pictures of the customizing request dialogs kept in docs/: the request dialog
# (docs/screenshot-submit-request.png), the help about SMTP servers (docs/screenshot-smtp-help.png)
# and the paste dialog (docs/screenshot-submit-paste.png), on Xvfb, through the test program
# submit_shots.exe, which holds each dialog until its picture is taken.
#   tools/screenshots-submit.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-screenshots-submit
screens_make_prefix
screens_add_marlett
screens_start_xvfb

run_dir="$WINEPREFIX/drive_c/Sentrova"
mkdir -p "$work_dir/scenes" "$run_dir"
( cd "$run_dir" && exec "$WINELOADER" "$bin_dir/submit_shots.exe" "Z:$work_dir/scenes" >/dev/null 2>&1 ) &
app_pid=$!

screens_take screenshots 16 "$work_dir/scenes" 600 submit-request smtp-help submit-paste
wait "$app_pid" || true
