#!/usr/bin/env bash
# The downloads of the build as a user gets them, each case in a throwaway copy of a fresh Wine
# prefix in which nothing of Sentrova is registered (CTest registers the cases):
#   installer_test.sh make-prefix|remove-prefix BUILD TESTDIR
#   installer_test.sh CASE BUILD TESTDIR [I686_BUILD]
# BUILD is the 64-bit build folder (its release/, package/ and bin/sentrova_installer_checks.exe,
# whose gtest cases read the installation back through Windows).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tools/env.sh"
case_name=$1
build=$(cd "$2" && pwd)
testdir=$(realpath -m "$3")
build32=${4:+$(realpath -m "$4")}

base="$testdir/base-prefix"
checks="$build/bin/sentrova_installer_checks.exe"
nsi="$build/installer/sentrova-build.nsi"
version=$(sed -n 's/^ *!define VERSION \(.*\)$/\1/p' "$nsi" | head -1)
installer="$build/release/Sentrova-Setup-$version-x64.exe"
portable="$build/release/Sentrova-$version-x64-portable.zip"
payload="$build/package/Sentrova"
install_win='C:\Program Files\Sentrova'

passed=0
failed=0
check() {   # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

same_lines() {   # same_lines EXPECTED_FILE ACTUAL_FILE: prints the difference when they differ
  diff "$1" "$2" >"$scratch/diff" && return 0
  cat "$scratch/diff"
  return 1
}

has_file() { [ -f "$1" ]; }
has_no() { [ ! -e "$1" ]; }

stop_server() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  timeout 60 "$WINESERVER" -w >/dev/null 2>&1 || true
}

case $case_name in
  make-prefix)
    export WINEPREFIX=$base
    [ -d "$base" ] && stop_server
    rm -rf "$base"
    mkdir -p "$testdir"
    "$WINELOADER" wineboot --init >/dev/null 2>&1
    "$WINELOADER" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    stop_server
    exit 0 ;;
  remove-prefix)
    rm -rf "$testdir"
    exit 0 ;;
  Win32InstallerHoldsTheXpBuild)
    # Nothing 32-bit runs here: the installer is read with 7-Zip, which knows NSIS's format.
    scratch="$testdir/$case_name.tmp"
    rm -rf "$scratch"
    mkdir -p "$scratch"
    installer32="$build32/release/Sentrova-Setup-$version.exe"
    payload32="$build32/package/Sentrova"
    check "32-bit installer built" has_file "$installer32"
    check "its stub is 32-bit" bash -c "i686-w64-mingw32-objdump -f '$installer32' | grep -q 'file format pei-i386'"
    7z x -y -o"$scratch/x86" "$installer32" >/dev/null
    for f in $(cd "$payload32" && find . -type f | LC_ALL=C sort); do
      check "installer holds $f of the 32-bit build" cmp -s "$payload32/$f" "$scratch/x86/$f"
      check "$f is 32-bit" bash -c "i686-w64-mingw32-objdump -f '$scratch/x86/$f' 2>/dev/null | grep -q 'pei-i386' || [ '${f##*.}' = chm ]"
    done
    check "installs no other file" same_lines <(cd "$payload32" && find . -type f | LC_ALL=C sort) \
      <(cd "$scratch/x86" && find . -type f ! -path './$PLUGINSDIR/*' ! -name uninstall.exe | LC_ALL=C sort)
    check "its binaries import nothing Windows XP lacks" \
      "$here/../tools/check-xp-imports.sh" "$scratch"/x86/*.exe "$scratch"/x86/*.dll
    check "portable zip holds the same files" same_lines <(cd "$payload32" && find . -type f | LC_ALL=C sort) \
      <(mkdir -p "$scratch/zip" && cd "$scratch/zip" && cmake -E tar xf "$build32/release/Sentrova-$version-portable.zip" && cd Sentrova && find . -type f | LC_ALL=C sort)
    rm -rf "$scratch"
    finish
    exit ;;

esac

# Each case works in its own copy of the base prefix, removed when it ends.
export WINEPREFIX="$testdir/$case_name"
immutable=""
cleanup() {
  [ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null
  stop_server
  rm -rf "$WINEPREFIX" "$testdir/$case_name.tmp"
}
trap cleanup EXIT
rm -rf "$WINEPREFIX" "$testdir/$case_name.tmp"
mkdir -p "$testdir/$case_name.tmp"
scratch="$testdir/$case_name.tmp"
cp -a "$base" "$WINEPREFIX"
install_unix="$WINEPREFIX/drive_c/Program Files/Sentrova"
menu_unix="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Sentrova"
appdata_win='C:\users\'"$(whoami)"'\AppData\Roaming\Sentrova'
appdata_unix="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Sentrova"

start_server() {
  "$WINESERVER" -p
  # Wine's background processes start here, away from the pipes of what follows.
  "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Runs a Windows program, its output to a file (printed when it fails), and waits for what it
# started too (an uninstaller copies itself away and runs the copy): without a persistent
# server, the server ends when the last of them has.
run_windows() {
  local log="$scratch/run.log" status=0
  stop_server
  timeout 180 "$WINELOADER" "$@" </dev/null >"$log" 2>&1 || status=$?
  timeout 120 "$WINESERVER" -w || true
  start_server
  [ "$status" -eq 0 ] || { echo "exit $status: $*"; cat "$log"; }
  return "$status"
}

run_checks() {   # run_checks FILTER [VAR=VALUE ...]
  local filter=$1; shift
  local log="$scratch/checks.log" status=0
  env SENTROVA_INSTALL_DIR="$install_win" SENTROVA_WORKING_DIR="$install_win" \
      SENTROVA_EXPECT_VERSION="$version" "$@" \
      timeout 240 "$WINELOADER" "$checks" --gtest_filter="$filter" </dev/null >"$log" 2>&1 || status=$?
  grep -E '^\[ +(OK|FAILED|SKIPPED) +\]|Failure|Expected|Which is|actual|^  ' "$log" | grep -v '^\[  PASSED' || true
  grep -q '^\[  PASSED  \] [1-9]' "$log" || status=1
  return "$status"
}

# Every file under C: (temporary folders aside) and every registry key name, to tell what an
# installation and its removal changed. The server is stopped so the registry is on disk.
snapshot() {
  stop_server
  (cd "$WINEPREFIX/drive_c" && find . -ipath '*/temp' -prune -o -print) |
    LC_ALL=C sort >"$1.files"
  cat "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | sed -n 's/^\(\[[^]]*\]\).*/\1/p' | LC_ALL=C sort >"$1.keys"
  start_server
}

