#!/usr/bin/env bash
# kestrova-cli runs that meet each other or are ended from outside: two runs into one folder
# with sources of the same name write two files; SIGINT, SIGTERM and SIGHUP stop a run like
# "Stop" (engines ended, nothing left in the output folder, exit status 128 + the signal);
# after SIGKILL only a temporary file is left, which the next run takes over.
#   cli-runs-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-runs-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME= XDG_CONFIG_HOME=
mkdir -p "$HOME" "$work/a" "$work/b"
fail() { echo "cli-runs-test: $*" >&2; exit 1; }
clip() { # SOURCE SECONDS OUT
  ffmpeg -hide_banner -loglevel error -f lavfi -i "$1=size=640x360:rate=25" \
    -f lavfi -i sine=frequency=440 -t "$2" -c:v libx264 -preset ultrafast -c:a aac -shortest "$3"
}
clip testsrc2 3 "$work/a/clip.mp4"
clip smptebars 3 "$work/b/clip.mp4"
clip testsrc2 40 "$work/long.mp4"
# A run with a home of its own (two users, or two sessions). It replaces the shell that runs
# it: started with "&", $! is the program itself and signals reach it; in the foreground it
# runs in "( )".
convert() { # OUTPUT-FOLDER SOURCE
  HOME=$work/home-$RANDOM exec "$cli" --device "Apple > iPhone 4" --output "$1" "$2"
}

# Two runs at once into one folder, sources of the same name: two outputs, two paths.
convert "$work/shared" "$work/a/clip.mp4" >"$work/paths-a" 2>"$work/err-a" & first=$!
(convert "$work/shared" "$work/b/clip.mp4") >"$work/paths-b" 2>"$work/err-b" ||
  fail "second run: $(tail -3 "$work/err-b")"
wait $first || fail "first run: $(tail -3 "$work/err-a")"
paths=$(cat "$work/paths-a" "$work/paths-b" | sort)
[[ $paths == "$work/shared/clip(1).mp4"$'\n'"$work/shared/clip.mp4" ]] ||
  fail "the runs printed: $paths"
[[ $(ls "$work/shared" | wc -l) -eq 2 ]] || fail "the shared folder holds: $(ls "$work/shared")"
cmp -s "$work/shared/clip.mp4" "$work/shared/clip(1).mp4" && fail "one output replaced the other"

# Waits until the run writes its temporary file.
wait_for_output() { # FOLDER PID
  for _ in $(seq 1 600); do
    [[ -n $(find "$1" -name '*.kestrova-part.mp4' -size +0 2>/dev/null) ]] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
for signal in INT TERM HUP; do
  out=$work/stopped-$signal
  convert "$out" "$work/long.mp4" >/dev/null 2>"$work/err" & run=$!
  wait_for_output "$out" $run || fail "SIG$signal test: no conversion under way: $(tail -3 "$work/err")"
  kill -s $signal $run
  status=0
  wait $run || status=$?
  expected=$((128 + $(kill -l $signal)))
  [[ $status -eq $expected ]] || fail "SIG$signal: exit status $status, not $expected"
  [[ -z $(ls -A "$out") ]] || fail "SIG$signal left: $(ls -A "$out")"
  grep -q "Stopped" "$work/err" || fail "SIG$signal: the run did not say it stopped"
done

# SIGKILL cannot be caught: what is left must not look finished, and a new run takes it over.
out=$work/killed
convert "$out" "$work/long.mp4" >/dev/null 2>"$work/err" & run=$!
wait_for_output "$out" $run || fail "SIGKILL test: no conversion under way: $(tail -3 "$work/err")"
kill -KILL $run
wait $run 2>/dev/null || true
for _ in $(seq 1 50); do pgrep -f "$out" >/dev/null || break; sleep 0.1; done
[[ $(ls "$out") == "long.kestrova-part.mp4" ]] || fail "after SIGKILL: $(ls "$out")"
clip testsrc2 2 "$work/short.mp4"
mv "$work/short.mp4" "$work/long.mp4"
(convert "$out" "$work/long.mp4") >"$work/paths" 2>"$work/err" || fail "rerun: $(tail -3 "$work/err")"
[[ $(cat "$work/paths") == "$out/long.mp4" && $(ls "$out") == "long.mp4" ]] ||
  fail "the rerun printed $(cat "$work/paths") and left $(ls "$out")"
echo "cli-runs-test: ok"
