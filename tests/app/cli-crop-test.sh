#!/usr/bin/env bash
# Black bars found on sample pictures: kestrova-cli --detect-crop on a letterboxed clip puts each
# band edge within 2 rows; a conversion with "Remove black bars from file" has no black row at
# the top or bottom and keeps the picture's aspect; with "No cropping" the bands stay; a source
# that gives no sample picture is reported with a non-zero status.   cli-crop-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-crop-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/clips" "$HOME"
fail() { echo "cli-crop-test: $*" >&2; exit 1; }

# testsrc2 at 720x432 between 72-row black bands (picture rows 72 to 503), keyframes every 25.
clip="$work/clips/Letter -box \$(x).mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=720x432:rate=25 \
  -f lavfi -i sine=frequency=440 -t 12 -vf pad=720:576:0:72:black -g 25 -c:v libx264 \
  -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"
# Without sound the scan marks the title "VIDEO*", of which no sample picture is taken.
silent="$work/silent.mp4"
ffmpeg -hide_banner -loglevel error -i "$clip" -an -c copy "$silent"

"$cli" --detect-crop --device "Apple > iPhone 4" "$clip" >"$work/stdout" 2>"$work/stderr" ||
  fail "exit status $?: $(cat "$work/stderr")"
IFS=$'\t' read -r title left right top bottom filter width height <"$work/stdout"
[[ $title == "Letter -box \$(x)" ]] || fail "title: $(cat "$work/stdout")"
[[ $filter =~ ^crop=([0-9]+):([0-9]+):([0-9]+):([0-9]+)$ ]] || fail "filter: $filter"
w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} y=${BASH_REMATCH[4]}
((y >= 72 && y <= 74)) || fail "top edge $y, the picture starts at row 72"
((y + h >= 502 && y + h <= 504)) || fail "bottom edge $((y + h)), the picture ends at row 504"
[[ $w == "$width" && $h == "$height" ]] || fail "size $width x $height, filter $filter"
[[ $left == 2 && $right == 2 ]] || fail "side crop $left, $right"

"$cli" --detect-crop "$silent" >"$work/stdout" 2>"$work/stderr" && fail "a silent clip succeeded"
grep -q "VIDEO\*" "$work/stderr" || fail "no reason: $(cat "$work/stderr")"

# The mean of the top and the bottom row of the frame at second 6 of a converted file.
row_mean() { # FILE ROW_FILTER
  ffmpeg -hide_banner -loglevel error -ss 6 -i "$1" -frames:v 1 -vf "format=gray,$2" -f rawvideo \
    -pix_fmt gray - | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } }
      END { print int(s / n) }'
}
convert() { # OUTPUT_FOLDER
  "$cli" --device "Apple > iPhone 4" --output "$1" "$clip" >"$work/stdout" 2>"$work/stderr" ||
    fail "conversion failed ($?): $(cat "$work/stderr")"
  out=$(head -n 1 "$work/stdout")
  [[ -f $out ]] || fail "no output: $(cat "$work/stdout")"
}

convert "$work/cropped"
top_mean=$(row_mean "$out" "crop=iw:1:0:0")
bottom_mean=$(row_mean "$out" "crop=iw:1:0:ih-1")
((top_mean > 30 && bottom_mean > 30)) || fail "black rows kept: top $top_mean, bottom $bottom_mean"
read -r ow oh sar < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,sample_aspect_ratio \
  -of default=noprint_wrappers=1:nokey=1 "$out" | paste -sd ' ')
[[ $sar =~ ^([0-9]+):([0-9]+)$ && ${BASH_REMATCH[1]} != 0 ]] || sar=1:1
[[ $sar =~ ^([0-9]+):([0-9]+)$ ]]
awk -v w="$ow" -v h="$oh" -v n="${BASH_REMATCH[1]}" -v d="${BASH_REMATCH[2]}" \
  'BEGIN { r = w * n / d / h / (720 / 432); exit !(r > 0.98 && r < 1.02) }' ||
  fail "aspect of ${ow}x${oh} (SAR $sar) is not the picture's 720:432"

"$cli" --set radiobutton1=1 >/dev/null || fail "--set refused"
convert "$work/whole"
top_mean=$(row_mean "$out" "crop=iw:1:0:0")
bottom_mean=$(row_mean "$out" "crop=iw:1:0:ih-1")
((top_mean < 25 && bottom_mean < 25)) || fail "bands gone without cropping: $top_mean, $bottom_mean"
echo "cli-crop-test: passed"
