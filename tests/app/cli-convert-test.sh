#!/usr/bin/env bash
# kestrova-cli --device: converts a generated clip for a catalogue device and prints the
# output path; an unknown device is an error that names the closest ones.
#   cli-convert-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-convert-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/out"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30 \
  -f lavfi -i sine=frequency=440 -t 3 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/My clip.mp4"
fail() { echo "cli-convert-test: $*" >&2; exit 1; }

"$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/My clip.mp4" >"$work/paths" \
  2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"
[[ $(cat "$work/paths") == "$work/out/My clip.mp4" ]] || fail "printed '$(cat "$work/paths")'"
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/out/My clip.mp4" |
  sort | tr '\n' ' ')
[[ $codecs == "aac h264 " ]] || fail "streams: $codecs"

status=0
"$cli" --device "Apple > iFone 4" "$work/My clip.mp4" >/dev/null 2>"$work/err" || status=$?
[[ $status -ne 0 ]] || fail "an unknown device was accepted"
grep -q "closest: .*Apple > iPhone 4" "$work/err" || fail "no suggestion: $(cat "$work/err")"
echo "cli-convert-test: ok"
