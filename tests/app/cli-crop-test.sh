#!/usr/bin/env bash
# Black bars found on sample pictures: kestrova-cli --detect-crop puts each band edge within a
# few rows on a letterboxed clip, the same clip without sound, noisy interlaced 4:3 MPEG-2 (a
# dark scene among its positions), anamorphic 16:9 MPEG-2 with side bars and a phone clip
# turned by its display matrix; it cuts nothing of a red band or of a logo glowing on a dark
# background. Conversions with "Remove black bars from file" have no black row at the top or
# bottom and keep the picture's aspect (the MPEG-2 clips and the turned phone clip too), keep
# the red band, and with "No cropping" the bands stay.   cli-crop-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-crop-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/clips" "$HOME"
fail() { echo "cli-crop-test: $*" >&2; exit 1; }
media() { ffmpeg -hide_banner -loglevel error -y "$@" || fail "ffmpeg could not make ${*: -1}"; }
sine=(-f lavfi -i sine=frequency=440)

# testsrc2 at 720x432 between 72-row black bands (picture rows 72 to 503), keyframes every 25.
clip="$work/clips/Letter -box \$(x).mp4"
media -f lavfi -i testsrc2=size=720x432:rate=25 "${sine[@]}" -t 12 -vf pad=720:576:0:72:black \
  -g 25 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$clip"
# Without sound the scan identifies the title by its fallback ("VIDEO*").
silent="$work/clips/silent.mp4"
media -i "$clip" -an -c copy "$silent"
# 16:9 letterboxed in 4:3 NTSC: 720x480 stored, shown 4:3, 60-row bands at a lifted black
# with strong noise, interlaced MPEG-2 with AC-3 in a program stream; black from 3.5 to 4.6 s.
mpeg2="$work/clips/tv.mpg"
media -f lavfi -i testsrc2=size=720x360:rate=30000/1001 "${sine[@]}" -t 12 -vf \
  "drawbox=0:0:iw:ih:black:fill:enable='between(t,3.5,4.6)',pad=720:480:0:60:0x0a0a0a,noise=alls=16:allf=t+u,setdar=4/3" \
  -c:v mpeg2video -b:v 4000k -g 15 -flags +ildct+ilme -top 1 -c:a ac3 -shortest -f vob "$mpeg2"
# 4:3 pillarboxed in anamorphic 16:9 PAL: 720x576 shown 1024x576, 90 stored columns a side.
pal="$work/clips/pal.mpg"
media -f lavfi -i testsrc2=size=540x576:rate=25 "${sine[@]}" -t 8 -vf \
  "pad=720:576:90:0:black,setdar=16/9" -c:v mpeg2video -b:v 5000k -g 12 -c:a mp2 -shortest \
  -f vob "$pal"
# Phone clips stored on their side (640x360) and shown upright (360x640) by their display
# matrix ("rotated 270" and "rotated 90"): one with 100-row black bands at the top and bottom
# as shown, one with a red band of 60 rows at the top.
phone() { # NAME PICTURE TRANSPOSE ROTATE_TAG
  media -f lavfi -i testsrc2=size=360x640:rate=30 "${sine[@]}" -t 6 -vf "$2,transpose=$3" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/$1-stored.mp4"
  media -i "$work/$1-stored.mp4" -c copy -metadata:s:v:0 rotate="$4" "$work/clips/$1.mp4"
}
phone bars "crop=360:440:0:0,pad=360:640:0:100:black" 1 90
phone red "crop=360:580:0:0,pad=360:640:0:60:red" 2 270
# A game's intro: a logo glowing on a dark background, 1024x768.
intro="$work/clips/intro.mp4"
media -f lavfi -i color=c=0x0c0c0c:s=1024x768:r=25 "${sine[@]}" -t 12 -vf \
  "drawbox=200:250:624:268:0xffd070:fill,gblur=sigma=24,drawbox=250:300:524:168:white:fill,noise=alls=3:allf=t" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$intro"

# kestrova-cli --detect-crop FILE: title, left, right, top, bottom, filter, width, height.
detect() {
  "$cli" --detect-crop --device "Apple > iPhone 4" "$1" >"$work/stdout" 2>"$work/stderr" ||
    fail "$1: exit status $?: $(cat "$work/stderr")"
  IFS=$'\t' read -r title left right top bottom filter width height <"$work/stdout"
}
# The crop filter's rows: y and y + h within 2 rows of the band edges, no side crop.
rows_within() { # NAME TOP_EDGE BOTTOM_EDGE FULL_WIDTH
  [[ $filter =~ ^crop=([0-9]+):([0-9]+):([0-9]+):([0-9]+)$ ]] || fail "$1: filter '$filter'"
  fw=${BASH_REMATCH[1]} fh=${BASH_REMATCH[2]}
  local x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  ((y >= $2 && y <= $2 + 2)) || fail "$1: top edge $y, the picture starts at row $2"
  ((y + fh >= $3 - 2 && y + fh <= $3)) || fail "$1: bottom edge $((y + fh)), the picture ends at $3"
  [[ $x == 0 && $fw == "$4" && $left == 0 && $right == 0 ]] || fail "$1: side crop in $filter"
}

