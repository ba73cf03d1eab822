#!/usr/bin/env bash
# kestrova-cli with TiVo recordings that the test encoder makes from a program stream and a
# transport stream: with the key of --tivo-key-file each recording is decoded once and
# converted for "Tivo > to MPEG" and "Apple > iPhone 4" (the decoded program stream is the
# "to MPEG" output as it stands; a transport stream is converted); a wrong key fails that
# recording's jobs after one decoder run; without a key the jobs fail and the status is 1.
# The key is in no log line, no --dry-run line, no output and no file under the home folder.
#   cli-tivo-test.sh BUILD_DIR MAKE_TIVO
set -euo pipefail
cli=${1:?usage: cli-tivo-test.sh BUILD_DIR MAKE_TIVO}/kestrova-cli
make_tivo=${2:?usage: cli-tivo-test.sh BUILD_DIR MAKE_TIVO}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No session bus: no desktop keyring is reached, the key of a run lasts for that run.
export HOME=$work/home XDG_DATA_HOME= XDG_CONFIG_HOME= DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$HOME"
fail() { echo "cli-tivo-test: $*" >&2; exit 1; }
key=7319468250
echo "$key" >"$work/key"
echo 1111111111 >"$work/wrong-key"

# Four-second MPEG-2 clips with MP2 sound, as a recorder writes them.
for form in vob:ps mpegts:ts; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=720x480:rate=30000/1001 \
    -f lavfi -i sine=frequency=440 -t 4 -c:v mpeg2video -b:v 3000k -c:a mp2 -b:a 192k \
    -f "${form%%:*}" "$work/${form##*:}.mpg"
done
"$make_tivo" "$work/ps.mpg" "$work/Show PS.TiVo" <"$work/key"
"$make_tivo" --transport "$work/ts.mpg" "$work/Show TS.TiVo" <"$work/key"

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
streams() { ffprobe -v error -show_entries stream=codec_type -of default=nw=1:nk=1 "$1" | sort | tr '\n' ' '; }
close_to() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }'; }

# The encoder's MPEG program streams end their sound about 0.7 s early, whatever the source,
# and its output check says so: the converted transport stream's "to MPEG" file is kept
# (--keep-failed) and looked at like the others, and that is the one failure allowed.
status=0
"$cli" --device "Tivo > to MPEG" --device "Apple > iPhone 4" --output "$work/out" --keep-failed \
  --tivo-key-file "$work/key" --log "$work/log" "$work/Show PS.TiVo" "$work/Show TS.TiVo" \
  >"$work/paths" 2>"$work/err" || status=$?
failures=$(grep -c "FAILED" "$work/err" || true)
if [[ $status -ne 0 ]]; then
  [[ $status -eq 1 && $failures -eq 1 ]] && grep -q "FAILED: audio is .* s, the source is" "$work/err" ||
    fail "conversion: status $status: $(tail -5 "$work/err")"
  echo "$work/out/to MPEG/Show TS.mpg" >>"$work/paths"
fi
runs=$(grep -c "scrambled packets into" "$work/log" || true)
[[ $runs -eq 2 ]] || fail "the decoder ran $runs times for two recordings"
for name in "Show PS" "Show TS"; do
  for output in "to MPEG/$name.mpg" "iPhone 4/$name.mp4"; do
    path=$work/out/$output
    grep -qxF "$path" "$work/paths" || fail "not printed: $path ($(cat "$work/paths"))"
    [[ $(streams "$path") == audio*video* ]] || fail "$output streams: $(streams "$path")"
    close_to "$(duration "$path")" 4 || fail "$output lasts $(duration "$path") s"
  done
done
cmp -s "$work/ps.mpg" "$work/out/to MPEG/Show PS.mpg" ||
  fail "the program stream's \"to MPEG\" output is not the decoded stream"
[[ $(ffprobe -v error -show_entries format=format_name -of csv=p=0 \
  "$work/out/to MPEG/Show TS.mpg") == mpeg ]] || fail "the transport stream was not converted"
[[ -z $(find "$work/out" -name '*.partial' -o -name '*.kestrova-part.*') ]] ||
  fail "left behind: $(find "$work/out" -name '*.partial' -o -name '*.kestrova-part.*')"

# A wrong key: one decoder run, both jobs of the recording fail, nothing is written.
status=0
"$cli" --device "Tivo > to MPEG" --device "Apple > iPhone 4" --output "$work/wrong" \
  --tivo-key-file "$work/wrong-key" --log "$work/wrong-log" "$work/Show PS.TiVo" \
  >/dev/null 2>"$work/wrong-err" || status=$?
[[ $status -eq 1 ]] || fail "a wrong key gave status $status"
[[ $(grep -c "Invalid MAK" "$work/wrong-log") -eq 1 ]] ||
  fail "a wrong key: $(grep -c "Invalid MAK" "$work/wrong-log") decoder refusals"
[[ $(grep -c "Invalid TiVo Media Access Key (MAK)" "$work/wrong-err") -ge 2 ]] ||
  fail "a wrong key: $(cat "$work/wrong-err")"
[[ -z $(find "$work/wrong" -type f 2>/dev/null) ]] || fail "a wrong key left files"

# No key: the job fails with the reason, status 1.
status=0
"$cli" --device "Tivo > to MPEG" --output "$work/nokey" "$work/Show PS.TiVo" \
  >/dev/null 2>"$work/nokey-err" || status=$?
[[ $status -eq 1 ]] || fail "no key gave status $status"
grep -q "No TiVo Media Access Key given" "$work/nokey-err" || fail "no key: $(cat "$work/nokey-err")"

# The dry run shows the decoder reading the key from standard input.
"$cli" --dry-run --device "Apple > iPhone 4" --output "$work/dry" --tivo-key-file - \
  "$work/Show PS.TiVo" <"$work/key" >"$work/commands" 2>"$work/dry-err" ||
  fail "dry run: $(tail -3 "$work/dry-err")"
grep -q 'tivo\.exe" --mak - --out "[^"]*Inbetween File/Show PS-[0-9a-f]*-tivo\.mpg" "' \
  "$work/commands" || fail "dry run: $(cat "$work/commands")"

# The key is nowhere but in the files it was given in.
for file in "$work/log" "$work/wrong-log" "$work/err" "$work/wrong-err" "$work/nokey-err" \
  "$work/paths" "$work/commands" "$work/dry-err"; do
  if grep -q "$key" "$file"; then fail "$(basename "$file") holds the key"; fi
done
if grep -rlq "$key" "$HOME"; then fail "a file under the home holds the key: $(grep -rl "$key" "$HOME")"; fi
echo "cli-tivo-test: ok"
