#!/usr/bin/env bash
# Wall time of the TiVo decoder on a generated 10-minute SD recording (720x480 MPEG-2 with MP2
# sound, made into a program-stream recording by the test encoder) against an FFmpeg stream
# copy of the decoded stream, in the same run (median of RUNS runs, default 3). The decoder's
# target is at most twice the stream copy's time.
# Usage: bench/tivo-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
decoder=$build/respack/kx403/tivo/kestrova-tivo
make_tivo=$build/tests/tivo/make-tivo
runs=${RUNS:-3}
for program in "$decoder" "$make_tivo"; do
  [[ -x $program ]] || { echo "no $program: build first (scripts/build.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/timing.sh"
key=0123456789
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=720x480:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 600 -c:v mpeg2video -b:v 4000k \
  -c:a mp2 -b:a 192k -f vob "$work/source.mpg"
echo "$key" | "$make_tivo" "$work/source.mpg" "$work/show.TiVo"

decode() { echo "$key" | "$decoder" --mak - --out "$work/decoded.mpg" "$work/show.TiVo"; }
decoded=$(timed "$work/decoded.mpg" decode)
cmp -s "$work/source.mpg" "$work/decoded.mpg" || { echo "the decoded stream differs" >&2; exit 1; }
copied=$(timed "$work/copy.mpg" ffmpeg -hide_banner -loglevel error -i "$work/decoded.mpg" \
  -map 0 -c copy -f vob "$work/copy.mpg")
size=$(stat -c %s "$work/show.TiVo")
echo "recording: $((size / 1000000)) MB, 10 minutes 720x480"
echo "decoder:     ${decoded} s"
echo "stream copy: ${copied} s"
awk -v d="$decoded" -v c="$copied" \
  'BEGIN { printf "decoder / stream copy: %.2f (target at most 2)\n", d / c }'
