#!/usr/bin/env bash
# Installs the cross compilers, Wine and the X tools the build and tests need.
# Quiet and idempotent: packages already present are not touched.
set -euo pipefail

packages=(
  cmake make g++
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32 binutils-mingw-w64
  wine wine64
  googletest
  xvfb xauth x11-utils imagemagick
  fp-utils libchm-bin python3 openssl python3-aiosmtpd
)
# fp-utils: chmcmd compiles the help file; libchm-bin reads it back in its test. python3 and
# openssl: the online update tests' HTTP servers and the signing tool.
# Never wine32: this kernel cannot run 32-bit Linux programs, and with it the
# plain wine wrappers pick the broken 32-bit loader.

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
