#!/usr/bin/env bash
# The windowed program started with --preview on a generated two-colour clip: once the clip is
# scanned, its player draws into the preview window's panel (a picture of the panel is saved and
# its two halves checked), and the program's end leaves no player behind.
#   preview-program-test.sh OUT.png BUILD_DIR
set -euo pipefail
out=$(realpath -m "${1:?usage: preview-program-test.sh OUT.png BUILD_DIR}")
build=${2:?usage: preview-program-test.sh OUT.png BUILD_DIR}
program=$(realpath "$build/kestrova")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run" "$scratch/clips"
chmod 700 "$scratch/run"
clip="$scratch/clips/Two colours.avi"
ffmpeg -v error -f lavfi \
  -i "color=c=red:s=160x240:d=20[l];color=c=blue:s=160x240:d=20[r];[l][r]hstack,format=yuv420p" \
  -r 25 -g 25 -c:v mpeg4 -q:v 2 "$clip"
rm -f "$out"

HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME= XDG_DATA_HOME= \
  bash "$(dirname "$0")/../../../scripts/with-xvfb.sh" bash -c '
    program=$1 clip=$2 out=$3
    # One pixel of a picture as "R G B".
    pixel() { ffmpeg -nostdin -v error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - |
                od -An -tu1 | xargs; }
    "$program" --preview "$clip" & pid=$!
    # The preview player, a child of the program in slave mode (unlike the scans), is given the
    # panel'"'"'s window.
    player="" wid=""
    for _ in $(seq 1 300); do
      read -r player wid < <(ps -o pid=,args= --ppid "$pid" |
        awk '"'"'/-slave/ { for (i = 1; i < NF; i++) if ($i == "-wid" && $(i + 1) != "0") { print $1, $(i + 1); exit } }'"'"') || true
      [[ -n "$wid" ]] && break
      sleep 0.1
    done
    status=1
    if [[ -z "$wid" ]]; then
      echo "preview: no player was started with a window" >&2
    else
      sleep 3
      import -window "$wid" "$out"
      size=$(identify -format "%w %h" "$out")
      read -r w h <<<"$size"
      left=$(pixel "$out" $((w / 4)) $((h / 2)))
      right=$(pixel "$out" $((w * 3 / 4)) $((h / 2)))
      echo "panel ${w}x${h}: left $left, right $right"
      read -r lr lg lb <<<"$left"
      read -r rr rg rb <<<"$right"
      if ((lr > 200 && lg < 60 && lb < 60 && rb > 200 && rr < 60 && rg < 60)); then
        status=0
      else
        echo "preview: the panel does not show the clip" >&2
      fi
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    if [[ -n "$player" ]] && kill -0 "$player" 2>/dev/null; then
      echo "preview: the player $player outlived the program" >&2
      kill -9 "$player"
      status=1
    fi
    exit $status' _ "$program" "$clip" "$out"
echo "$out"
