#!/usr/bin/env bash
# Starts kestrova under Xvfb with a fresh home folder and saves a screenshot of its main
# window.   scripts/screenshot.sh OUT.png [BUILD_DIR [PROGRAM ARGUMENTS...]]
# SCREENSHOT_DELAY (seconds, default 0.5) is how long the window runs before the picture.
set -euo pipefail
out=${1:?usage: screenshot.sh OUT.png [BUILD_DIR]}
build=${2:-$(dirname "$0")/../build}
program=$(realpath "$build/kestrova")
out=$(realpath -m "$out")
shift $(( $# >= 2 ? 2 : $# ))

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"

HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME= XDG_DATA_HOME= \
  bash "$(dirname "$0")/with-xvfb.sh" bash -c '
    program=$1 out=$2; shift 2
    "$program" "$@" & pid=$!
    # Wait for the main window ("Orvantis Kestrova") to be mapped.
    for _ in $(seq 1 100); do
      id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Orvantis Kestrova\"/ {print \$1; exit}")
      [[ -n "$id" ]] && xwininfo -id "$id" | grep -q "IsViewable" && break
      id=""; sleep 0.1
    done
    status=1
    if [[ -n "$id" ]]; then
      sleep "${SCREENSHOT_DELAY:-0.5}"
      import -window "$id" "$out" && status=0
    else
      echo "screenshot: the main window did not appear" >&2
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    exit $status' _ "$program" "$out" "$@"
echo "$out"
