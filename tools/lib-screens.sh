# Sourced by the screenshot scripts (tools/*screenshots*.sh), with the script's arguments:
#   source "$here/lib-screens.sh" "$@"
# Sets out_dir (the first argument, default docs/) and bin_dir, and gives the scripts the parts
# they all need: a Wine prefix of their own, an Xvfb display with a plain desktop, and the
# pictures cut out of the screen around the windows the test programs announce.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
screens_tools="$SENTROVA_ROOT/tools"
out_dir=$(cd "${1:-$SENTROVA_ROOT/docs}" && pwd)
bin_dir="$BUILD_DIR/x64/bin"
xvfb_pid=""
work_dir=""

reg() { "$WINELOADER" reg add "$@" /f >/dev/null 2>&1; }

# screens_use_prefix NAME: the prefix $BUILD_DIR/NAME, so a test run's prefix is left alone, and
# a work folder; both the prefix's processes and the folder go when the script ends (a script's
# own screens_cleanup, when it has one, runs then too).
screens_use_prefix() {
  export WINEPREFIX="$BUILD_DIR/$1"
  work_dir=$(mktemp -d)
  trap screens_stop EXIT
}
screens_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if declare -F screens_cleanup >/dev/null; then screens_cleanup || true; fi
  rm -rf "$work_dir"
}

# screens_make_prefix [COMPONENTS_DIR]: a fresh prefix on the X display, with the components of
# that folder (default: the build's) registered.
screens_make_prefix() {
  "$screens_tools/prefix.sh" "${1:-$bin_dir}" x11
}

# Wine draws the caption's close box with Marlett, which it does not find by itself here.
screens_add_marlett() {
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# An Xvfb display, exported as DISPLAY, painted a desktop colour so that a window's cut outline
# shows. SENTROVA_DISPLAY picks the number (when several people share the machine); otherwise
# Xvfb picks a free one and says which once it is ready.
screens_start_xvfb() {
  if [ -n "${SENTROVA_DISPLAY:-}" ]; then
    Xvfb ":$SENTROVA_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$SENTROVA_DISPLAY"
    sleep 1
  else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work_dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work_dir/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work_dir/display")"
  fi
  convert -size 1024x768 xc:'#52667a' "$work_dir/desktop.png"
  timeout 10 display -window root "$work_dir/desktop.png" >/dev/null 2>&1 || true
}

# screens_take NAME MARGIN SCENES_DIR TRIES SCENE[:EXTRA_BELOW] ...
# The test program writes SCENES_DIR/SCENE.ready ("x y w h" of what to show) when a scene is on
# screen and waits for SCENE.done; each scene is cut out with MARGIN pixels around it (EXTRA_BELOW
# more below, for a tooltip hanging under the window) as $out_dir/screenshot-SCENE.png. TRIES:
# tenths of a second a scene may take to come.
screens_take() {
  local name=$1 margin=$2 scenes=$3 tries=$4 item scene below ready x y w h crop
  shift 4
  for item in "$@"; do
    scene=${item%%:*}
    below=0
    [ "$item" != "$scene" ] && below=${item#*:}
    ready="$scenes/$scene.ready"
    for _ in $(seq "$tries"); do [ -f "$ready" ] && break; sleep 0.1; done
    if [ ! -f "$ready" ]; then
      echo "$name: the scene '$scene' did not come" >&2
      exit 1
    fi
    read -r x y w h < <(tr -d '\r' < "$ready")
    sleep 0.5
    crop="$(( w + 2 * margin ))x$(( h + 2 * margin + below ))+$(( x - margin ))+$(( y - margin ))"
    import -display "$DISPLAY" -window root -crop "$crop" +repage "$out_dir/screenshot-$scene.png"
    touch "$scenes/$scene.done"
    echo "$name: $out_dir/screenshot-$scene.png"
  done
}

# For the scripts that click through windows with xdotool: x y w h of a window.
screens_geometry() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}
# screens_press_return WINDOW [SECONDS]: the default button, as a user's Enter, then a pause for
# what it brings.
screens_press_return() {
  xdotool windowfocus "$1" 2>/dev/null || true
  xdotool key Return
  sleep "${2:-1}"
}
