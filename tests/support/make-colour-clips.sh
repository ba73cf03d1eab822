#!/usr/bin/env bash
# Makes the colour test clips in DIR from a standard-range pattern with known colours
# (testsrc2), so that a right conversion for a standard-range screen comes back to that pattern:
#   hlg-1080p60.mov  HEVC Main 10, BT.2020, HLG, 1920x1080 at 60 fps, AAC: a phone's HDR clip
#   pq-2160p.mkv     HEVC Main 10, BT.2020, PQ with mastering display and light level data
#                    (HDR10), 3840x2160 at 30 fps, AAC; the pattern's white lies at 1000 cd/m2
#   cam-10bit.mp4    H.264 High 4:2:2 10-bit, BT.709, 1920x1080 at 25 fps, AAC: a camera clip
#   sdr-1080p.mp4    the pattern itself, 8-bit BT.709 H.264, 1920x1080 at 25 fps (the reference)
# Usage: make-colour-clips.sh DIR [SECONDS]   (default 2 s; one clip name as $3 makes only it)
set -euo pipefail
dir=$1
seconds=${2:-2}
only=${3:-}
mkdir -p "$dir"
ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }
want() { [[ -z $only || $only == "$1" ]]; }
sound=(-f lavfi -i "sine=frequency=440:sample_rate=48000")
from709="tin=bt709:pin=bt709:min=bt709:rin=tv"

if want hlg-1080p60.mov; then
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=60" "${sound[@]}" -t "$seconds" \
    -vf "zscale=$from709:t=arib-std-b67:p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast -tag:v hvc1 \
    -x265-params "log-level=error:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc:range=limited" \
    -c:a aac -b:a 128k "$dir/hlg-1080p60.mov"
fi
if want pq-2160p.mkv; then
  ff -f lavfi -i "testsrc2=size=3840x2160:rate=30" "${sound[@]}" -t "$seconds" \
    -vf "zscale=$from709:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=1000,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast \
    -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:range=limited:hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400" \
    -c:a aac -b:a 128k "$dir/pq-2160p.mkv"
fi
# FFmpeg 5.1's MOV muxer writes 10-bit 4:2:2 H.264 that does not decode again: MP4 is used.
if want cam-10bit.mp4; then
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25" "${sound[@]}" -t "$seconds" \
    -vf "format=yuv422p10le" -c:v libx264 -preset ultrafast -profile:v high422 \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv \
    -c:a aac -b:a 128k "$dir/cam-10bit.mp4"
fi
if want sdr-1080p.mp4; then
  ff -f lavfi -i "testsrc2=size=1920x1080:rate=25" -t "$seconds" -c:v libx264 -preset ultrafast \
    -qp 0 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
    -color_range tv "$dir/sdr-1080p.mp4"
fi
