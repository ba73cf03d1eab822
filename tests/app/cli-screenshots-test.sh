#!/usr/bin/env bash
# kestrova-cli --screenshots: every frame of three seconds of a 25 fps clip as numbered pictures
# in the --output folder, one path per line, also for a name with "%"; wrong arguments and a
# path past its end give a non-zero status and no picture.
#   cli-screenshots-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-screenshots-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/clips" "$HOME"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440 -t 6 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/clips/100% Love.mp4"

fail() { echo "cli-screenshots-test: $*" >&2; exit 1; }
"$cli" --screenshots 1 --output "$work/shots" "$work/clips/100% Love.mp4" >"$work/out" ||
  fail "exit status $?: $(cat "$work/out")"
count=$(wc -l <"$work/out")
((count >= 74 && count <= 76)) || fail "$count pictures, expected 75"
[[ $(head -1 "$work/out") == "$work/shots/100% Love 1.jpg" ]] || fail "first: $(head -1 "$work/out")"
[[ $(ls "$work/shots" | wc -l) -eq $count ]] || fail "the folder holds other files: $(ls "$work/shots")"
while read -r picture; do [[ -s $picture ]] || fail "missing $picture"; done <"$work/out"
[[ $(identify -format '%w %h' "$work/shots/100% Love 40.jpg") == "320 240" ]] || fail "picture size"

status=0
"$cli" --screenshots 30 --output "$work/late" "$work/clips/100% Love.mp4" >"$work/out" \
  2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "past the end: status $status"
[[ ! -s $work/out ]] || fail "past the end printed $(cat "$work/out")"
grep -q "no picture was made" "$work/err" || fail "past the end: $(cat "$work/err")"
for bad in -1 x; do
  status=0
  "$cli" --screenshots "$bad" "$work/clips/100% Love.mp4" >/dev/null 2>&1 || status=$?
  [[ $status -eq 2 ]] || fail "--screenshots $bad: status $status"
done
status=0
"$cli" --screenshots 1 "$work/missing.mp4" >/dev/null 2>&1 || status=$?
[[ $status -eq 1 ]] || fail "missing path: status $status"
echo "cli-screenshots-test: ok"
