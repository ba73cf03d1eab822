#!/usr/bin/env bash
# The windowed program started with a folder of generated clips: after the scan cycle the
# queue view shows one row per clip.   queue-screenshot.sh OUT.png BUILD_DIR
set -euo pipefail
out=${1:?usage: queue-screenshot.sh OUT.png BUILD_DIR}
build=${2:?usage: queue-screenshot.sh OUT.png BUILD_DIR}
clips=$(mktemp -d)
trap 'rm -rf "$clips"' EXIT
make_clip() { # NAME DURATION SIZE AUDIO-ARGS...
  local name=$1 duration=$2 size=$3; shift 3
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" "$@" \
    -t "$duration" -c:v libx264 -preset ultrafast "$clips/$name"
}
make_clip "Holiday 2019.mp4" 3 320x240 -f lavfi -i sine=frequency=440 -c:a aac -shortest
make_clip "Concert (live).mkv" 4 640x360 -f lavfi -i sine=frequency=220 -c:a aac -shortest
make_clip "Silent clip.mp4" 2 320x180
SCREENSHOT_DELAY=${SCREENSHOT_DELAY:-8} bash "$(dirname "$0")/../../../scripts/screenshot.sh" \
  "$out" "$build" "$clips"
