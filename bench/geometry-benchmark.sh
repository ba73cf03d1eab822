#!/usr/bin/env bash
# Sources larger than the output, converted for "Apple > iPhone 4" (960x544): the FFmpeg that
# reads the source makes the picture small before it crosses the pipe.
#   1. a 6-second 3840x2160 HEVC 10-bit clip (x265, yuv420p10le, AAC): the conversion command
#      that `--dry-run` prints (no border detection), of this build against that of BASELINE
#      (another build folder, for example one of the main branch before the change);
#   2. a 40-second 1080i MPEG-2 MPEG-TS (top field first, AC-3 stereo): `kestrova-cli --device`
#      as a whole (border detection and output check included), of this build and of BASELINE,
#      against HandBrakeCLI's "Apple 540p30 Surround" at the same frame size and bit rates
#      (960x544, 1000 kbit/s video in one pass, AAC 128 kbit/s stereo).
# The commands run alternately (one run of each in turn, RUNS rounds, default 3), so that a
# change of load on the machine falls on all alike; medians, and the load average. SSIM of each
# output against the true pictures at 1920x1080 (for the interlaced source, the progressive
# pictures its first fields come from).
# Usage: bench/geometry-benchmark.sh [BUILD_DIR] [BASELINE_BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
baseline=${2:+$(realpath "$2")}
runs=${RUNS:-3}
device="Apple > iPhone 4"
preset=${HB_PRESET:-Apple 540p30 Surround}
for b in "$build" ${baseline:+"$baseline"}; do
  [[ -x $b/kestrova-cli ]] || { echo "no kestrova-cli in $b: build first" >&2; exit 1; }
done
for tool in ffmpeg ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/out" "$work/hb"
uhd=$work/src/uhd.mp4
tv=$work/src/tv.ts
echo "making the sources..." >&2
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=3840x2160:rate=30 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 6 -pix_fmt yuv420p10le \
  -c:v libx265 -preset ultrafast -x265-params log-level=error -b:v 20M -c:a aac -ac 2 "$uhd"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=50 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 40 \
  -vf tinterlace=interleave_top,setfield=tff -c:v mpeg2video -b:v 15M -maxrate 20M \
  -bufsize 9M -flags +ilme+ildct -top 1 -g 12 -c:a ac3 -b:a 192k -ac 2 -f mpegts "$tv"

# once, median
source "$here/timing.sh"

# Each build runs with a home of its own: its first run writes its engines there.
homeOf() { echo "$work/home-$1"; }
as() { # NAME COMMAND...: the command with NAME's home
  local home
  home=$(homeOf "$1")
  shift
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config "$@"
}
builds=(new)
declare -A cliOf=([new]=$build/kestrova-cli)
if [[ -n $baseline ]]; then
  builds+=(baseline)
  cliOf[baseline]=$baseline/kestrova-cli
fi

# The conversion command of a build for a source (`--dry-run`), as a NUL-separated argument
# list, run from the engine folder as the program runs it.
for name in "${builds[@]}"; do
  as "$name" "${cliOf[$name]}" --dry-run --device "$device" --output "$work/out" "$uhd" |
    grep -v '^$' | tail -n 1 | python3 -c 'import shlex, sys
for a in shlex.split(sys.stdin.read()): sys.stdout.write(a + "\0")' >"$work/uhd-$name.args"
  echo "$name, 2160p conversion command: $(tr '\0' ' ' <"$work/uhd-$name.args")" >&2
done
engine_step() { # NAME
  local -a argv
  mapfile -d '' -t argv <"$work/uhd-$1.args"
  (cd "$(homeOf "$1")/.Kestrova" && exec "${argv[@]}")
}
kestrova() { # NAME SOURCE
  as "$1" "${cliOf[$1]}" --device "$device" --output "$work/out/$1" "$2" >/dev/null
}
hb_rated=(-Z "$preset" --vb 1000 --no-two-pass -w 960 -l 544 -a 1 -E av_aac -B 128 -6 stereo)

# Runs the command once: its wall time goes to NAME.txt, its CPU time (user and system, the
# processes it starts included), which other work on the machine does not stretch, to
# NAME-cpu.txt.
with_cpu() { # NAME OUTPUT COMMAND...
  local name=$1 TIMEFORMAT='%U %S' cpu
  shift
  cpu=$({ time once "$@" >>"$work/$name.txt" 2>"$work/failed.txt"; } 2>&1) || {
    cat "$work/failed.txt" >&2
    exit 1
  }
  awk '{ print $1 + $2 }' <<<"$cpu" >>"$work/$name-cpu.txt"
}

