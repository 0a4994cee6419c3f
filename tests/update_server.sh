#!/usr/bin/env bash
# Starts or stops the online update tests' HTTP servers (tests/update_server.py) for CTest's
# UpdateServer fixture.
#   update_server.sh start BIN_DIR FOLDER    returns once every server listens (at most 60 s)
#   update_server.sh stop FOLDER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=${SENTROVA_PYTHON:-/usr/bin/python3}

case "${1:-}" in
  start)
    bin_dir=$2 folder=$3
    "$0" stop "$folder"
    rm -rf "$folder"
    mkdir -p "$folder"
    # Away from CTest's pipes and process group: CTest waits for whatever holds its output.
    setsid "$python" "$here/update_server.py" --bin "$bin_dir" --out "$folder" \
      </dev/null >"$folder/server.log" 2>&1 &
    for _ in $(seq 600); do
      [ -f "$folder/server.txt" ] && exit 0
      sleep 0.1
    done
    echo "update_server: not ready after 60 s" >&2
    cat "$folder/server.log" >&2
    exit 1
    ;;
  stop)
    folder=$2
    if [ -f "$folder/server.txt" ]; then
      pid=$(awk '$1 == "pid" { print $2 }' "$folder/server.txt")
      if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      fi
      rm -f "$folder/server.txt"
    fi
    ;;
  *)
    echo "usage: $0 start BIN_DIR FOLDER | stop FOLDER" >&2
    exit 2
    ;;
esac
