#!/usr/bin/env bash
# Takes the pictures of the 64-bit installer's and uninstaller's pages kept in docs/
# (docs/screenshot-installer-*.png): the real installer of the build, run on Xvfb in a fresh
# prefix of its own and clicked through with xdotool as a user would.
#   tools/installer-screenshots.sh [OUTPUT_FOLDER]     (default: docs)
# Needs xdotool besides tools/setup.sh's packages; installs it when missing.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
"$here/setup.sh"
command -v xdotool >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xdotool >/dev/null
"$here/build.sh" sentrova_installer

version=$(sed -n 's/^ *!define VERSION \(.*\)$/\1/p' "$BUILD_DIR/x64/installer/sentrova-build.nsi" | head -1)
installer="$BUILD_DIR/x64/release/Sentrova-Setup-$version-x64.exe"
work=$(mktemp -d)
# A prefix of its own in which nothing is registered: prefix.sh is given a folder without the
# components.
export WINEPREFIX="$BUILD_DIR/wineprefix-installershots"
"$here/prefix.sh" "$work" x11
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
xvfb_pid=""
stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
convert -size 1024x768 xc:'#52667a' "$work/desktop.png"
timeout 10 display -window root "$work/desktop.png" >/dev/null 2>&1 || true

# x y w h of a window
geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}
# The visible window with this title; of several (a message box has its program's title), the
# smallest, which is the newest box.
# window_of TITLE [COUNT]: waits until COUNT windows (default 1) have that title.
window_of() {
  local best="" best_area=0 id ids
  for _ in $(seq 150); do
    ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)
    if [ "$(echo "$ids" | grep -c .)" -ge "${2:-1}" ]; then
      for id in $ids; do
        read -r _ _ w h < <(geometry "$id")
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
  read -r x y w h < <(geometry "$window")
  import -display "$DISPLAY" -window root \
    -crop "$((w + 2 * margin))x$((h + 2 * margin))+$((x - margin))+$((y - margin))" +repage \
    "$out_dir/screenshot-installer-$name.png"
  echo "installer-screenshots: $out_dir/screenshot-installer-$name.png"
}
# The default button, as a user's Enter.
press_enter() { xdotool windowfocus "$1" 2>/dev/null || true; xdotool key Return; sleep 1; }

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
