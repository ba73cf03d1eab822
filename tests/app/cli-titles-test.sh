#!/usr/bin/env bash
# --titles answers the track selection of one disc as OK does: --scan lists only the chosen
# titles, a conversion makes exactly their files, a number the disc lacks lists the disc's
# titles with exit status 1, and a list that is no list or has no disc is refused; a small image
# of the disc is a disc too.
#   cli-titles-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=${1:?usage: cli-titles-test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: cli-titles-test.sh BUILD_DIR SOURCE_DIR}
cli=$build/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-titles-test: $*" >&2; exit 1; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# Titles of 12.95 s and 7 s.
bash "$source_dir/tests/support/make-dvd.sh" "$work/fixture" >/dev/null
disc="$work/My DVD"
cp -r "$work/fixture/dvd" "$disc"

while IFS='|' read -r list titles; do
  "$cli" --scan --titles "$list" "$disc" >"$work/out" 2>"$work/err" ||
    fail "--titles $list failed: $(cat "$work/err")"
  [[ $(cut -f1 "$work/out" | tr '\n' ';') == "$titles" ]] ||
    fail "--titles $list: $(cat "$work/out")"
done <<'TABLE'
2|My Dvd_02;
1|My Dvd_01;
2,1|My Dvd_01;My Dvd_02;
TABLE
# The option is for this run only: the next scan takes every title again.
"$cli" --scan "$disc" >"$work/out" 2>"$work/err"
[[ $(wc -l <"$work/out") -eq 2 ]] || fail "askscanx stayed on: $(cat "$work/out")"

# A title the disc lacks: nothing is listed, the disc's titles are.
status=0
"$cli" --scan --titles 1,3 "$disc" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "exit status $status for a missing title"
[[ ! -s $work/out ]] || fail "titles listed for a missing one: $(cat "$work/out")"
grep -qF "no title 3 on $disc; its titles:" "$work/err" || fail "no reason: $(cat "$work/err")"
grep -qP '^  1\tDVD - My Dvd_01 - 0:00:13$' "$work/err" || fail "title 1 not listed: $(cat "$work/err")"
grep -qP '^  2\tDVD - My Dvd_02 - 0:00:07$' "$work/err" || fail "title 2 not listed: $(cat "$work/err")"

# Refused before any scan (exit status 2): no list, no disc, no mode, two paths.
mkdir -p "$work/plain"
while IFS='|' read -r expected args; do
  status=0
  eval "\"$cli\" $args" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -eq $expected ]] || fail "exit status $status for $args: $(cat "$work/err")"
done <<TABLE
2|--scan --titles 1,x "$disc"
2|--scan --titles 0 "$disc"
2|--titles 1 "$disc"
2|--scan --titles 1 "$disc" "$disc"
1|--scan --titles 1 "$work/plain"
TABLE
grep -qF -- "--titles: no disc titles to choose from in $work/plain" "$work/err" ||
  fail "no reason for a folder without a disc: $(cat "$work/err")"

# A conversion makes the chosen title's file and no other.
"$cli" --device "Apple > iPhone 4" --titles 2 --output "$work/converted" "$disc" \
  >"$work/paths" 2>"$work/err" || fail "conversion failed: $(tail -5 "$work/err")"
[[ $(ls "$work/converted") == "My Dvd_02.mp4" ]] || fail "outputs: $(ls "$work/converted")"
awk -v v="$(duration "$work/converted/My Dvd_02.mp4")" 'BEGIN { exit !(v > 6.5 && v < 7.5) }' ||
  fail "title 2 lasts $(duration "$work/converted/My Dvd_02.mp4")"
# The disc's image (4 MB): a disc by its content, whatever its size. Its titles are chosen as
# the folder's are, and a conversion makes the chosen title's file.
image="$work/My DVD.iso"
cp "$work/fixture/dvd.iso" "$image"
"$cli" --scan --titles 2 "$image" >"$work/out" 2>"$work/err" ||
  fail "--titles 2 of the image failed: $(cat "$work/err")"
[[ $(cut -f1,2 "$work/out") == $'My Dvd_02\tDVD' ]] || fail "--titles 2 of the image: $(cat "$work/out")"
"$cli" --device "Apple > iPhone 4" --titles 1 --output "$work/from-image" "$image" \
  >"$work/paths" 2>"$work/err" || fail "conversion of the image failed: $(tail -5 "$work/err")"
[[ $(ls "$work/from-image") == "My Dvd_01.mp4" ]] || fail "outputs: $(ls "$work/from-image")"
awk -v v="$(duration "$work/from-image/My Dvd_01.mp4")" 'BEGIN { exit !(v > 12.4 && v < 13.5) }' ||
  fail "title 1 of the image lasts $(duration "$work/from-image/My Dvd_01.mp4")"
echo "cli-titles-test: ok"
