#!/usr/bin/env bash
# Post-processing of a finished MP4 output (chapters, album art when present, streaming): one
# generated 60-second 1280x720 clip with chapters at 0 and 30 s converted for "Apple > iPhone 4"
# with `kestrova-cli` (median wall time of RUNS runs, default 3):
#   1. the conversion with "mp4chapters" and "mp4streaming" off and on: the difference is the
#      post-processing's share of the conversion's wall time (target under 10 %);
#   2. the same tool commands run back to back in a shell on a copy of the plain output
#      ("mp4chaps.exe -i -Q" with the chapters file, then "faststart.exe"): the program's
#      post-processing against them (target at most 1.3 times).
# Not a test; prints a Markdown table.   Usage: bench/postprocess-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/src"
source "$here/timing.sh"

printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1\nSTART=0\nEND=30\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1\nSTART=30\nEND=60\ntitle=Two\n' \
  >"$work/chapters.ffmeta"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 \
  -f lavfi -i sine=frequency=440 -f ffmetadata -i "$work/chapters.ffmeta" -map 0:v -map 1:a \
  -map_chapters 2 -t 60 -c:v libx264 -preset veryfast -c:a aac "$work/src/clip.mkv"

convert() { "$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/src/clip.mkv"; }
"$cli" --set mp4chapters=off --set mp4streaming=off >/dev/null
plain=$(timed "$work/out/clip.mp4" convert)
cp "$work/out/clip.mp4" "$work/plain.mp4"
"$cli" --set mp4chapters=on --set mp4streaming=on >/dev/null
post=$(timed "$work/out/clip.mp4" convert)
ffprobe -v error -show_chapters -of csv=p=0 "$work/out/clip.mp4" | grep -q . ||
  { echo "the output has no chapters" >&2; exit 1; }

engines=$HOME/.Kestrova
tools() {
  cp "$work/plain.mp4" "$work/t.mp4"
  printf '0:00:00.000 Chapter 1\r\n0:00:30.000\r\n' >"$work/t.chapters.txt"
  (cd "$engines" && ./mp4chaps.exe -i -Q "$work/t.mp4" && rm -f "$work/qfsTemp.mp4" &&
    mv "$work/t.mp4" "$work/qfsTemp.mp4" && ./faststart.exe "$work/qfsTemp.mp4" "$work/t.mp4" &&
    rm -f "$work/qfsTemp.mp4" "$work/t.chapters.txt")
}
shell=$(timed "$work/t.mp4" tools)
# The copy is part of the shell's work here but not of the program's: time it alone.
copy=$(timed "$work/t.mp4" cp "$work/plain.mp4" "$work/t.mp4")

awk -v plain="$plain" -v post="$post" -v shell="$shell" -v copy="$copy" 'BEGIN {
  extra = post - plain; tools = shell - copy
  printf "| measure | seconds |\n|---|---|\n"
  printf "| conversion without post-processing | %.2f |\n", plain
  printf "| conversion with chapters and streaming | %.2f |\n", post
  printf "| post-processing (difference) | %.2f (%.1f %% of the conversion) |\n", extra, 100 * extra / post
  printf "| the same tools back to back in a shell | %.2f (program: %.2f times) |\n", tools, (tools > 0 ? extra / tools : 0)
}'
