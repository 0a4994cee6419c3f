#!/usr/bin/env bash
# Creates a fresh throwaway Wine prefix for one run and registers the COM components in it.
#   tools/prefix.sh BIN_DIR [null|x11]
# null: Wine's null display driver (tests that need no pixels); x11: a real X display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bin_dir=$1
display_driver=${2:-null}

stop_prefix() {
  if [ -d "$WINEPREFIX" ]; then
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
  fi
}

stop_prefix
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
"$WINELOADER" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w

reg() { "$WINELOADER" reg add "$@" /f >/dev/null 2>&1; }
if [ "$display_driver" = null ]; then
  reg 'HKCU\Software\Wine\Drivers' /v Graphics /d null
else
  # Without a window manager Wine waits seconds on every hide unless unmanaged.
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
  reg 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N
fi

# regsvr32 reads a leading "/" as a switch: register by relative path from the bin folder.
( cd "$bin_dir"
  for dll in sentrova.dll CustomizedCleaner.dll; do
    [ -f "$dll" ] && "$WINELOADER" regsvr32 /s "$dll" >/dev/null 2>&1
  done
  true )
"$WINESERVER" -w
