#!/usr/bin/env bash
# The colour facts of kestrova-cli --check: an HLG phone clip's output for "Apple > iPhone 4",
# tone-mapped and tagged BT.709, is right; the same picture untreated, or untagged, is wrong,
# and the check says why.
#   cli-check-colour-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-check-colour-test.sh BUILD_DIR}/kestrova-cli
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-check-colour-test: $*" >&2; exit 1; }

bash "$here/../support/make-colour-clips.sh" "$work" 1 hlg-1080p60.mov
source=$work/hlg-1080p60.mov
sdr="zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.5:desat=0,zscale=t=bt709:m=bt709:r=tv"
# output NAME FILTER [ffmpeg output options]
output() {
  local name=$1 filter=$2
  shift 2
  ffmpeg -hide_banner -loglevel error -i "$source" -vf "scale=960:540,$filter" -r 30 \
    -c:v libx264 -preset ultrafast -c:a aac "$@" "$work/$name"
}
tags=(-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv)
output right.mp4 "$sdr" "${tags[@]}"
output untreated.mp4 format=yuv420p "${tags[@]}"
output untagged.mp4 "$sdr,setparams=range=unknown:color_primaries=unknown:color_trc=unknown:colorspace=unknown"

# check OUTPUT EXPECTED_STATUS LINE...: the check of OUTPUT ends with that status and prints
# each LINE (an extended pattern)
check() {
  local name=$1 expected=$2 status=0 line
  shift 2
  "$cli" --device "Apple > iPhone 4" --check "$source" "$work/$name" >"$work/facts" || status=$?
  [[ $status == "$expected" ]] || { cat "$work/facts" >&2; fail "$name: exit status $status"; }
  for line in "$@"; do
    grep -Eq "$line" "$work/facts" || { cat "$work/facts" >&2; fail "$name: no line $line"; }
  done
}
check right.mp4 0 '^ok     colours: colours are tone-mapped from HDR \(mean luma [0-9]+, saturation [0-9]+; the source tone-mapped [0-9]+, [0-9]+\)$' \
  '^ok     colour tags: colour is tagged primaries bt709, transfer bt709, matrix bt709, range tv$'
check untreated.mp4 1 '^wrong  colours: colours were not converted from HDR: mean luma'
check untagged.mp4 1 '^wrong  colour tags: colour is not tagged \(primaries, transfer, matrix, range missing\), the device shows BT.709 standard range$'
echo "cli-check-colour-test: ok"
