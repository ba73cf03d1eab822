#!/usr/bin/env bash
# Saved profiles and the custom engine settings from the command line: a profile saved from
# catalogue devices dry-runs the same commands as those devices; a hostile profile is refused
# with its file, line, column and value; "--list-profiles" lists them; a "mencoder_custom"
# profile converts with the edited command, filters and extension.
#   cli-profiles-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-profiles-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cli-profiles-test: $*" >&2; exit 1; }
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
profiles=$XDG_DATA_HOME/Kestrova/Profiles
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440 -t 2 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/clip.mp4"

# Line N of a profile (CR LF lines) replaced by TEXT.
set_line() { # FILE N TEXT
  awk -v n="$2" -v t="$3" 'NR == n { printf "%s\r\n", t; next } { print }' "$1" >"$1.new"
  mv "$1.new" "$1"
}

"$cli" --device "Apple > iPhone 4" --device "Android > Galaxy 5" --save-profile two \
  >"$work/saved" 2>"$work/err" || fail "save: $(cat "$work/err")"
[[ $(cat "$work/saved") == "$profiles/two.prf" ]] || fail "saved as $(cat "$work/saved")"
"$cli" --device "Generic > AVI" --save-profile two 2>"$work/err" && fail "replaced a profile"
grep -q "exists" "$work/err" || fail "no word of the existing profile: $(cat "$work/err")"
"$cli" --list-profiles >"$work/list" || fail "list failed"
[[ $(cat "$work/list") == $'two\t2\tiPhone 4 | Galaxy 5' ]] || fail "listed: $(cat "$work/list")"

# The same commands as the devices given one by one.
"$cli" --dry-run --device "Apple > iPhone 4" --device "Android > Galaxy 5" --output "$work/out" \
  "$work/clip.mp4" >"$work/by-device" 2>"$work/err" || fail "dry run by device: $(cat "$work/err")"
"$cli" --dry-run --profile two --output "$work/out" "$work/clip.mp4" >"$work/by-profile" \
  2>"$work/err" || fail "dry run by profile: $(cat "$work/err")"
[[ -s "$work/by-device" ]] || fail "the dry run printed no command"
diff "$work/by-device" "$work/by-profile" >&2 || fail "the profile's commands differ"

# A video rate that carries an option: refused, nothing run.
cp "$profiles/two.prf" "$profiles/bad.prf"
set_line "$profiles/bad.prf" 29 "800 -o $work/any-file"
status=0
"$cli" --dry-run --profile bad "$work/clip.mp4" >"$work/out-bad" 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "a hostile profile ended with $status"
grep -q "bad.prf, line 29, column 2 (Video): \"800 -o $work/any-file\"" "$work/err" ||
  fail "the refusal says: $(cat "$work/err")"
[[ ! -s "$work/out-bad" && ! -e "$work/any-file" ]] || fail "the hostile profile ran"
status=0
"$cli" --list-profiles >"$work/list" 2>"$work/err" || status=$?
[[ $status == 1 ]] && grep -q "refused: .*bad.prf" "$work/err" || fail "listing a bad profile"
[[ $(cat "$work/list") == $'two\t2\tiPhone 4 | Galaxy 5' ]] || fail "listed: $(cat "$work/list")"
"$cli" --dry-run --profile none "$work/clip.mp4" 2>"$work/err" && fail "a missing profile ran"
grep -q "no such profile: none" "$work/err" || fail "missing profile: $(cat "$work/err")"

# "mencoder_custom": the edited command, filters and extension.
"$cli" --device "Generic > AVI" --save-profile custom >/dev/null 2>"$work/err" ||
  fail "save custom: $(cat "$work/err")"
set_line "$profiles/custom.prf" 31 "mencoder_custom"
"$cli" --set 'customcode=-ovc lavc -lavcopts vcodec=mjpeg:vbitrate=$vbr -oac pcm' \
  --set customext=mov --set customvf=scale=160:120 2>"$work/err" || fail "set: $(cat "$work/err")"
"$cli" --set 'customvf=hflip -o /tmp/x' 2>"$work/err" && fail "took a filter text with a blank"
"$cli" --profile custom --output "$work/custom" "$work/clip.mp4" >"$work/paths" 2>"$work/err" ||
  fail "custom conversion: $(tail -5 "$work/err")"
out=$work/custom/clip.mov
[[ -s "$out" ]] || fail "no custom output: $(cat "$work/paths")"
probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$out")
grep -qx "mjpeg,160,120" <<<"$probe" || fail "custom output streams: $probe"
grep -qx "pcm_s16le" <<<"$probe" || fail "custom output sound: $probe"
echo "cli-profiles-test: ok"
