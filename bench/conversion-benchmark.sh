#!/usr/bin/env bash
# One generated 60-second 1280x720 30 fps clip (H.264/AAC MP4) converted for "Apple > iPhone 4"
# (median wall time of RUNS runs, default 3):
#   1. front-end overhead: `kestrova-cli --device ... --output DIR clip.mp4` as a whole
#      (start-up, scan and identification, the border detection, composition, the engine, the
#      output check) against the engine commands it runs: the border detection's FFmpeg command
#      (from the run's log) and the conversion command it composes (`--dry-run`), run directly
#      as the program runs them: from the argument list, with the engine folder as working
#      folder;
#   2. the check every finished output gets (`kestrova-cli --check`), against the conversion;
#   3. the same clip through HandBrakeCLI's closest device preset, as it stands and with the
#      bit rates of the device profile; wall time, size and SSIM against the source for each.
# Prints a Markdown table at the end.
# Usage: bench/conversion-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
device="Apple > iPhone 4"
# HandBrake's built-in presets are quality based (RF). "Apple 540p30 Surround" is the device
# preset whose frame size matches the profile's (960x540 against 960x544, from the iPhone 4's
# 960x640 screen); "Apple 720p30 Surround", the one HandBrake names for the iPhone 4, keeps
# this clip at 1280x720.
preset=${HB_PRESET:-Apple 540p30 Surround}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }
for tool in ffmpeg ffprobe python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

load=$(cut -d' ' -f1-3 /proc/loadavg)
cpuStart=$(head -n 1 /proc/stat)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out" "$work/hb"
clip=$work/clip.mp4
out=$work/out/clip.mp4
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 "$clip"

# A fresh home: the first run of kestrova-cli writes the engines into ~/.Kestrova/.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
engines=$HOME/.Kestrova

# once, median, timed
source "$here/timing.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f %%", (a / b - 1) * 100 }'; }

# The front end as a user runs it; it must report the expected output path, not a numbered one.
kestrova() {
  local printed
  printed=$("$cli" --device "$device" --output "$work/out" "$clip") || return 1
  [[ $printed == "$out" ]] || {
    echo "kestrova-cli wrote '$printed', expected '$out'" >&2
    return 1
  }
}

# The composed engine steps run one after another, each from its argument list (split with
# shell quoting rules, never evaluated) and with the engine folder as working folder.
engine_steps() {
  local step
  local -a argv
  for step in "$work"/step-*.args; do
    mapfile -d '' -t argv <"$step"
    (cd "$engines" && exec "${argv[@]}") || return 1
  done
}

echo "warm-up run (writes the engines)..." >&2
"$cli" --device "$device" --output "$work/out" --log "$work/run.log" "$clip" >/dev/null
rm -f "$out"
# The border detection runs before the conversion, as one FFmpeg command the log records.
tr -d '\r' <"$work/run.log" | sed -n 's/^.* \* Crop detection: \("[^"]*ffmpeg2\.exe" .*\)$/\1/p' |
  tail -n 1 >"$work/commands.txt"
[[ -s $work/commands.txt ]] || echo "the run's log names no border detection command" >&2
"$cli" --dry-run --device "$device" --output "$work/out" "$clip" >>"$work/commands.txt"
steps=0
while IFS= read -r line; do
  [[ -n $line ]] || continue
  steps=$((steps + 1))
  python3 -c 'import shlex, sys
for a in shlex.split(sys.argv[1]): sys.stdout.write(a + "\0")' "$line" >"$work/step-$steps.args"
done <"$work/commands.txt"
((steps > 0)) || { echo "--dry-run printed no command" >&2; exit 1; }
echo "engine command(s) ($steps):" >&2
cat "$work/commands.txt" >&2

