#!/usr/bin/env bash
# kestrova-cli --device: converts a generated clip for a catalogue device and prints the
# output path; a 720p output carries the H.264 level that holds it; a broken source fails
# with the engine's words while the others convert; a terminal gets a progress bar;
# --dry-run prints the engine commands and runs none; an unknown device is an error that
# names the closest ones; an output folder that cannot be used is named with the reason.
#   cli-convert-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-convert-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'umount "$work/ro" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/out"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30 \
  -f lavfi -i sine=frequency=440 -t 3 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/My clip.mp4"
fail() { echo "cli-convert-test: $*" >&2; exit 1; }

"$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/My clip.mp4" >"$work/paths" \
  2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"
[[ $(cat "$work/paths") == "$work/out/My clip.mp4" ]] || fail "printed '$(cat "$work/paths")'"
codecs=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/out/My clip.mp4" |
  sort | tr '\n' ' ')
[[ $codecs == "aac h264 " ]] || fail "streams: $codecs"

# A 720p output says the H.264 level that holds it (3.1), not its format's 1.3.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 2 \
  -c:v libx264 -preset ultrafast "$work/hd.mp4"
"$cli" --device "Android > Galaxy S3" --output "$work/hd" "$work/hd.mp4" >/dev/null \
  2>"$work/err" || fail "720p conversion failed: $(tail -5 "$work/err")"
stream=$(ffprobe -v error -select_streams v -show_entries stream=width,height,level -of csv=p=0 \
  "$work/hd/hd.mp4")
[[ $stream == "1280,720,31" ]] || fail "720p output (width, height, level): $stream"

# A broken source among good ones: the good one converts, the run says what failed.
cp "$work/My clip.mp4" "$work/out/good.mp4"
head -c 4000 /dev/urandom >"$work/out/broken.avi"
status=0
"$cli" --device "Generic > AVI" --output "$work/avi" "$work/out/good.mp4" "$work/out/broken.avi" \
  >"$work/paths" 2>"$work/err" || status=$?
[[ -s "$work/avi/good.avi" && $(cat "$work/paths") == "$work/avi/good.avi" ]] ||
  fail "good source: $(cat "$work/paths") / $(tail -5 "$work/err")"
if grep -q "broken" "$work/paths"; then fail "a broken source gave an output"; fi
[[ ! -e "$work/avi/broken.avi" ]] || fail "the broken source left a file"
[[ $status -eq 1 ]] || fail "a failed job gave exit status $status"
grep -q "FAILED: No video stream found" "$work/err" || fail "no failure reported: $(cat "$work/err")"

# On a terminal: one line per job, redrawn as a progress bar.
script -qec "'$cli' --device 'Generic > AVI' --output '$work/tty' '$work/My clip.mp4'" \
  /dev/null >"$work/tty.log" </dev/null || fail "terminal run failed: $(tail -3 "$work/tty.log")"
grep -qa $'\r\[1/1\] My clip (AVI) \[[#-]*\] [0-9]*%' "$work/tty.log" ||
  fail "no progress bar: $(tr '\r' '\n' <"$work/tty.log" | tail -5)"
grep -qa "Finished (" "$work/tty.log" || fail "no job status on the terminal"

# --dry-run: one command line per engine step, nothing converted.
"$cli" --dry-run --device "Apple > iPhone 4" --device "Generic > AVI" --output "$work/dry" \
  "$work/My clip.mp4" >"$work/commands" 2>"$work/err" || fail "dry run: $(tail -3 "$work/err")"
[[ $(wc -l <"$work/commands") -eq 2 ]] || fail "dry run printed: $(cat "$work/commands")"
grep -q '^"[^"]*/mencoder3\.exe" .*-o "'"$work"'/dry/iPhone 4/My clip\.mp4"$' "$work/commands" ||
  fail "dry run iPhone command: $(head -1 "$work/commands")"
grep -q 'vcodec=mpeg4.* -o "'"$work"'/dry/AVI/My clip\.avi"$' "$work/commands" ||
  fail "dry run AVI command: $(tail -1 "$work/commands")"
[[ -z $(find "$work/dry" -type f) ]] || fail "the dry run wrote files: $(find "$work/dry" -type f)"

status=0
"$cli" --device "Apple > iFone 4" "$work/My clip.mp4" >/dev/null 2>"$work/err" || status=$?
[[ $status -ne 0 ]] || fail "an unknown device was accepted"
grep -q "closest: .*Apple > iPhone 4" "$work/err" || fail "no suggestion: $(cat "$work/err")"
# An output folder that cannot be used: the command names it and the reason, converts nothing
# and exits 1. A read-only tmpfs stops root too, where mounting is permitted.
echo "a file" >"$work/afile"
mkdir "$work/ro"
folders=("$work/afile" "$work/afile/below")
reasons=("a file of that name exists" "$work/afile is a file, not a folder")
if mount -t tmpfs -o ro,size=64k tmpfs "$work/ro" 2>/dev/null; then
  folders+=("$work/ro/new" "$work/ro")
  reasons+=("Read-only file system" "Read-only file system")
else
  echo "cli-convert-test: no read-only mount here, its cases are left out"
fi
for i in "${!folders[@]}"; do
  status=0
  "$cli" --device "Generic > AVI" --output "${folders[$i]}" "$work/My clip.mp4" >"$work/paths" \
    2>"$work/err" || status=$?
  [[ $status -eq 1 && ! -s "$work/paths" ]] ||
    fail "${folders[$i]}: exit status $status, printed '$(cat "$work/paths")'"
  what="Cannot create create output folder"
  [[ ${folders[$i]} == "$work/ro" ]] && what="Cannot write to the output folder"
  grep -qxF "$what ${folders[$i]}: ${reasons[$i]}" "$work/err" ||
    fail "${folders[$i]}: $(cat "$work/err")"
done
echo "cli-convert-test: ok"