uhdOut=$work/out/uhd.mp4
tvName=$(basename "${tv%.*}")
for _ in $(seq "$runs"); do
  for name in "${builds[@]}"; do
    with_cpu "uhd-$name" "$uhdOut" engine_step "$name"
    cp "$uhdOut" "$work/uhd-$name.mp4"
    mkdir -p "$work/out/$name"
    with_cpu "tv-$name" "$work/out/$name/$tvName.mp4" kestrova "$name" "$tv"
  done
  if command -v HandBrakeCLI >/dev/null; then
    with_cpu tv-hb "$work/hb/tv.mp4" HandBrakeCLI -i "$tv" -o "$work/hb/tv.mp4" "${hb_rated[@]}"
  fi
done
endLoad=$(cut -d' ' -f1-3 /proc/loadavg)

describe() {
  ffprobe -v error -count_packets -show_entries \
    stream=codec_type,codec_name,width,height,display_aspect_ratio,r_frame_rate,nb_read_packets \
    -of json "$1" | python3 -c '
import json, sys
from fractions import Fraction
d = json.load(sys.stdin)
v = [s for s in d["streams"] if s["codec_type"] == "video"][0]
print("%dx%d (%s), %.2f fps, %s frames" % (v["width"], v["height"],
      v.get("display_aspect_ratio", "?"), float(Fraction(v["r_frame_rate"])), v["nb_read_packets"]))'
}

# SSIM of an output against the true pictures, both at 1920x1080, frames paired by time: the
# 2160p source itself, or for the interlaced one the 25 progressive pictures a second that its
# first fields were taken from.
truth=(-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=40)
ssim() { # OUTPUT REFERENCE-INPUT...
  local output=$1
  shift
  ffmpeg -hide_banner -nostats -i "$output" "$@" -an -lavfi \
    "[0:v]setpts=PTS-STARTPTS,scale=1920:1080:flags=bicubic,setsar=1[a];[1:v]scale=1920:1080:flags=lanczos,format=yuv420p,setsar=1[b];[a][b]ssim=shortest=1" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -n 1
}

singles() { paste -sd' ' "$1"; }
echo
echo "| source | converter | wall time (median) | single runs (s) | CPU time (median) | output | SSIM |"
echo "|---|---|---|---|---|---|---|"
for name in "${builds[@]}"; do
  echo "| 2160p HEVC 10-bit, 6 s | $name build, conversion command | $(median <"$work/uhd-$name.txt") s | $(singles "$work/uhd-$name.txt") | $(median <"$work/uhd-$name-cpu.txt") s | $(describe "$work/uhd-$name.mp4") | $(ssim "$work/uhd-$name.mp4" -i "$uhd") |"
done
for name in "${builds[@]}"; do
  out=$work/out/$name/$tvName.mp4
  echo "| 1080i MPEG-2 TS, 40 s | $name build, \`kestrova-cli --device \"$device\"\` | $(median <"$work/tv-$name.txt") s | $(singles "$work/tv-$name.txt") | $(median <"$work/tv-$name-cpu.txt") s | $(describe "$out") | $(ssim "$out" "${truth[@]}") |"
done
if [[ -s $work/tv-hb.txt ]]; then
  echo "| 1080i MPEG-2 TS, 40 s | \`HandBrakeCLI ${hb_rated[*]}\` | $(median <"$work/tv-hb.txt") s | $(singles "$work/tv-hb.txt") | $(median <"$work/tv-hb-cpu.txt") s | $(describe "$work/hb/tv.mp4") | $(ssim "$work/hb/tv.mp4" "${truth[@]}") |"
fi
echo
if [[ -n $baseline ]]; then
  echo "2160p: this build takes $(awk -v a="$(median <"$work/uhd-baseline.txt")" -v b="$(median <"$work/uhd-new.txt")" 'BEGIN { printf "%.2f", a / b }') times less time than the baseline."
fi
if [[ -s $work/tv-hb.txt ]]; then
  for name in "${builds[@]}"; do
    echo "1080i: $name build $(awk -v a="$(median <"$work/tv-$name.txt")" -v b="$(median <"$work/tv-hb.txt")" 'BEGIN { printf "%.2f", a / b }') times HandBrakeCLI's time."
  done
fi
echo "$runs alternating rounds; load average (1, 5, 15 min) at the start: $load, at the end: $endLoad."
