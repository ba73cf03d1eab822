#!/usr/bin/env bash
# Wall-time comparison of the project's encoder with the engines it drives, on one generated
# 60-second 1280x720 clip (median of RUNS runs, default 3):
#   1. an mp3lame row, which Debian's MEncoder does on its own: the encoder against MEncoder;
#   2. an AAC row, which the encoder completes with FFmpeg: the encoder against one
#      equivalent FFmpeg command.
# Usage: bench/encoder-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
encoder=$build/respack/kx401/encoder/kestrova-encoder
table=$here/../catalogue/formats.tsv
runs=${RUNS:-3}
[[ -x $encoder ]] || { echo "no encoder at $encoder: build first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 "$work/clip.mp4"

# A row's template with the placeholders filled as for a one-pass job.
template() {
  awk -F'\t' -v code="$1" '$1 == code { print $3; exit }' "$table" |
    sed -e 's/\$vbr/800/g' -e 's/\$abr/128/g' -e 's/\$ac/2/g' -e 's/\$vol/5/g' -e 's/\$vm1://g'
}

# Median wall time in seconds of running the command RUNS times.
timed() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f %%", (a / b - 1) * 100 }'; }

read -ra mp3 <<<"$(template xvid_mp3)"
a=$(timed "$encoder" "$work/clip.mp4" -vf scale=320:240 "${mp3[@]}" -o "$work/enc.avi")
b=$(timed mencoder "$work/clip.mp4" -vf scale=320:240 "${mp3[@]}" -o "$work/men.avi")
echo "xvid_mp3 (mp3lame): encoder ${a}s, Debian MEncoder ${b}s, difference $(ratio "$a" "$b")"

read -ra aac <<<"$(template h264_ipod)"
c=$(timed "$encoder" "$work/clip.mp4" -vf scale=320:240 "${aac[@]}" -o "$work/enc.mp4")
d=$(timed ffmpeg -hide_banner -y -i "$work/clip.mp4" -vf scale=320:240 \
  -c:v libx264 -profile:v baseline -level 13 -b:v 800k -maxrate 800k -bufsize 2000k \
  -x264-params subme=4:bframes=0:ref=1:me=dia:cabac=0 \
  -af volume=5dB -c:a aac -b:a 128k -ac 2 -f mp4 "$work/ff.mp4")
echo "h264_ipod (AAC): encoder ${c}s, single FFmpeg command ${d}s, difference $(ratio "$c" "$d")"
