#!/usr/bin/env bash
# Builds both builds and names the four downloads they made (installer/CMakeLists.txt makes
# them with every build), with their sizes and SHA-256 sums for the download page.
#   tools/package.sh
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/env.sh"
"$here/setup.sh"
"$here/build.sh" --all
for file in "$BUILD_DIR"/i686/release/* "$BUILD_DIR"/x64/release/*; do
  printf '%s  %s bytes  %s\n' "$(sha256sum "$file" | cut -d' ' -f1)" "$(stat -c %s "$file")" "$file"
done
