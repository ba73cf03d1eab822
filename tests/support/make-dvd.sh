#!/usr/bin/env bash
# Makes the test DVD in OUT (default: a new temporary folder) and prints OUT:
#   OUT/dvd/VIDEO_TS/   a DVD folder (NTSC, MPEG-2) with two titles: title 1 is 12.95 s long,
#                       title 2 is 7 s; chapters every 5 s; two AC-3 tracks ("en", "de") and
#                       one subtitle stream ("en") in each
#   OUT/dvd.iso         the same DVD as an image (ISO 9660 and UDF)
# Needs ffmpeg, dvdauthor, spumux and genisoimage. Made in OUT/.work and moved into place
# at the end, so a folder with OUT/dvd.iso is complete; a second call on a complete OUT
# returns at once. Calls on one OUT wait for each other (flock).
#   tests/support/make-dvd.sh [OUT]
set -euo pipefail
out=${1:-$(mktemp -d)}
mkdir -p "$out"
exec 9>"$out/.lock"
flock 9
if [[ -f "$out/dvd.iso" && -d "$out/dvd/VIDEO_TS" ]]; then
  echo "$out"
  exit 0
fi
work="$out/.work"
rm -rf "$work" "$out/dvd" "$out/dvd.iso"
mkdir -p "$work"
cd "$work"
export VIDEO_FORMAT=NTSC
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# One title: NTSC picture, a short GOP and key frames at the chapter times (dvdauthor puts
# chapters on GOP starts), two AC-3 tracks, muxed with a delay so MPlayer reads both.
title() { # NAME SECONDS TONE
  ffmpeg -nostdin -loglevel fatal -y \
    -f lavfi -i "testsrc=size=720x480:rate=30000/1001:duration=$2" \
    -f lavfi -i "sine=frequency=$3:sample_rate=48000:duration=$2" \
    -f lavfi -i "sine=frequency=$(($3 * 2)):sample_rate=48000:duration=$2" \
    -map 0:v -map 1:a -map 2:a -target ntsc-dvd -g 15 -force_key_frames "expr:eq(mod(n,150),0)" \
    -c:a ac3 -b:a 128k -ac 2 -muxdelay 0.2 "$1-av.mpg"
  cat >"$1.srt" <<SRT
1
00:00:01,000 --> 00:00:03,000
Subtitle of $1

SRT
  cat >"$1-spu.xml" <<XML
<subpictures><stream>
<textsub filename="$work/$1.srt" font="$font" characterset="UTF-8" fontsize="28.0"
  horizontal-alignment="center" vertical-alignment="bottom" movie-width="720" movie-height="480"/>
</stream></subpictures>
XML
  spumux -s 0 "$1-spu.xml" <"$1-av.mpg" >"$1.mpg" 2>"$1-spumux.log" || {
    cat "$1-spumux.log" >&2
    exit 1
  }
}
title t1 12.95 440
title t2 7 330

cat >dvd.xml <<XML
<dvdauthor dest="$work/dvd" jumppad="0">
  <vmgm />
  <titleset>
    <titles>
      <video format="ntsc" aspect="4:3" />
      <audio lang="en" />
      <audio lang="de" />
      <subpicture lang="en" />
      <pgc><vob file="$work/t1.mpg" chapters="0,0:05,0:10" /></pgc>
      <pgc><vob file="$work/t2.mpg" chapters="0,0:05" /></pgc>
    </titles>
  </titleset>
</dvdauthor>
XML
dvdauthor -x dvd.xml >dvdauthor.log 2>&1 || {
  cat dvdauthor.log >&2
  exit 1
}
genisoimage -quiet -dvd-video -udf -V KESTROVA_DVD -o dvd.iso dvd 2>genisoimage.log || {
  cat genisoimage.log >&2
  exit 1
}
mv dvd "$out/dvd"
mv dvd.iso "$out/dvd.iso"
cd "$out"
rm -rf "$work"
echo "$out"