# The two are run alternately, so that a change of load on the machine falls on both alike.
# Besides the wall time, the CPU time (user and system, the processes started included), which
# other work on the machine does not stretch.
echo "front end against engine command, $runs runs each..." >&2
: >"$work/front.txt"
: >"$work/direct.txt"
: >"$work/front-cpu.txt"
: >"$work/direct-cpu.txt"
with_cpu() { # NAME COMMAND...: appends the wall time to NAME.txt, the CPU time to NAME-cpu.txt
  local name=$1 TIMEFORMAT='%U %S' cpu
  shift
  cpu=$({ time once "$out" "$@" >>"$work/$name.txt" 2>"$work/failed.txt"; } 2>&1) || {
    cat "$work/failed.txt" >&2
    exit 1
  }
  awk '{ print $1 + $2 }' <<<"$cpu" >>"$work/$name-cpu.txt"
}
for _ in $(seq "$runs"); do
  with_cpu direct engine_steps
  directSize=$(stat -c %s "$out")
  with_cpu front kestrova
done
front=$(median <"$work/front.txt")
direct=$(median <"$work/direct.txt")
frontCpu=$(median <"$work/front-cpu.txt")
directCpu=$(median <"$work/direct-cpu.txt")
# The border detection's command on its own (the first step, when the run logged one).
cropStep=none
if grep -q 'ffmpeg2\.exe' <(head -n 1 "$work/commands.txt"); then
  crop_step() {
    local -a argv
    mapfile -d '' -t argv <"$work/step-1.args"
    (cd "$engines" && exec "${argv[@]}")
  }
  cropStep=$(timed "$work/none" crop_step)
fi
# What comes before the engine starts: start-up, identification and composition.
before=$(timed "$work/none" "$cli" --dry-run --device "$device" --output "$work/out" "$clip")
# The check of the finished output, on its own (the conversion runs the same one).
cp "$out" "$work/checked.mp4"
check=$(timed "$work/none" "$cli" --check --device "$device" "$clip" "$work/checked.mp4")

# Frame size, frame rate, frames, and the streams with their bit rates, of a file.
describe() {
  ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,avg_frame_rate,bit_rate,nb_frames \
    -of json "$1" | python3 -c '
import json, sys
from fractions import Fraction
parts, streams = [], []
for s in json.load(sys.stdin)["streams"]:
    rate = " %d kbit/s" % round(int(s["bit_rate"]) / 1000) if s.get("bit_rate") else ""
    name = {"h264": "H.264", "aac": "AAC", "ac3": "AC-3"}.get(s["codec_name"], s["codec_name"])
    if s["codec_type"] == "video" and not parts:
        fps = float(Fraction(s["avg_frame_rate"])) if s["avg_frame_rate"] != "0/0" else 0
        parts = ["%dx%d" % (s["width"], s["height"]), "%.2f fps" % fps, "%s frames" % s.get("nb_frames", "?")]
    streams.append(name + rate)
print(", ".join(parts + [" + ".join(streams)]))'
}

# SSIM ("All") of a file's picture against the source over FRAMES frames (0: all), the output
# scaled back to the source size and its first SKIP frames left out; frames are paired in order.
ssim_run() {
  local limit=()
  (($3 > 0)) && limit=(-frames:v "$3")
  ffmpeg -hide_banner -nostats -i "$1" -i "$clip" -an -lavfi \
    "[0:v]trim=start_frame=$2,settb=1/30,setpts=N,scale=1280:720:flags=bicubic[a];[1:v]settb=1/30,setpts=N[b];[a][b]ssim=shortest=1" \
    "${limit[@]}" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -n 1
}

# The SSIM of a file against the source, as a table cell. MEncoder's picture starts 33 ms late
# and shows the first frame twice, so that each later frame comes two frames after its time in
# the source: paired by time stamp or by number, every frame would be measured against a
# neighbour. The output's leading frames (up to 3) without which its first second matches the
# source best are left out, and the cell says so.
ssim() {
  local best=-1 skip=0 k v
  for k in 0 1 2 3; do
    v=$(ssim_run "$1" "$k" 30)
    if awk -v a="$v" -v b="$best" 'BEGIN { exit !(a > b) }'; then
      best=$v
      skip=$k
    fi
  done
  v=$(ssim_run "$1" "$skip" 0)
  if ((skip > 0)); then
    printf '%.4f (first %d output frame(s) left out)' "$v" "$skip"
  else
    printf '%.4f' "$v"
  fi
}

mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }

rows=()
rows+=("| \`kestrova-cli --device \"$device\"\` | ${front} s | $(ratio "$front" "$direct") | $(describe "$out") | $(mib "$out") | $(ssim "$out") |")
names=""
for step in "$work"/step-*.args; do
  mapfile -d '' -t first <"$step"
  names+="${names:+, }$(basename "${first[0]}")"
done
rows+=("| the engine commands alone ($names) | ${direct} s | | as above | $(awk -v b="$directSize" 'BEGIN { printf "%.2f MiB", b / 1048576 }') | |")

if command -v HandBrakeCLI >/dev/null; then
  hb=$work/hb/hb.mp4
  echo "HandBrakeCLI -Z \"$preset\", $runs runs..." >&2
  h=$(timed "$hb" HandBrakeCLI -i "$clip" -o "$hb" -Z "$preset")
  rows+=("| \`HandBrakeCLI -Z \"$preset\"\` | ${h} s | | $(describe "$hb") | $(mib "$hb") | $(ssim "$hb") |")
  # The same preset at the device profile's rates, in one pass as the profile's encoder runs:
  # 1000 kbit/s video (with a bit rate the preset would run two passes) and one AAC track at
  # 128 kbit/s (the preset adds an AC-3 track at 640 kbit/s).
  hb2=$work/hb/hb-rates.mp4
  rated=(--vb 1000 --no-two-pass -a 1 -E av_aac -B 128 -6 stereo)
  echo "HandBrakeCLI -Z \"$preset\" ${rated[*]}, $runs runs..." >&2
  h2=$(timed "$hb2" HandBrakeCLI -i "$clip" -o "$hb2" -Z "$preset" "${rated[@]}")
  rows+=("| same, \`${rated[*]}\` | ${h2} s | | $(describe "$hb2") | $(mib "$hb2") | $(ssim "$hb2") |")
else
  echo "HandBrakeCLI not found, comparison skipped: apt-get install handbrake-cli" >&2
fi

cropText="no border detection command"
if [[ $cropStep != none ]]; then
  conversionOnly=$(awk -v d="$direct" -v c="$cropStep" 'BEGIN { printf "%.3f", d - c }')
  cropText="the border detection's command alone ${cropStep} s, kestrova-cli against the"
  cropText+=" conversion command alone (${conversionOnly} s) $(ratio "$front" "$conversionOnly")"
fi
echo
echo "Front end: kestrova-cli ${front} s, engine commands alone ${direct} s," \
  "overhead $(ratio "$front" "$direct") (target: under 3 %);" \
  "$cropText;" \
  "kestrova-cli --dry-run (start-up, identification, composition) ${before} s;" \
  "the output check ${check} s, $(awk -v c="$check" -v f="$front" 'BEGIN { printf "%.1f %%", c * 100 / f }')" \
  "of the conversion (target: under 2 %)."
echo "CPU time (user and system), median: kestrova-cli ${frontCpu} s, engine commands alone" \
  "${directCpu} s, $(ratio "$frontCpu" "$directCpu")."
echo "Single runs (s), kestrova-cli: $(paste -sd' ' "$work/front.txt");" \
  "engines alone: $(paste -sd' ' "$work/direct.txt")."
# On a virtual machine, the share of CPU time the host gave to others ("steal").
steal=$(printf '%s\n%s\n' "$cpuStart" "$(head -n 1 /proc/stat)" | awk '
  { total[NR] = 0; for (i = 2; i <= 9; i++) total[NR] += $i; stolen[NR] = $9 }
  END { d = total[2] - total[1]; printf "%.1f %%", (d > 0 ? (stolen[2] - stolen[1]) * 100 / d : 0) }')
echo "Median of $runs runs; load average (1, 5, 15 min) at the start: $load, at the end:" \
  "$(cut -d' ' -f1-3 /proc/loadavg); CPU time stolen by the host: $steal."
echo
echo "| conversion | wall time | against the engine alone | output | size | SSIM |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
