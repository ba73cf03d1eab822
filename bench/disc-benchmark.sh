#!/usr/bin/env bash
# Disc titles (median wall time of RUNS runs, default 3):
#   1. `kestrova-cli --list-titles` on a generated 10-title DVD folder (NTSC, 8 s a title)
#      against the same player commands the disc scan runs (the disc probe, then one detail
#      run per title), back to back in a shell; HandBrakeCLI's `--scan` of the folder is
#      reported beside them when it is installed;
#   2. one DVD title (SECONDS_LONG seconds, default 60) converted for "Apple > iPhone 4" by
#      `kestrova-cli --device` against the engine command it composes (`--dry-run`), run
#      directly from its argument list.
# Usage: bench/disc-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
titles=${TITLES:-10}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }
for tool in ffmpeg dvdauthor mplayer python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
engines=$HOME/.Kestrova
source "$here/timing.sh"

# The DVD: one 8-second NTSC title, played by every program chain.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=720x480:rate=30000/1001:duration=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" -target ntsc-dvd -g 15 \
  -c:a ac3 -b:a 128k -ac 2 "$work/title.mpg"
{
  echo '<dvdauthor dest="'"$work"'/Ten Titles"><vmgm /><titleset><titles>'
  echo '<video format="ntsc" aspect="4:3" /><audio lang="en" />'
  for _ in $(seq "$titles"); do
    echo '<pgc><vob file="'"$work"'/title.mpg" chapters="0,0:05" /></pgc>'
  done
  echo '</titles></titleset></dvdauthor>'
} >"$work/dvd.xml"
VIDEO_FORMAT=NTSC dvdauthor -x "$work/dvd.xml" >/dev/null 2>&1
disc="$work/Ten Titles"

list_titles() { "$cli" --list-titles "$disc" >"$work/titles.txt"; }
shell_loop() {
  mplayer -af volume=-200 -vo null -ao null -frames 1 -identify -dvd-device "$disc" dvd:// \
    >/dev/null 2>&1
  for n in $(seq "$titles"); do
    mplayer -af volume=-200 -vo null -ao null -frames 1 -identify -dvd-device "$disc" \
      "dvd://$n" >/dev/null 2>&1
  done
}
list_titles # unpacks the engines
[[ $(grep -c . "$work/titles.txt") -eq $titles ]] || { echo "titles: $(cat "$work/titles.txt")" >&2; exit 1; }
program=$(timed "$work/none" list_titles)
loop=$(timed "$work/none" shell_loop)
printf 'kestrova-cli --list-titles: %.2f s\n' "$program"
printf 'shell loop:                 %.2f s\n' "$loop"
printf 'ratio:                      %.2f\n' "$(echo "$program / $loop" | bc -l)"
if command -v HandBrakeCLI >/dev/null; then
  # Its exit status says nothing about the scan: only the time is compared.
  hb_scan() { HandBrakeCLI --scan -t 0 -i "$disc" >/dev/null 2>&1 || true; }
  hb=$(timed "$work/none" hb_scan)
  printf 'HandBrakeCLI --scan:        %.2f s\n' "$hb"
else
  echo "HandBrakeCLI --scan:        not installed"
fi

# One title converted: the whole front end against its composed engine command.
seconds=${SECONDS_LONG:-60}
ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "testsrc=size=720x480:rate=30000/1001:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -target ntsc-dvd -g 15 \
  -c:a ac3 -b:a 128k -ac 2 "$work/long.mpg"
{
  echo '<dvdauthor dest="'"$work"'/one"><vmgm /><titleset><titles>'
  echo '<video format="ntsc" aspect="4:3" /><audio lang="en" />'
  echo '<pgc><vob file="'"$work"'/long.mpg" /></pgc></titles></titleset></dvdauthor>'
} >"$work/one.xml"
rm -rf "$work/one"
VIDEO_FORMAT=NTSC dvdauthor -x "$work/one.xml" >/dev/null 2>&1
device="Apple > iPhone 4"
output=$work/out/One_01.mp4
convert() { "$cli" --device "$device" --output "$work/out" "$work/one" >/dev/null; }
"$cli" --dry-run --device "$device" --output "$work/out" "$work/one" >"$work/commands.txt"
steps=0
while IFS= read -r line; do
  [[ -n $line ]] || continue
  steps=$((steps + 1))
  python3 -c 'import shlex, sys
for a in shlex.split(sys.argv[1]): sys.stdout.write(a + "\0")' "$line" >"$work/step-$steps.args"
done <"$work/commands.txt"
engine_steps() {
  local step
  local -a argv
  for step in "$work"/step-*.args; do
    mapfile -d '' -t argv <"$step"
    (cd "$engines" && exec "${argv[@]}") || return 1
  done
}
front=$(timed "$output" convert)
direct=$(timed "$output" engine_steps)
printf 'title conversion, kestrova-cli: %.2f s\n' "$front"
printf 'title conversion, engine alone: %.2f s\n' "$direct"
awk -v a="$front" -v b="$direct" 'BEGIN { printf "overhead: %+.1f %%\n", (a / b - 1) * 100 }'
