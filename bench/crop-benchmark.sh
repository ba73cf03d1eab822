#!/usr/bin/env bash
# The black-border detection of a 60-second 1280x720 clip with black bands: AutoCrop with
# SAMPLES sample positions (default 5) against the same engine command run by a shell
# (build/crop-benchmark), and its share of a whole default conversion by kestrova-cli for
# "Apple > iPhone 4" (target: at most 5 %; median of RUNS runs, default 3, with and without
# "No cropping").
# Usage: bench/crop-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
samples=${SAMPLES:-5}
device="Apple > iPhone 4"
[[ -x $build/crop-benchmark ]] || { echo "no crop-benchmark in $build: build the tests first" >&2; exit 1; }

echo "load average (1, 5, 15 min) at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config

ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x544:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 -vf "pad=1280:720:0:88" \
  -c:v libx264 -preset veryfast -g 25 -c:a aac "$work/letterboxed.mp4"

"$build/crop-benchmark" "$work/letterboxed.mp4" "$samples" "$runs" | tee "$work/crop.txt"
autocrop=$(sed -n 's/^AutoCrop \([0-9.]*\) s.*/\1/p' "$work/crop.txt")

# once, median, timed
source "$here/timing.sh"
"$cli" --set croppoints="$samples" >/dev/null
convert() { "$cli" --device "$device" --output "$work/out" "$work/letterboxed.mp4"; }
with=$(timed "$work/out/letterboxed.mp4" convert)
"$cli" --set radiobutton1=on >/dev/null
without=$(timed "$work/out/letterboxed.mp4" convert)
echo "load average (1, 5, 15 min) at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v w="$with" -v n="$without" -v a="$autocrop" 'BEGIN {
  printf "conversion %.2f s with the detection, %.2f s with No cropping; AutoCrop %.2f s is %.1f %% of the conversion (target: at most 5 %%)\n", w, n, a, 100 * a / w }'
