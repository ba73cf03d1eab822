#!/usr/bin/env bash
# Post-processing of a finished MP4 output (chapters, album art when present, streaming): one
# generated 60-second 1280x720 clip with chapters at 0 and 30 s converted for "Apple > iPhone 4"
# with `kestrova-cli`, "mp4chapters" and "mp4streaming" on (median of RUNS runs, default 3).
# The program times its own post-processing (KESTROVA_STEP_TIMES names the file it writes the
# times of its steps to):
#   1. the post-processing as a share of the conversion's wall time (target under 10 %);
#   2. the same tool commands run back to back in a shell on a copy of the plain output
#      ("mp4chaps.exe -i -Q" with the chapters file, then "faststart.exe"): the program's
#      post-processing against them (target at most 1.3 times).
# The times of the steps inside (tool runs, stream checks) follow, and the machine's load.
# Not a test; prints a Markdown table.   Usage: bench/postprocess-benchmark.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
cli=$build/kestrova-cli
runs=${RUNS:-3}
[[ -x $cli ]] || { echo "no kestrova-cli at $cli: build first (scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/src"
source "$here/timing.sh"

printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1\nSTART=0\nEND=30\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1\nSTART=30\nEND=60\ntitle=Two\n' \
  >"$work/chapters.ffmeta"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 \
  -f lavfi -i sine=frequency=440 -f ffmetadata -i "$work/chapters.ffmeta" -map 0:v -map 1:a \
  -map_chapters 2 -t 60 -c:v libx264 -preset veryfast -c:a aac "$work/src/clip.mkv"

convert() { "$cli" --device "Apple > iPhone 4" --output "$work/out" "$work/src/clip.mkv"; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The plain output, for the shell's run of the tools.
"$cli" --set mp4chapters=off --set mp4streaming=off >/dev/null
once "$work/out/clip.mp4" convert >/dev/null
cp "$work/out/clip.mp4" "$work/plain.mp4"
"$cli" --set mp4chapters=on --set mp4streaming=on >/dev/null
export KESTROVA_STEP_TIMES=$work/times.tsv
: >"$KESTROVA_STEP_TIMES"
wall=$(timed "$work/out/clip.mp4" convert)
unset KESTROVA_STEP_TIMES
ffprobe -v error -show_chapters -of csv=p=0 "$work/out/clip.mp4" | grep -q . ||
  { echo "the output has no chapters" >&2; exit 1; }

engines=$HOME/.Kestrova
tools() {
  cp "$work/plain.mp4" "$work/t.mp4"
  printf '0:00:00.000 Chapter 1\r\n0:00:30.000\r\n' >"$work/t.chapters.txt"
  (cd "$engines" && ./mp4chaps.exe -i -Q "$work/t.mp4" && rm -f "$work/qfsTemp.mp4" &&
    mv "$work/t.mp4" "$work/qfsTemp.mp4" && ./faststart.exe "$work/qfsTemp.mp4" "$work/t.mp4" &&
    rm -f "$work/qfsTemp.mp4" "$work/t.chapters.txt")
}
shell=$(timed "$work/t.mp4" tools)
# The copy is part of the shell's work here but not of the program's: time it alone.
copy=$(timed "$work/t.mp4" cp "$work/plain.mp4" "$work/t.mp4")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The median time of a step over the runs (milliseconds; steps that run twice a run, such as
# the stream checks, are summed per run first).
step() {
  awk -F'\t' -v name="$1" -v runs="$runs" '
    index($1, name) == 1 { t[run + 1] += $2 }
    $1 == "post-processing" { run++ }
    END { for (r = 1; r <= runs; r++) print (r in t ? t[r] : 0) }' "$work/times.tsv" | median
}
post=$(step "post-processing")
[[ -n $post && $post != 0 ]] || { echo "the program recorded no post-processing" >&2; exit 1; }

awk -v wall="$wall" -v post="$post" -v shell="$shell" -v copy="$copy" \
  -v chaps="$(step "run mp4chaps.exe")" -v fast="$(step "run faststart.exe")" \
  -v probe="$(step "ffprobe wait")" -v before="$load_before" -v after="$load_after" 'BEGIN {
  post /= 1000; tools = shell - copy
  printf "| measure | seconds |\n|---|---|\n"
  printf "| conversion with chapters and streaming (wall) | %.2f |\n", wall
  printf "| post-processing (timed by the program) | %.2f (%.1f %% of the conversion) |\n", post, 100 * post / wall
  printf "| the same tools back to back in a shell | %.2f (program: %.2f times) |\n", tools, (tools > 0 ? post / tools : 0)
  printf "| inside: mp4chaps.exe run | %.2f |\n", chaps / 1000
  printf "| inside: faststart.exe run | %.2f |\n", fast / 1000
  printf "| inside: waits for the stream checks (ffprobe) | %.2f |\n", probe / 1000
  printf "| load average before / after | %s / %s |\n", before, after
}'
