#!/usr/bin/env bash
# kestrova-cli --status: with "Save conversion status on close" on, a conversion keeps its job
# list and --status prints each job's shown columns, TAB-separated; with the option off nothing
# is kept; no saved status, or a broken one (set aside as .broken), is said with exit status 1.
#   cli-status-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-status-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
saved=$XDG_DATA_HOME/Kestrova/laststatus_state.txt
fail() { echo "cli-status-test: $*" >&2; exit 1; }
for name in one two; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
    -f lavfi -i sine=frequency=440 -t 2 -c:v libx264 -preset ultrafast -c:a aac -shortest \
    "$work/$name.mp4"
done

status=0
"$cli" --status >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 && ! -s $work/out ]] || fail "no status saved: exit status $status"
grep -qxF "no conversion status was saved: $saved does not exist" "$work/err" ||
  fail "no reason: $(cat "$work/err")"

# The option off (the default): nothing is kept.
"$cli" --device "Generic > AVI" --output "$work/off" "$work/one.mp4" >/dev/null 2>"$work/err" ||
  fail "conversion failed: $(tail -5 "$work/err")"
[[ ! -e $saved ]] || fail "the status was saved with the option off"

"$cli" --set savestatus=on >/dev/null
"$cli" --device "Generic > AVI" --output "$work/on" "$work/one.mp4" "$work/two.mp4" >/dev/null \
  2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"
"$cli" --status >"$work/out" 2>"$work/err" || fail "--status failed: $(cat "$work/err")"
[[ $(wc -l <"$work/out") -eq 2 ]] || fail "expected 2 jobs: $(cat "$work/out")"
[[ $(awk -F'\t' '{ print NF }' "$work/out" | sort -u) == 9 ]] || fail "not 9 fields: $(cat "$work/out")"
while IFS=$'\t' read -r line number file; do
  got=$(sed -n "${line}p" "$work/out")
  [[ $(cut -f1 <<<"$got") == "$number" && $(cut -f2 <<<"$got") == "$file" ]] ||
    fail "job $line: $got"
  [[ $(cut -f6 <<<"$got") == Finished* ]] || fail "job $line status: $got"
  [[ $(cut -f9 <<<"$got") == "$work/on/$file" ]] || fail "job $line output: $got"
done <<'TABLE'
1	00001	one.avi
2	00002	two.avi
TABLE

# Cut short: said, set aside, not read again.
head -c 100 "$saved" >"$work/cut" && mv "$work/cut" "$saved"
status=0
"$cli" --status >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 && ! -s $work/out ]] || fail "broken status: exit status $status"
grep -qF "The conversion status of the last run was not loaded: $saved: " "$work/err" ||
  fail "no reason: $(cat "$work/err")"
grep -qF "the file was renamed to $saved.broken" "$work/err" || fail "not set aside: $(cat "$work/err")"
[[ ! -e $saved && $(wc -c <"$saved.broken") -eq 100 ]] || fail "the broken file was not kept"
echo "cli-status-test: ok"
