#!/usr/bin/env bash
# Chapters of the source reach an MP4 output: an MP4 and a Matroska file with chapters at 0,
# 1.5 and 3.25 s, converted for an MP4 device with chapter marks on, give outputs whose
# chapters start where the source's do.
#   cli-chapters-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-chapters-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-chapters-test: $*" >&2; exit 1; }
starts() { ffprobe -v error -show_chapters -show_entries chapter=start_time -of csv=p=0 "$1" |
  awk '{ printf "%.2f ", $1 }'; }

cat >"$work/chapters.txt" <<'META'
;FFMETADATA1
[CHAPTER]
TIMEBASE=1/1000
START=0
END=1500
title=One
[CHAPTER]
TIMEBASE=1/1000
START=1500
END=3250
title=Two
[CHAPTER]
TIMEBASE=1/1000
START=3250
END=4500
title=Three
META
for extension in mp4 mkv; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
    -f lavfi -i sine=frequency=440 -i "$work/chapters.txt" -map 0:v -map 1:a \
    -map_metadata 2 -map_chapters 2 -t 4.5 -c:v libx264 -preset ultrafast -c:a aac \
    "$work/source-$extension.$extension"
  [[ $(starts "$work/source-$extension.$extension") == "0.00 1.50 3.25 " ]] ||
    fail "the $extension source has chapters $(starts "$work/source-$extension.$extension")"
done

"$cli" --set mp4chapters=on >/dev/null
for extension in mp4 mkv; do
  "$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/source-$extension.$extension" \
    >/dev/null 2>"$work/err" || fail "$extension conversion failed: $(tail -5 "$work/err")"
  got=$(starts "$work/out/source-$extension.mp4")
  [[ $got == "0.00 1.50 3.25 " ]] || fail "chapters of the $extension source's output: $got"
done
echo "cli-chapters-test: ok"
