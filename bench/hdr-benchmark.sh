#!/usr/bin/env bash
# HDR sources converted for "Apple > iPhone 4" by Kestrova and by HandBrakeCLI (its "bt709"
# colour conversion, which tone-maps) at Kestrova's frame size and bit rates:
#   - wall time of each (median of RUNS runs, default 3) and their ratio;
#   - each output's mean colour (signalstats over every frame: luma, the two colour
#     differences, saturation) against a reference FFmpeg makes of the source with zscale
#     (the clips' pattern white lies at 100 cd/m2 in HLG, 1000 cd/m2 in PQ: zscale takes them
#     straight back to the standard-range pattern);
#   - the tone-mapping's share of Kestrova's time: the decoding FFmpeg stage's picture work
#     with and without the tone-mapping filters (base/SdrConversion.h's text), at the source's
#     size and at the output's size (scaled in front of the tone-mapping).
# The clips (tests/support/make-colour-clips.sh, CLIP_SECONDS long, default 10): HLG 1080p60
# HEVC in MOV and HDR10 2160p30 HEVC in MKV.
# Usage: bench/hdr-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
length=${CLIP_SECONDS:-10}
device="Apple > iPhone 4"
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }
for tool in ffmpeg ffprobe HandBrakeCLI python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out" "$work/clips"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
source "$here/timing.sh"

echo "making the clips ($length s)..." >&2
bash "$here/../tests/support/make-colour-clips.sh" "$work/clips" "$length" hlg-1080p60.mov
bash "$here/../tests/support/make-colour-clips.sh" "$work/clips" "$length" pq-2160p.mkv

# Mean Y U V and saturation over every frame of FILE, brought to WxH limited-range 4:2:0
# after the filters BEFORE.
mean_colour() { # FILE W H [BEFORE]
  local chain="scale=$2:$3:out_range=tv,format=yuv420p,signalstats,metadata=print:file=-"
  [[ -n ${4:-} ]] && chain="$4,$chain"
  ffmpeg -hide_banner -nostdin -loglevel error -i "$1" -vf "$chain" -an -f null - |
    awk -F= '/YAVG/ { y += $2; n++ } /UAVG/ { u += $2 } /VAVG/ { v += $2 } /SATAVG/ { s += $2 }
      END { printf "%.1f %.1f %.1f %.1f\n", y / n, u / n, v / n, s / n }'
}
# Difference of two mean colours: luma, the colour differences' distance, saturation.
difference() {
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, r, " ");
    printf "dY %+.1f, dUV %.1f, dSat %+.1f", x[1] - r[1], sqrt((x[2] - r[2])^2 + (x[3] - r[3])^2), x[4] - r[4] }'
}
video_kbit() {
  ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$1" |
    awk '{ printf "%d", $1 / 1000 }'
}
size_of() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$1"; }

# The tone-mapping recipe of base/SdrConversion.h.
to_sdr() { # TRANSFER
  echo "zscale=tin=$1:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt709:npl=100,format=gbrpf32le,tonemap=tonemap=mobius:param=0.5:desat=0,zscale=t=bt709:m=bt709:r=tv:d=error_diffusion,format=yuv420p"
}
decode() { # CLIP CHAIN: the decoding stage's picture work, into nothing
  ffmpeg -hide_banner -nostdin -loglevel error -i "$1" -map 0:v:0 -vf "$2" -c:v rawvideo \
    -pix_fmt yuv420p -f null -
}

"$cli" --device "$device" --output "$work/out" "$work/clips/hlg-1080p60.mov" >/dev/null # warm-up
rows=()
for clip in hlg-1080p60.mov pq-2160p.mkv; do
  src=$work/clips/$clip
  case $clip in
    hlg*) transfer=arib-std-b67 npl=100 rate=60 ;;
    *) transfer=smpte2084 npl=1000 rate=30 ;;
  esac
  out=$work/out/${clip%.*}.mp4
  kestrova() { "$cli" --device "$device" --output "$work/out" "$src" >/dev/null; }
  echo "$clip: Kestrova, $runs runs..." >&2
  tK=$(timed "$out" kestrova)
  kestrova
  wh=$(size_of "$out")
  w=${wh%x*} h=${wh#*x}
  kbit=$(video_kbit "$out")
  hb=$work/hb-${clip%.*}.mp4
  handbrake() {
    HandBrakeCLI -i "$src" -o "$hb" -e x264 --encoder-preset veryfast -b "$kbit" -w "$w" -l "$h" \
      --colorspace bt709 -E av_aac -B 128 >"$work/hb.log" 2>&1
  }
  echo "$clip: HandBrakeCLI at ${w}x$h, $kbit kbit/s, $runs runs..." >&2
  tH=$(timed "$hb" handbrake)
  handbrake
  ref=$(mean_colour "$src" "$w" "$h" "zscale=tin=$transfer:pin=bt2020:min=bt2020nc:rin=tv:t=bt709:p=bt709:m=bt709:r=tv:npl=$npl")
  untreated=$(mean_colour "$src" "$w" "$h")
  cK=$(mean_colour "$out" "$w" "$h")
  cH=$(mean_colour "$hb" "$w" "$h")
  # The tone-mapping's share: the decoding stage's picture work with and without it, at the
  # source's size (as it runs now) and at the output's (with the scaling in front of it).
  pic="fps=$rate"
  tFullWith=$(timed "$work/none" decode "$src" "$pic,$(to_sdr $transfer)")
  tFullWithout=$(timed "$work/none" decode "$src" "$pic")
  tSmallWith=$(timed "$work/none" decode "$src" "$pic,scale=$w:$h,$(to_sdr $transfer)")
  tSmallWithout=$(timed "$work/none" decode "$src" "$pic,scale=$w:$h")
  share() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { printf "%.0f %%", (a - b) / t * 100 }'; }
  rows+=("| $clip | ${w}x$h, $kbit kbit/s | $tK s | $tH s | $(awk -v a="$tK" -v b="$tH" 'BEGIN { printf "%.2f", a / b }') | $(difference "$cK" "$ref") | $(difference "$cH" "$ref") | $(difference "$untreated" "$ref") | $(share "$tFullWith" "$tFullWithout" "$tK") / $(share "$tSmallWith" "$tSmallWithout" "$tK") |")
  echo "$clip: reference $ref, Kestrova $cK, HandBrake $cH, untreated $untreated" >&2
done

echo
echo "Load before the runs: $load (1, 5, 15 min); $(nproc) cores; $runs runs, median; clips $length s."
echo
echo "| Source | Output | Kestrova | HandBrakeCLI | Ratio | Kestrova's colour against the reference | HandBrake's | Untreated | Tone-mapping share (source size / output size) |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
