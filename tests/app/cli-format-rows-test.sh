#!/usr/bin/env bash
# Rows of the conversion-format table through kestrova-cli --device, measured on the outputs:
# a PSP file of a source without sound gets a silent track as long as its picture; an MPEG
# program stream (MPEG-2 with MP2 sound) has sound as long as its picture; MPEG-4 Part 2
# ("FAST" and friends) lands near its bit rate and says the level that holds it.
#   cli-format-rows-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-format-rows-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/clips" "$work/silent" "$work/busy"
fail() { echo "cli-format-rows-test: $*" >&2; exit 1; }

# An everyday clip (H.264 and AAC), a camera clip without sound, and a busy 720p picture
# (noise over a moving pattern) that takes all the bit rate it gets.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -preset ultrafast \
  -c:a aac -ac 2 "$work/clips/holiday.mp4"
ffmpeg -hide_banner -loglevel error -i "$work/clips/holiday.mp4" -map 0:v -c copy \
  "$work/silent/camera.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=30,noise=alls=30:allf=t+u" \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -preset ultrafast -crf 18 \
  -c:a aac -ac 2 "$work/busy/busy.mp4"

# convert DEVICE SOURCE: the output's path.
convert() {
  local out
  out=$("$cli" --device "$1" --output "$work/out/$1" "$2" 2>"$work/err") ||
    fail "$1: conversion failed: $(tail -5 "$work/err")"
  [[ -s $out ]] || fail "$1: no output ($out)"
  echo "$out"
}
# The seconds a stream of a file lasts, from its packets: the end of the last less the start
# of the first.   length FILE a|v
length() {
  ffprobe -v error -select_streams "$2" -show_entries packet=pts_time,duration_time -of csv=p=0 \
    "$1" | awk -F, '$1 != "N/A" { if (n++ == 0 || $1 < first) first = $1
      if ($1 + $2 > last) last = $1 + $2 } END { printf "%.3f\n", n ? last - first : 0 }'
}
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !(a - b <= d && b - a <= d) }'; }
# Fields of the first stream of a kind (side data left out).   stream FILE a|v FIELDS
stream() {
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of csv=p=0 "$1" |
    head -1 | sed 's/,*$//'
}

# A silent source for the PSP: a silent track, as long as the picture.
out=$(convert "Sony > PSP" "$work/silent/camera.mp4")
[[ $(stream "$out" a codec_name) == aac ]] || fail "PSP: no sound track in $(stream "$out" a codec_name)"
video=$(length "$out" v) audio=$(length "$out" a)
near "$video" 4 0.2 && near "$audio" "$video" 0.15 || fail "PSP: picture $video s, sound $audio s"

# MPEG program streams: the sound lasts as long as the picture.
for device in "Generic > MPEG2" "Tivo > to MPEG"; do
  out=$(convert "$device" "$work/clips/holiday.mp4")
  [[ $(stream "$out" a codec_name) == mp2 && $(stream "$out" v codec_name) == mpeg2video ]] ||
    fail "$device: streams $(stream "$out" v codec_name) $(stream "$out" a codec_name)"
  video=$(length "$out" v) audio=$(length "$out" a)
  near "$video" 4 0.2 && near "$audio" "$video" 0.15 || fail "$device: picture $video s, sound $audio s"
done

# MPEG-4 Part 2: the bit rate the command asks for, within 10 %, and the level that holds the
# frame size, frame rate and bit rate (Simple profile): 640x360 at 30 frames and 1200 kbit/s
# needs level 4a; 320x180 at 15 frames and 300 kbit/s level 3.
for row in "Generic > MP4 FAST|4" "Generic > MPEG4 Cellphone|3"; do
  device=${row%|*} level=${row#*|}
  asked=$("$cli" --dry-run --device "$device" --output "$work/dry" "$work/busy/busy.mp4" |
    grep -o 'vbitrate=[0-9]*' | head -1 | cut -d= -f2)
  [[ -n $asked ]] || fail "$device: no vbitrate in the command"
  out=$(convert "$device" "$work/busy/busy.mp4")
  kbits=$(ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 "$out" |
    awk -v s="$(length "$out" v)" '{ bytes += $1 } END { printf "%.0f\n", bytes * 8 / s / 1000 }')
  near "$kbits" "$asked" "$((asked / 10))" || fail "$device: $kbits kbit/s of video, asked $asked"
  says=$(stream "$out" v profile,level)
  [[ $says == "Simple Profile,$level" ]] ||
    fail "$device: $says at $(stream "$out" v width,height,r_frame_rate), not Simple Profile,$level"
done
echo "cli-format-rows-test: ok"
