#!/usr/bin/env bash
# Builds and runs the scanner benchmarks under Wine in a throwaway prefix.
#   tools/bench.sh [name-substring]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
"$here/setup.sh"
"$here/build.sh"
bin_dir="$BUILD_DIR/x64/bin"
"$here/prefix.sh" "$bin_dir" null
stop() { "$WINESERVER" -k >/dev/null 2>&1 || true; "$WINESERVER" -w >/dev/null 2>&1 || true; }
trap stop EXIT
"$WINESERVER" -p
work_dir="$BUILD_DIR/bench-work"
rm -rf "$work_dir" && mkdir -p "$work_dir"
cd "$work_dir" && "$WINELOADER" "$bin_dir/sentrova_bench.exe" "$@"
