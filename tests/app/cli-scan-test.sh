#!/usr/bin/env bash
# kestrova-cli --scan: one TAB-separated line per title, problems on standard error, exit
# status 1 for a path that does not exist; named files that are passed over are reported, and
# so are files that cannot be read as sources wherever they are.
#   cli-scan-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-scan-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/clips/sub" "$HOME"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440 -t 2 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/clips/sub/My clip.mp4"
echo "not a video" > "$work/clips/notes.txt"

fail() { echo "cli-scan-test: $*" >&2; exit 1; }
status=0
"$cli" --scan "$work/clips" "$work/missing" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "exit status $status, expected 1 for a missing path"
grep -q "no such file or folder: $work/missing" "$work/err" || fail "no message for the missing path"
[[ $(wc -l <"$work/out") -eq 1 ]] || fail "expected one title: $(cat "$work/out")"
IFS=$'\t' read -r title kind length width height rate aspect audio subtitles <"$work/out"
[[ $title == "My clip" ]] || fail "title '$title'"
[[ $kind == VIDEO* ]] || fail "kind '$kind'"
[[ ${length%%.*} == 2 ]] || fail "length '$length'"
[[ $width == 320 && $height == 240 ]] || fail "size '$width x $height'"
[[ $rate == 25* ]] || fail "frame rate '$rate'"
[[ -n $aspect ]] || fail "no aspect"
# The notes are the 10th field (empty fields in a row do not merge, as they would for read).
[[ -z $(cut -f10 "$work/out") ]] || fail "notes for a plain clip: $(cat "$work/out")"
"$cli" --scan "$work/clips/sub/My clip.mp4" >/dev/null || fail "a good path gives a non-zero status"

# A phone clip stored on its side is listed upright, with a note; the notes are the 10th field,
# the chosen audio and subtitle streams follow.
ffmpeg -hide_banner -loglevel error -i "$work/clips/sub/My clip.mp4" -c copy \
  -metadata:s:v:0 rotate=90 "$work/phone.mov"
"$cli" --scan "$work/phone.mov" >"$work/out"
[[ $(cut -f4,5,7,10 "$work/out") == $'240\t320\t0.7500\trotated 270' ]] ||
  fail "rotated clip: $(cat "$work/out")"
[[ $(awk -F'\t' '{ print NF }' "$work/out") -eq 13 ]] || fail "not 13 fields: $(cat "$work/out")"

# Sources without sound (camera clips, screen and security recordings) are identified as any
# video of their container: kind VIDEO, their size, rate and length.
mkdir -p "$work/silent"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 2 \
  -c:v libx264 -preset ultrafast "$work/silent/camera.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30 -t 2 \
  -c:v libx264 -preset ultrafast "$work/silent/screen.mkv"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=352x288:rate=15 -t 2 \
  -c:v mpeg4 -vtag XVID "$work/silent/security.avi"
"$cli" --scan "$work/silent" >"$work/out" 2>"$work/err" || fail "silent clips: $(cat "$work/err")"
while IFS='|' read -r name size rate; do
  got=$(grep -P "^$name\t" "$work/out") || fail "$name not listed: $(cat "$work/out")"
  [[ $(cut -f2,4,5 <<<"$got" | tr '\t' ' ') == "VIDEO $size" ]] || fail "$name: $got"
  [[ $(cut -f6 <<<"$got") == "$rate"* && $(cut -f3 <<<"$got") == 2* ]] || fail "$name: $got"
done <<'TABLE'
camera|320 240|25
screen|640 360|30
security|352 288|15
TABLE

# Files named directly that are not videos are reported with the reason (and the option that
# changes it); in a folder a WebM file is queued and the MP3 file beside it is not reported.
mkdir -p "$work/named" "$work/web"
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440 -t 1 "$work/named/song.mp3"
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440 -t 1 "$work/named/sound.wav"
echo "not a video" >"$work/named/notes.txt"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 \
  -c:v libvpx -deadline realtime -cpu-used 8 "$work/web/Web clip.webm"
cp "$work/named/song.mp3" "$work/web/"
status=0
"$cli" --scan "$work/named/song.mp3" "$work/named/sound.wav" "$work/named/notes.txt" "$work/web" \
  >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 0 ]] || fail "exit status $status with a title listed"
[[ $(cut -f1 "$work/out") == "Web clip" ]] || fail "the WebM file was not queued: $(cat "$work/out")"
while IFS='|' read -r name reason; do
  grep -qxF "passed over: $work/named/$name: $reason" "$work/err" ||
    fail "$name: no reason given: $(cat "$work/err")"
done <<'EOF'
song.mp3|an MP3 file is converted only with "Convert MP3 music files to video files" on
sound.wav|".wav" is not in the list of video extensions
notes.txt|".txt" is not in the list of video extensions
EOF
[[ $(grep -c "passed over" "$work/err") -eq 3 ]] || fail "folder contents reported: $(cat "$work/err")"

# A named pipe called like a video beside two clips is passed over at once with the reason, and
# so is a name that is not UTF-8 (shown with U+FFFD), in a folder and named directly.
mkdir -p "$work/odd"
cp "$work/clips/sub/My clip.mp4" "$work/odd/one.mp4"
cp "$work/clips/sub/My clip.mp4" "$work/odd/two.mp4"
ms() { echo $(($(date +%s%N) / 1000000)); }
start=$(ms)
"$cli" --scan "$work/odd" >"$work/out" 2>"$work/err" || fail "two clips: $(cat "$work/err")"
alone=$(($(ms) - start))
mkfifo "$work/odd/stuck.mp4"
bad=$'bad\xff.mp4'
cp "$work/odd/one.mp4" "$work/odd/$bad"
shown=bad$'\xef\xbf\xbd'.mp4
start=$(ms)
timeout 80 "$cli" --scan "$work/odd" >"$work/out" 2>"$work/err" || fail "odd files: $(cat "$work/err")"
beside=$(($(ms) - start))
echo "two clips scanned in $alone ms, beside a pipe and a bad name in $beside ms"
((beside < alone + 3000)) || fail "the pipe held the scan: $beside ms, $alone ms without it"
[[ $(cut -f1 "$work/out" | tr '\n' ' ') == "one two " ]] || fail "titles: $(cat "$work/out")"
reasons_given() {
  grep -qxF "passed over: $work/odd/stuck.mp4: not a regular file (a named pipe)" "$work/err" ||
    fail "$1: no reason for the pipe: $(cat "$work/err")"
  grep -qxF "passed over: $work/odd/$shown: the file name is not valid UTF-8" "$work/err" ||
    fail "$1: no reason for the bad name: $(cat "$work/err")"
}
reasons_given "in the folder"
status=0
timeout 80 "$cli" --scan "$work/odd/stuck.mp4" "$work/odd/$bad" >"$work/out" 2>"$work/err" ||
  status=$?
[[ $status -eq 1 ]] || fail "exit status $status for passed-over files named directly"
reasons_given "named"
if grep -q "no such file" "$work/err"; then fail "a bad name taken for a missing file"; fi

# Nothing but passed-over files: exit status 1, with the message, when scanning and converting.
for mode in --scan "--dry-run --device Generic>AVI"; do
  status=0
  # shellcheck disable=SC2086 # the mode is one or three words
  "$cli" $mode "$work/named/notes.txt" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -eq 1 ]] || fail "$mode: exit status $status for a passed-over file"
  grep -q "passed over: .*notes.txt: " "$work/err" || fail "$mode: no message: $(cat "$work/err")"
done
echo "cli-scan-test: ok"
