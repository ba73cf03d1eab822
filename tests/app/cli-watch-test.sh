#!/usr/bin/env bash
# kestrova-cli --watch end to end: a clip written slowly into a watched folder is converted once
# its writer closed it, for each of two devices, into outputs as long as the source; outputs
# written inside the watched folder and files marked with --mark-converted are not converted;
# a second watcher exits 2; a restart converts nothing; SIGTERM during a conversion ends with
# exit 0, no partial output and the history intact; --history lists the rows.
#   cli-watch-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-watch-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME= XDG_CONFIG_HOME=
watched=$work/watched
out=$watched/out
mkdir -p "$HOME" "$watched" "$out"
fail() { echo "cli-watch-test: $*" >&2; exit 1; }
clip() { # SECONDS OUT
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=160x120:rate=25" \
    -f lavfi -i sine=frequency=440 -t "$1" -c:v libx264 -preset ultrafast -c:a aac -shortest \
    -f matroska "$2"
}
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
# Waits until the file holds at least N lines, or the process ends.
wait_lines() { # FILE N PID SECONDS
  for _ in $(seq 1 $(($4 * 10))); do
    [[ $(wc -l <"$1") -ge $2 ]] && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Waits until the file holds the text, or the process ends.
wait_text() { # FILE TEXT PID SECONDS
  for _ in $(seq 1 $(($4 * 10))); do
    grep -qF -- "$2" "$1" && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# SIGTERM to a watcher; its exit status in $status, or a failure with its last words when it
# does not end within a minute.
stop_watcher() { # PID ERR-FILE
  kill -TERM "$1"
  for _ in $(seq 1 600); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fail "the watcher did not end on SIGTERM: $(tail -5 "$2")"
  status=0
  wait "$1" || status=$?
}
watch() { # NAME: a watcher of the folder for two devices, into the folder inside it
  exec "$cli" --watch --device "Apple > iPhone 4" --device "Apple > iPad 2" --output "$out" \
    --interval 1 "$watched"
}

clip 2 "$work/old.mkv"
cp "$work/old.mkv" "$watched/old.mkv"
clip 3 "$work/slow.mkv"
clip 60 "$work/long.mkv"

# A file already there when watching starts is marked as converted.
"$cli" --mark-converted "$watched/old.mkv" 2>"$work/err" || fail "--mark-converted: $(cat "$work/err")"

# The writer puts the clip into the folder in pieces over about four seconds, keeping it open.
size=$(stat -c %s "$work/slow.mkv")
piece=$(((size + 3) / 4))
(
  exec 3>"$watched/slow.mkv"
  for i in 0 1 2 3; do
    dd if="$work/slow.mkv" bs="$piece" skip=$i count=1 status=none >&3
    sleep 1
  done
  sleep 1
  exec 3>&-
) & writer=$!
sleep 0.5
(watch) >"$work/paths-1" 2>"$work/err-1" & watcher=$!
# The first watcher holds the lock once it says what it watches.
wait_text "$work/err-1" "watching " $watcher 120 || fail "the watcher did not start: $(tail -5 "$work/err-1")"

# A second watcher of the same user refuses to watch (and never stays to watch).
status=0
timeout 120 "$cli" --watch --device "Apple > iPhone 4" --device "Apple > iPad 2" --output "$out" \
  --interval 1 "$watched" >/dev/null 2>"$work/err-2" || status=$?
[[ $status -eq 2 ]] || fail "second watcher: exit status $status: $(tail -3 "$work/err-2")"
grep -q "watches the folders already" "$work/err-2" || fail "second watcher said: $(cat "$work/err-2")"

wait_lines "$work/paths-1" 2 $watcher 180 || fail "no outputs: $(tail -5 "$work/err-1")"
wait $writer
grep -q "slow.mkv is in use by a different application, skipped" "$work/err-1" ||
  fail "the clip was not waited for: $(grep -i slow "$work/err-1" | head -5)"
while read -r path; do
  [[ -f $path ]] || fail "no output $path"
  awk -v a="$(duration "$path")" -v b="$(duration "$work/slow.mkv")" \
    'BEGIN { d = a - b; exit !(d < 0.5 && d > -0.5) }' ||
    fail "$path lasts $(duration "$path") s, the source $(duration "$work/slow.mkv") s"
done <"$work/paths-1"
# The ticks after the run see the outputs in the watched folder and the clip again: nothing
# more is converted.
for _ in $(seq 1 100); do
  grep -q "Converted before, skipped: $watched/slow.mkv" "$work/err-1" && break
  sleep 0.1
done
sleep 3
[[ $(wc -l <"$work/paths-1") -eq 2 ]] || fail "converted more: $(cat "$work/paths-1")"
grep -q "Converted before, skipped: $watched/old.mkv" "$work/err-1" ||
  fail "the marked file was not skipped: $(tail -5 "$work/err-1")"
stop_watcher $watcher "$work/err-1"
[[ $status -eq 0 ]] || fail "watcher ended with $status: $(tail -3 "$work/err-1")"

# A restart converts nothing; a clip that arrives is converted until SIGTERM stops it.
(watch) >"$work/paths-3" 2>"$work/err-3" & watcher=$!
for _ in $(seq 1 300); do
  grep -q "Converted before, skipped: $watched/slow.mkv" "$work/err-3" && break
  kill -0 $watcher 2>/dev/null || fail "restart ended: $(tail -3 "$work/err-3")"
  sleep 0.1
done
mv "$work/long.mkv" "$watched/long.mkv"
# The next look comes within the minute of --interval 1; the conversion starts after it.
for _ in $(seq 1 1500); do
  [[ -n $(find "$out" -name '*.kestrova-part.*' -size +0 2>/dev/null) ]] && break
  kill -0 $watcher 2>/dev/null || fail "restart ended: $(tail -3 "$work/err-3")"
  sleep 0.1
done
[[ -n $(find "$out" -name '*.kestrova-part.*') ]] || fail "no conversion under way: $(tail -5 "$work/err-3")"
stop_watcher $watcher "$work/err-3"
[[ $status -eq 0 ]] || fail "SIGTERM: exit status $status: $(tail -3 "$work/err-3")"
[[ -z $(cat "$work/paths-3") ]] || fail "the restart converted: $(cat "$work/paths-3")"
[[ -z $(find "$out" -name '*.kestrova-part.*' -o -name 'long*') ]] ||
  fail "left behind: $(ls "$out")"

# The history: the marked file, the clip for each device, the outputs; not the stopped clip.
"$cli" --history >"$work/history" 2>"$work/err" || fail "--history: $(cat "$work/err")"
grep -qP '^\d{5}\t\d\d/\d\d/\d{4}\t\*ALL\*\told.mkv$' "$work/history" || fail "history: $(cat "$work/history")"
[[ $(grep -cP '\tslow.mkv$' "$work/history") -eq 2 ]] || fail "history: $(cat "$work/history")"
grep -q "iPhone 4	slow.mkv" "$work/history" || fail "history: $(cat "$work/history")"
while read -r path; do
  grep -qF "*ALL*	$(basename "$path")" "$work/history" || fail "output not recorded: $path"
done <"$work/paths-1"
grep -q "long.mkv" "$work/history" && fail "the stopped clip was recorded"

# A folder that does not exist, and an unknown device.
status=0
"$cli" --watch --device "Apple > iPhone 4" "$work/none" 2>/dev/null || status=$?
[[ $status -eq 1 ]] || fail "missing folder: exit status $status"
status=0
"$cli" --watch --device "Nobody > Nothing" "$watched" 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "unknown device: exit status $status"
echo "cli-watch-test: ok"
