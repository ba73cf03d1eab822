#!/usr/bin/env bash
# Audio streams by language, end to end through kestrova-cli: clips with language-tagged audio
# where one track is a tone and the others are silent, so the output's volume shows which
# track was taken. Preferences Spanish, then English take the Spanish track of an MP4 with
# Estonian and Spanish tracks ("est" is no Spanish) and the English track of a Matroska file
# with German, English and Swedish tracks; another language takes another track.
#   cli-streams-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-streams-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-streams-test: $*" >&2; exit 1; }

# clip FILE LANGUAGE... : one audio track per language; the track marked "+" is the tone.
clip() {
  local file=$1 inputs=() maps=(-map 0:v) tags=() n=0
  shift
  for language in "$@"; do
    if [[ $language == +* ]]; then
      inputs+=(-f lavfi -i "sine=frequency=440:sample_rate=44100")
    else
      inputs+=(-f lavfi -i "anullsrc=r=44100:cl=mono")
    fi
    n=$((n + 1))
    maps+=(-map "$n:a")
    tags+=("-metadata:s:a:$((n - 1))" "language=${language#+}")
  done
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=15 "${inputs[@]}" \
    -t 2 "${maps[@]}" "${tags[@]}" -c:v libx264 -preset ultrafast -c:a aac "$file"
}
clip "$work/est-spa.mp4" est +spa
clip "$work/ger-eng.mkv" ger +eng swe

# The mean volume of a file's sound in dB: about -91 for silence, above -30 for the tone.
volume() {
  ffmpeg -hide_banner -nostats -i "$1" -map 0:a:0 -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB.*/\1/p' | cut -d. -f1
}
loud() { local v; v=$(volume "$1"); [[ -n $v && $v -gt -40 ]]; }

# The scan shows the chosen audio stream as its 11th field.
"$cli" --scan --audio-lang spa,eng "$work/est-spa.mp4" "$work/ger-eng.mkv" >"$work/scan" ||
  fail "scan failed"
[[ $(cut -f11 "$work/scan") == $'1 Spanish\n1 (eng)AAC' ]] ||
  fail "chosen streams: $(cut -f11 "$work/scan")"
[[ $(awk -F'\t' '{ print NF }' "$work/scan" | sort -u) == 13 ]] ||
  fail "not 13 fields: $(cat "$work/scan")"

"$cli" --device "Apple > iPhone 4" --audio-lang es --audio-lang eng --output "$work/out" \
  "$work/est-spa.mp4" "$work/ger-eng.mkv" >"$work/paths" 2>"$work/err" ||
  fail "conversion failed: $(tail -5 "$work/err")"
loud "$work/out/est-spa.mp4" || fail "MP4: the Spanish track was not taken ($(volume "$work/out/est-spa.mp4") dB)"
loud "$work/out/ger-eng.mp4" || fail "MKV: the English track was not taken ($(volume "$work/out/ger-eng.mp4") dB)"

# Another language for the same file takes another track.
"$cli" --device "Apple > iPhone 4" --audio-lang ger --output "$work/german" "$work/ger-eng.mkv" \
  >/dev/null 2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"
! loud "$work/german/ger-eng.mp4" || fail "German preference: the tone track was taken"

# A code that names no language is refused before anything runs.
status=0
"$cli" --scan --audio-lang xyz "$work/est-spa.mp4" >/dev/null 2>"$work/err" || status=$?
[[ $status -eq 2 ]] && grep -q "not a language code: xyz" "$work/err" ||
  fail "bad code: status $status, $(cat "$work/err")"
status=0
"$cli" --scan --subtitle-lang en,de,fr "$work/est-spa.mp4" >/dev/null 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "three codes: status $status"
echo "cli-streams-test: ok"