for source in "$clip" "$silent"; do
  detect "$source"
  rows_within "$(basename "$source")" 72 504 720
  [[ $width == "$fw" && $height == "$fh" ]] || fail "$source: size $width x $height, filter $filter"
done
[[ $title == silent ]] || fail "title: $(cat "$work/stdout")"

# Shown 720x540: the crop found in shown rows is turned into the stored rows.
detect "$mpeg2"
rows_within tv.mpg 60 420 720
[[ $width == 720 && $height == "$fh" ]] || fail "tv.mpg: cropped size $width x $height"

# The bars found in shown columns (128 a side) crop the stored ones (90 a side).
detect "$pal"
[[ $filter =~ ^crop=([0-9]+):576:([0-9]+):0$ ]] || fail "pal.mpg: filter '$filter'"
((BASH_REMATCH[2] >= 90 && BASH_REMATCH[2] <= 92 && BASH_REMATCH[1] >= 536)) ||
  fail "pal.mpg: filter '$filter', the picture is columns 90 to 629"

detect "$work/clips/bars.mp4"
rows_within bars.mp4 100 540 360

for name in red.mp4 intro.mp4; do
  detect "$work/clips/$name"
  [[ -z $filter && $left$right$top$bottom == 0000 ]] ||
    fail "$name: cut $left $right $top $bottom ($filter)"
done

# The mean of the top and the bottom row of the frame at second SECOND of a converted file.
row_mean() { # FILE ROW_FILTER [SECOND]
  ffmpeg -hide_banner -loglevel error -ss "${3:-6}" -i "$1" -frames:v 1 -vf "format=gray,$2" \
    -f rawvideo -pix_fmt gray - | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) { s += $i; n++ } }
      END { print int(s / n) }'
}
convert() { # OUTPUT_FOLDER SOURCE
  "$cli" --device "Apple > iPhone 4" --output "$1" "$2" >"$work/stdout" 2>"$work/stderr" ||
    fail "conversion of $2 failed ($?): $(cat "$work/stderr")"
  out=$(head -n 1 "$work/stdout")
  [[ -f $out ]] || fail "no output: $(cat "$work/stdout")"
}
# The output's shape as shown against W:H, within 2 %.
aspect_is() { # FILE W H
  local ow oh sar
  read -r ow oh sar < <(ffprobe -v error -select_streams v:0 -show_entries \
    stream=width,height,sample_aspect_ratio -of default=noprint_wrappers=1:nokey=1 "$1" | paste -sd ' ')
  [[ $sar =~ ^([0-9]+):([0-9]+)$ && ${BASH_REMATCH[1]} != 0 ]] || sar=1:1
  [[ $sar =~ ^([0-9]+):([0-9]+)$ ]]
  awk -v w="$ow" -v h="$oh" -v n="${BASH_REMATCH[1]}" -v d="${BASH_REMATCH[2]}" -v a="$2" -v b="$3" \
    'BEGIN { r = w * n / d / h / (a / b); exit !(r > 0.98 && r < 1.02) }' ||
    fail "aspect of ${ow}x${oh} (SAR $sar) is not the picture's $2:$3"
}
bands_gone() { # FILE SECOND
  local top_mean bottom_mean
  top_mean=$(row_mean "$1" "crop=iw:1:0:0" "$2")
  bottom_mean=$(row_mean "$1" "crop=iw:1:0:ih-1" "$2")
  ((top_mean > 30 && bottom_mean > 30)) || fail "$1: black rows kept: top $top_mean, bottom $bottom_mean"
}

convert "$work/cropped" "$clip"
bands_gone "$out" 6
aspect_is "$out" 720 432
convert "$work/cropped" "$mpeg2"
bands_gone "$out" 6
aspect_is "$out" 16 9
convert "$work/cropped" "$pal"
aspect_is "$out" 4 3
convert "$work/cropped" "$work/clips/bars.mp4"
bands_gone "$out" 3
aspect_is "$out" 360 440
convert "$work/cropped" "$work/clips/red.mp4"
read -r r g b < <(ffmpeg -hide_banner -loglevel error -ss 3 -i "$out" -frames:v 1 -vf format=rgb24,crop=iw:1:0:0 \
  -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; i++) { s[n % 3] += $i; n++ } }
    END { print int(3 * s[0] / n), int(3 * s[1] / n), int(3 * s[2] / n) }')
((r > 150 && g < 60 && b < 60)) || fail "the red band is gone: the top row is $r $g $b"
aspect_is "$out" 360 640

"$cli" --set radiobutton1=1 >/dev/null || fail "--set refused"
convert "$work/whole" "$clip"
top_mean=$(row_mean "$out" "crop=iw:1:0:0")
bottom_mean=$(row_mean "$out" "crop=iw:1:0:ih-1")
((top_mean < 25 && bottom_mean < 25)) || fail "bands gone without cropping: $top_mean, $bottom_mean"
echo "cli-crop-test: passed"
