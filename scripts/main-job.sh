#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs the packages, builds, converts a generated
# sample clip with the command-line front end for a catalogue device and prints the streams of
# what it made.
#   scripts/main-job.sh [DEVICE]      (default "Apple > iPhone 4"; see kestrova-cli --list-devices)
# The sample and the converted file stay in $KESTROVA_SAMPLES (default /tmp/kestrova-sample).
set -euo pipefail
cd "$(dirname "$0")/.."

device=${1:-Apple > iPhone 4}
samples=${KESTROVA_SAMPLES:-/tmp/kestrova-sample}

bash scripts/setup.sh
bash scripts/build.sh release >/dev/null

rm -rf "$samples/converted"
mkdir -p "$samples/converted"
sample="$samples/Sample clip.mp4"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=50" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 10 -c:v libx264 -preset veryfast \
  -c:a aac -shortest "$sample"
echo "Source: $sample"
ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,avg_frame_rate,bit_rate \
  -of compact=p=0 "$sample"

echo "Converting for \"$device\"..."
mapfile -t outputs < <(./build/kestrova-cli --device "$device" --output "$samples/converted" \
  "$sample")
for output in "${outputs[@]}"; do
  echo "Output: $output"
  ffprobe -v error -show_entries \
    stream=codec_type,codec_name,width,height,avg_frame_rate,bit_rate:format=format_name,duration \
    -of compact=p=0 "$output"
done
[[ ${#outputs[@]} -gt 0 ]]
