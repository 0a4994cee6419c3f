# Sourced by the other scripts: where the build and the throwaway Wine prefix live,
# and the Wine settings every run needs.
SENTROVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export SENTROVA_ROOT
export BUILD_DIR=${BUILD_DIR:-$SENTROVA_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono/Gecko installers, and no crash debugger: with winedbg a crashing exe may exit 0.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine's 64-bit loader, called directly: the wrappers may pick a 32-bit loader.
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
