#!/usr/bin/env bash
# Takes the pictures of the 64-bit installer's and uninstaller's pages kept in docs/
# (docs/screenshot-installer-*.png): the real installer of the build, run on Xvfb in a fresh
# prefix of its own and clicked through with xdotool as a user would.
#   tools/installer-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
# Needs xdotool besides tools/setup.sh's packages; installs it when missing.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
command -v xdotool >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xdotool >/dev/null
"$here/build.sh" sentrova_installer

version=$(sed -n 's/^ *!define VERSION \(.*\)$/\1/p' "$BUILD_DIR/x64/installer/sentrova-build.nsi" | head -1)
installer="$BUILD_DIR/x64/release/Sentrova-Setup-$version-x64.exe"
# A prefix of its own in which nothing is registered: it is given the (empty) work folder for
# the components.
screens_use_prefix wineprefix-installershots
screens_make_prefix "$work_dir"
screens_add_marlett
screens_start_xvfb

# The visible window with this title; of several (a message box has its program's title), the
# smallest, which is the newest box.
# window_of TITLE [COUNT]: waits until COUNT windows (default 1) have that title.
window_of() {
  local best="" best_area=0 id ids
  for _ in $(seq 150); do
    ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)
    if [ "$(echo "$ids" | grep -c .)" -ge "${2:-1}" ]; then
      for id in $ids; do
        read -r _ _ w h < <(screens_geometry "$id")
        if [ -z "$best" ] || [ $((w * h)) -lt "$best_area" ]; then best=$id; best_area=$((w * h)); fi
      done
      echo "$best"
      return
    fi
    sleep 0.2
  done
  echo "installer-screenshots: no window '$1'" >&2
  return 1
}
shot() {
  local name=$1 window=$2 margin=16
  sleep 1
  read -r x y w h < <(screens_geometry "$window")
  import -display "$DISPLAY" -window root \
    -crop "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))" +repage \
    "$out_dir/screenshot-installer-$name.png"
  echo "installer-screenshots: $out_dir/screenshot-installer-$name.png"
}
press_enter() { screens_press_return "$1" 1; }

"$WINELOADER" "$installer" >/dev/null 2>&1 &
setup=$(window_of "Sentrova $version Setup")
shot welcome "$setup"; press_enter "$setup"
shot folder "$setup"; press_enter "$setup"
sleep 3
shot finish "$setup"; press_enter "$setup"
"$WINESERVER" -w

# Something for the uninstaller to ask about: a backup and the log of a run.
install_dir="$WINEPREFIX/drive_c/Program Files/Sentrova"
echo "[Service]" >"$install_dir/backup/2026-12-13-14-7-9.svb"
echo "Sentrova" >"$install_dir/overall.log"
"$WINELOADER" 'C:\Program Files\Sentrova\uninstall.exe' >/dev/null 2>&1 &
uninstall=$(window_of "Sentrova $version Uninstall")
shot uninstall "$uninstall"; press_enter "$uninstall"
question=$(window_of "Sentrova $version Uninstall" 2)
shot uninstall-question "$question"; press_enter "$question"
sleep 2
uninstall=$(window_of "Sentrova $version Uninstall")
shot uninstall-done "$uninstall"; press_enter "$uninstall"
"$WINESERVER" -w
