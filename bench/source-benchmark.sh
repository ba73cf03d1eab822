#!/usr/bin/env bash
# Sources that the engine's own readers got wrong, converted for "Apple > iPhone 4" by
# kestrova-cli and by HandBrakeCLI's nearest device preset: a 60-second 1280x720 recording
# whose frames come at changing intervals (a phone or screen recording: 24, then 60, then 30
# frames a second) and a 60-second 1280x720 H.264 MPEG-TS at 25 frames a second. For each:
# wall time (median of RUNS runs, default 3), what came out, and its SSIM against the source
# (frames paired by time, the output scaled to the source's size).
# Usage: bench/source-benchmark.sh [BUILD_DIR]   (HandBrakeCLI: apt-get install handbrake-cli)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
device="Apple > iPhone 4"
preset=${HB_PRESET:-Apple 540p30 Surround}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/src" "$work/out" "$work/hb"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config

tone=(-f lavfi -i sine=frequency=440:sample_rate=48000)
# 20 s at 24, 20 s at 60 and 20 s at 30 frames a second, with the time stamps kept.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=120 "${tone[@]}" \
  -t 60 -vf "select='if(lt(t,20),not(mod(n,5)),if(lt(t,40),not(mod(n,2)),not(mod(n,4))))'" \
  -fps_mode vfr -c:v libx264 -preset veryfast -c:a aac "$work/src/variable rate.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25 "${tone[@]}" \
  -t 60 -c:v libx264 -preset veryfast -c:a aac -f mpegts "$work/src/camera.ts"

# once, median, timed
source "$here/timing.sh"

describe() {
  ffprobe -v error -count_packets -show_entries \
    stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_packets:format=duration \
    -of json "$1" | python3 -c '
import json, sys
from fractions import Fraction
d = json.load(sys.stdin)
v = [s for s in d["streams"] if s["codec_type"] == "video"][0]
a = [s["codec_name"] for s in d["streams"] if s["codec_type"] == "audio"]
print("%dx%d, %.2f fps, %s frames, %.2f s, %s" % (v["width"], v["height"],
      float(Fraction(v["r_frame_rate"])), v["nb_read_packets"], float(d["format"]["duration"]),
      " + ".join([v["codec_name"]] + a)))'
}

ssim() {
  ffmpeg -hide_banner -nostats -i "$1" -i "$2" -an -lavfi \
    "[0:v]scale=1280:720:flags=bicubic,setsar=1[a];[1:v]setsar=1[b];[a][b]ssim=shortest=1" \
    -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -n 1
}

"$cli" --scan "$work/src" >&2 # writes the engines; shows what identification found
echo
echo "| source | converter | wall time | output | SSIM |"
echo "|---|---|---|---|---|"
for src in "$work/src/variable rate.mp4" "$work/src/camera.ts"; do
  name=$(basename "${src%.*}")
  out="$work/out/$name.mp4"
  k=$(timed "$out" "$cli" --device "$device" --output "$work/out" "$src")
  echo "| $name | \`kestrova-cli --device \"$device\"\` | ${k} s | $(describe "$out") | $(ssim "$out" "$src") |"
  if command -v HandBrakeCLI >/dev/null; then
    hb="$work/hb/$name.mp4"
    h=$(timed "$hb" HandBrakeCLI -i "$src" -o "$hb" -Z "$preset")
    echo "| $name | \`HandBrakeCLI -Z \"$preset\"\` | ${h} s | $(describe "$hb") | $(ssim "$hb" "$src") |"
  fi
done
echo
echo "Median of $runs runs; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
