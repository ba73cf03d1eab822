#!/usr/bin/env bash
# Frame rates through kestrova-cli --device, measured on the outputs: a film whose picture starts
# half a frame behind its AAC sound (as FFmpeg's MKV and MP4 muxers write it) keeps every frame
# in order; 50 and 59.94 frame sources for a 30 frame device become 25 and 29.97, every second
# frame at even steps; a picture that starts after the sound keeps its place against it.
#   cli-motion-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-motion-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/clips"
fail() { echo "cli-motion-test: $*" >&2; exit 1; }

# A 640x360 picture with two boxes on a moving pattern: on the left the frame's number n as a
# grey level (16 + 10 x (n mod 20)), on the right a white flash in the frames from 1 s to
# 1.08 s (of every 2 s), while a 1 kHz beep sounds from 1 s to 1.1 s.
#   clip FILE RATE SECONDS [ffmpeg output options]
clip() {
  local file=$1 rate=$2 seconds=$3
  shift 3
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=$rate" \
    -f lavfi -i "color=black:size=128x120:rate=$rate,geq=lum='16+10*mod(N,20)':cb=128:cr=128" \
    -f lavfi -i "color=black:size=128x120:rate=$rate,geq=lum='if(between(mod(T,2),1,1.079),235,16)':cb=128:cr=128" \
    -f lavfi -i "aevalsrc='if(between(mod(t,2),1,1.1),0.8*sin(2*PI*1000*t),0)':s=48000" \
    -filter_complex "[0][1]overlay=64:120[a];[a][2]overlay=448:120[v]" -map "[v]" -map 3:a \
    -t "$seconds" -c:v libx264 -preset ultrafast -g 12 -c:a aac "$@" "$work/clips/$file"
}
# The grey level of a box, one line per frame: "TIME LEVEL". The box is given in fractions of
# the picture (x and width in tenths, y and height in twelfths), inside the drawn box.
levels() {
  ffmpeg -hide_banner -nostats -i "$1" -map 0:v -vf "crop=iw*$2/10:ih*$3/12:iw*$4/10:ih*$5/12,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
    -f null - 2>/dev/null |
    awk '/pts_time/ { split($3, t, ":"); time = t[2] } /YAVG/ { split($0, v, "="); print time, v[2] }'
}
# The steps from each frame's number to the next one's after the first SKIP frames, counted:
# "STEP COUNT" lines.   steps FILE SKIP
steps() {
  levels "$1" 1 2 1 5 | awk -v skip="$2" 'NR > skip { n = int(($2 - 16) / 10 + 0.5) % 20
    if (NR > skip + 1) count[(n - last + 20) % 20]++; last = n }
    END { for (s in count) print s, count[s] }' | sort -n
}
# The beep's start less the flash's, in seconds. Both streams are read at once: FFmpeg starts
# the time of an MPEG-TS file with the earliest stream it reads.
offset() {
  local beep flash
  ffmpeg -hide_banner -nostats -i "$1" -filter_complex "[0:v]crop=iw/10:ih/6:iw*3/4:ih*5/12,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=$work/flash[v];[0:a]silencedetect=n=-30dB:d=0.05[a]" \
    -map "[v]" -map "[a]" -f null - 2>"$work/beep" || return 1
  beep=$(awk '/silence_end/ { print $5; exit }' "$work/beep")
  flash=$(awk '/pts_time/ { split($3, t, ":"); time = t[2] }
    /YAVG/ { split($0, v, "="); if (v[2] > 128) { print time; exit } }' "$work/flash")
  [[ -n $beep && -n $flash ]] || return 1
  awk -v b="$beep" -v f="$flash" 'BEGIN { printf "%.4f\n", b - f }'
}
rate() {
  ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$1"
}

clip "film.mkv" 24000/1001 6
# Written again without a change, the MP4 keeps the picture's late start.
ffmpeg -hide_banner -loglevel error -i "$work/clips/film.mkv" -c copy "$work/clips/film 2.mp4"
clip "sport 50p.mp4" 50 4
clip "camera 5994p.mkv" 60000/1001 4
# A broadcast: the picture starts 0.3 s after the sound.
clip "first.mkv" 25 6
ffmpeg -hide_banner -loglevel error -itsoffset 0.3 -i "$work/clips/first.mkv" \
  -i "$work/clips/first.mkv" -map 0:v -map 1:a -c copy -f mpegts "$work/clips/broadcast.ts"
rm "$work/clips/first.mkv"
start=$(ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 \
  "$work/clips/film.mkv")
[[ $start == 0.021000 ]] || fail "the film's picture starts at $start, not half a frame late"

"$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/clips/"* >"$work/paths" \
  2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"

for name in film.mkv "film 2.mp4" "sport 50p.mp4" "camera 5994p.mkv" broadcast.ts; do
  out="$work/out/${name%.*}.mp4"
  [[ -s $out ]] || fail "$name: no output"
  held=0
  case $name in
  film*) want_rate=24000/1001 step=1 ;;
  sport*) want_rate=25/1 step=2 ;;
  camera*) want_rate=30000/1001 step=2 ;;
  # The sound comes 8 frames before the picture: the first frame is shown while it plays.
  *) want_rate=25/1 step=1 held=8 ;;
  esac
  [[ $(rate "$out") == "$want_rate" ]] || fail "$name: frame rate $(rate "$out"), not $want_rate"
  # Every frame moves on by the same step; one other step at the very end at most.
  counted=$(steps "$out" "$held")
  others=$(awk -v s=$step '$1 != s { n += $2 } END { print n + 0 }' <<<"$counted")
  ((others <= 1)) || fail "$name: steps between frames (step count): $(tr '\n' ' ' <<<"$counted")"
  # Picture and sound as they were against each other.
  source_offset=$(offset "$work/clips/$name") || fail "$name: no beep or flash in the source"
  output_offset=$(offset "$out") || fail "$name: no beep or flash in the output"
  awk -v a="$source_offset" -v b="$output_offset" 'BEGIN { d = a - b; exit !(d < 0.02 && d > -0.02) }' ||
    fail "$name: the sound leads the flash by $output_offset s, in the source by $source_offset s"
done
echo "cli-motion-test: ok"
