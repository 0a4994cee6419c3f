#!/usr/bin/env bash
# Builds the 64-bit (tested) build and, with --all, also the 32-bit build (compiled and linked only).
#   tools/build.sh [--all] [TARGET ...]    with targets: only those (and what they need), 64-bit
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$SENTROVA_ROOT"

all=""
targets=()
for arg in "$@"; do
  if [ "$arg" = "--all" ]; then all=1; else targets+=(--target "$arg"); fi
done

configure_and_build() {
  local dir=$1 toolchain=$2; shift 2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DSENTROVA_WERROR=ON "$@" >/dev/null
  fi
  local log="$dir/build.log"
  if ! cmake --build "$dir" -j"$(nproc)" ${targets[@]+"${targets[@]}"} >"$log" 2>&1; then
    grep -E "error|warning|Error" "$log" | head -40 || true
    echo "build: $dir failed; full output in $log"
    return 1
  fi
}

configure_and_build "$BUILD_DIR/x64" mingw-x86_64.cmake
if [ -n "$all" ]; then
  targets=()
  configure_and_build "$BUILD_DIR/i686" mingw-i686.cmake -DSENTROVA_TESTS=OFF
  shopt -s nullglob
  "$SENTROVA_ROOT/tools/check-xp-imports.sh" "$BUILD_DIR"/i686/bin/*.exe "$BUILD_DIR"/i686/bin/*.dll
  echo "build: 32-bit build linked: $(ls "$BUILD_DIR/i686/bin" | tr '\n' ' ')"
fi
