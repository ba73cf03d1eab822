#!/usr/bin/env bash
# Identification throughput: a folder of COUNT (default 100) generated 2-second clips is
# scanned by `kestrova-cli --scan` (pending list, scan cycle, identify runs, queue rows) and,
# for comparison, identified by running the player's identify command on each clip back to
# back in a shell loop, and by a shell loop of FFprobe with the arguments identification gives
# it. Prints files per second for each, the ratios of the scan's time to each loop's, the
# processor count and the load average before and after (the figures mean little on a busy
# machine). COUNT and ROUNDS (default 3) are read from the environment.
# Usage: bench/identify-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
count=${COUNT:-100}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips" "$work/home"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -c:v libx264 -preset veryfast -c:a aac -ac 2 "$work/seed.mp4"
for i in $(seq -w 1 "$count"); do cp "$work/seed.mp4" "$work/clips/clip $i.mp4"; done

export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
# One run to unpack the engines, so that both timings start from the same state.
"$cli" --scan "$work/clips/clip $(printf %0${#count}d 1).mp4" >/dev/null 2>&1 || true

# Each timing gives its wall-clock seconds and the processor seconds of it and its children:
# on a shared machine the wall clock follows the other users' load, the processor time does not.
# NAME COMMAND...: sets NAME to the wall-clock seconds, NAME_cpu to the processor seconds; the
# standard output goes to $work/NAME.out.
timed() {
  local name=$1 out
  shift
  out=$(mktemp)
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" >"$work/$name.out" 2>/dev/null || true
  read -r wall user system <"$out"
  rm -f "$out"
  printf -v "$name" '%s' "$wall"
  printf -v "${name}_cpu" '%s' "$(echo "$user + $system" | bc)"
}
player_loop() {
  for clip in "$work"/clips/*.mp4; do
    mplayer -demuxer lavf -af volume=-200 -vo null -ao null -identify -frames 0 "$clip" \
      >/dev/null 2>&1
  done
}
probe_loop() {
  for clip in "$work"/clips/*.mp4; do
    ffprobe -v error -show_streams -show_format -show_chapters -of json "file:$clip" \
      >/dev/null 2>&1
  done
}
export -f player_loop probe_loop
export work

# The three are timed in turn, ROUNDS times (default 3), so that a change of the machine's load
# falls on all of them; the medians are reported.
rounds=${ROUNDS:-3}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
declare -a program_all program_cpu_all loop_all loop_cpu_all probes_all probes_cpu_all
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 0; round < rounds; ++round)); do
  timed program "$cli" --scan "$work/clips"
  timed loop bash -c player_loop
  timed probes bash -c probe_loop
  for name in program loop probes; do
    all=${name}_all cpu=${name}_cpu cpu_all=${name}_cpu_all
    eval "$all+=(${!name}) $cpu_all+=(${!cpu})"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for name in program loop probes; do
  eval "$name=\$(median \"\${${name}_all[@]}\") ${name}_cpu=\$(median \"\${${name}_cpu_all[@]}\")"
done
rows=$(wc -l <"$work/program.out")

printf 'rows queued: %d of %d clips\n' "$rows" "$count"
printf 'processors: %d, load average before %s, after %s; medians of %d rounds\n' "$(nproc)" \
  "$load_before" "$load_after" "$rounds"
for name in program loop probes; do
  wall=${!name} cpu_name=${name}_cpu
  case $name in
    program) label='kestrova-cli --scan:' ;;
    loop) label='player loop:' ;;
    probes) label='ffprobe loop:' ;;
  esac
  printf '%-20s %6.2f s, %5.1f files/s, %6.2f processor s\n' "$label" "$wall" \
    "$(echo "$count / $wall" | bc -l)" "${!cpu_name}"
done
printf 'ratio to the player loop: %.2f (processor time %.2f)\n' \
  "$(echo "$program / $loop" | bc -l)" "$(echo "$program_cpu / $loop_cpu" | bc -l)"
printf 'ratio to the ffprobe loop: %.2f (processor time %.2f)\n' \
  "$(echo "$program / $probes" | bc -l)" "$(echo "$program_cpu / $probes_cpu" | bc -l)"
ratios=()
for ((round = 0; round < rounds; ++round)); do
  ratios+=("$(printf '%.2f' "$(echo "${program_all[round]} / ${loop_all[round]}" | bc -l)")")
done
printf 'ratio to the player loop, round by round: %s\n' "${ratios[*]}"