install_silently() {   # install_silently INSTALLER [more arguments]
  local exe=$1; shift
  run_windows "$exe" /S "$@"
}

case $case_name in
  SilentInstallRunsAndUninstallsCleanly)
    start_server
    snapshot "$scratch/before"
    check "silent install exits 0" install_silently "$installer"
    for f in Sentrova.exe sentrova.dll CustomizedCleaner.dll sentrova.chm; do
      check "$f installed as built" cmp -s "$payload/$f" "$install_unix/$f"
    done
    check "backup and Cleaners folders" test -d "$install_unix/backup" -a -d "$install_unix/Cleaners"
    check "registered, shortcuts, uninstall entry, the program scans" run_checks 'Installed.*:ProgramFromShortcut.Starts*'
    snapshot "$scratch/installed"
    # A file the user put into "backup" and the working files of the scan are the user's.
    echo "my own notes" >"$install_unix/backup/mine.txt"
    check "silent uninstall exits 0" run_windows "$install_win\\uninstall.exe" /S
    snapshot "$scratch/after"
    check "the user's file in backup survives" has_file "$install_unix/backup/mine.txt"
    check "the scan's log is kept when not asked" has_file "$install_unix/overall.log"
    for f in Sentrova.exe sentrova.dll CustomizedCleaner.dll sentrova.chm uninstall.exe Cleaners; do
      check "$f removed" has_no "$install_unix/$f"
    done
    check "the Start-menu folder removed" has_no "$menu_unix"
    # Left over: the install folder with the user's file and the scan's files, nothing else.
    comm -13 "$scratch/before.files" "$scratch/after.files" |
      grep -v -E '^\./Program Files/Sentrova(/backup(/mine\.txt)?|/overall\.log|/[a-z]+\.tmp)?$' >"$scratch/stray" || true
    check "nothing else added under C:" same_lines /dev/null "$scratch/stray"
    comm -23 "$scratch/before.files" "$scratch/after.files" >"$scratch/lost"
    check "nothing under C: removed" same_lines /dev/null "$scratch/lost"
    check "the registry's keys as before the install" same_lines "$scratch/before.keys" "$scratch/after.keys"
    check "the install had added keys (the comparison sees them)" \
      bash -c "! diff -q '$scratch/before.keys' '$scratch/installed.keys' >/dev/null"
    ;;

  UninstallAnsweredYesDeletesOnlyTheProgramsFiles)
    start_server
    check "silent install exits 0" install_silently "$installer"
    for folder in "$install_unix" "$appdata_unix"; do
      mkdir -p "$folder/backup"
      for f in overall.log process.tmp UserInfo.txt backup/2024-3-5-14-7-9.svb; do echo x >"$folder/$f"; done
    done
    echo "my own notes" >"$install_unix/backup/mine.txt"
    check "the uninstaller asks and deletes as answered" run_checks 'Uninstaller.*' SENTROVA_WORKING_DIR="$appdata_win"
    ;;

  UpgradeOverALowerVersionKeepsTheBackups)
    older="$scratch/Sentrova-Setup-2.9-x64.exe"
    check "the older installer is made from the same script" \
      makensis -V1 -DVERSION=2.9 "-DOUTFILE=$older" "$nsi"
    # Into a folder of the user's choice: the newer one, told none, must find it.
    install_win='C:\Tools\Sentrova'
    install_unix="$WINEPREFIX/drive_c/Tools/Sentrova"
    start_server
    check "older version installs" install_silently "$older" "/D=$install_win"
    check "older version's entry" run_checks 'Installed.UninstallEntry*' SENTROVA_EXPECT_VERSION=2.9
    echo "settings" >"$install_unix/backup/2024-3-5-14-7-9.svb"
    echo "my own notes" >"$install_unix/backup/mine.txt"
    echo "log" >"$install_unix/overall.log"
    # An online update the older version downloaded and never installed: left, it would replace
    # the newer library at the next start.
    for f in '~update.dll' '~update.sig' '~update.part'; do echo "pending" >"$install_unix/$f"; done
    check "the newer version installs over it" install_silently "$installer"
    check "into the same folder" has_no "$WINEPREFIX/drive_c/Program Files/Sentrova"
    for f in '~update.dll' '~update.sig' '~update.part'; do
      check "the older version's pending $f is gone" has_no "$install_unix/$f"
    done
    check "the backup survives" has_file "$install_unix/backup/2024-3-5-14-7-9.svb"
    check "the user's file survives" has_file "$install_unix/backup/mine.txt"
    check "the log survives" has_file "$install_unix/overall.log"
    check "newer version registered, its entry, the program scans" \
      run_checks 'Installed.*:ProgramFromShortcut.Starts*'
    check "one uninstall entry" test "$("$WINELOADER" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | grep -c -i 'Uninstall\\Sentrova')" = 1
    ;;

  ReadOnlyInstallFolderWorksPerUser)
    start_server
    check "silent install exits 0" install_silently "$installer"
    # As root nothing is read-only but an immutable folder: no file can be made in it.
    if ! chattr +i "$install_unix" 2>/dev/null; then
      echo "chattr +i is not supported here: this case cannot make a read-only install folder"
      exit 77
    fi
    immutable=$install_unix
    check "working files per user; online update refused" \
      run_checks 'ProgramFromShortcut.*' SENTROVA_WORKING_DIR="$appdata_win"
    check "nothing written into the install folder" has_no "$install_unix/overall.log"
    ;;

  PortableZipRunsUnregistered)
    start_server
    unpacked="$WINEPREFIX/drive_c/Portable"
    mkdir -p "$unpacked"
    (cd "$unpacked" && cmake -E tar xf "$portable")
    for f in $(cd "$payload" && find . | LC_ALL=C sort); do
      check "zip holds $f" test -e "$unpacked/Sentrova/$f"
    done
    check "zip holds nothing else" same_lines <(cd "$payload" && find . | LC_ALL=C sort) \
      <(cd "$unpacked/Sentrova" && find . | LC_ALL=C sort)
    check "unpacked copy runs and scans" run_checks 'Portable.*' 'SENTROVA_INSTALL_DIR=C:\Portable\Sentrova'
    ;;

  *)
    echo "unknown case $case_name"
    exit 2 ;;
esac
finish
