#!/usr/bin/env bash
# Builds everything and runs every test under Wine in a throwaway prefix.
#   tools/test.sh [ctest arguments, e.g. -R Overall]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
"$here/setup.sh"
"$here/build.sh" --all

"$here/prefix.sh" "$BUILD_DIR/x64/bin" null
stop() { "$WINESERVER" -k >/dev/null 2>&1 || true; "$WINESERVER" -w >/dev/null 2>&1 || true; }
trap stop EXIT
# A persistent server: otherwise every test waits for Wine's background processes to let go of CTest's pipe.
"$WINESERVER" -p
# The first Wine program starts the prefix's background processes, which inherit its output and
# stay with the persistent server: start them here, away from CTest's pipes, or discovery waits.
"$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true

# Tests share the prefix's registry, focus and services: they run one at a time.
ctest --test-dir "$BUILD_DIR/x64" --output-on-failure --timeout 300 "$@"
