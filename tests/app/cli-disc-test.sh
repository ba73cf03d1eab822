#!/usr/bin/env bash
# Discs on the command line: --list-titles prints every title of a DVD folder, its image, a
# Blu-ray folder and its UDF image; --scan lists the queued titles with their kind; --dry-run
# shows the commands of each DVD title; DVD titles (with "dvdnav" off and on) and a Blu-ray
# title convert for a device into files of the title's length.
#   cli-disc-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=${1:?usage: cli-disc-test.sh BUILD_DIR SOURCE_DIR}
source_dir=${2:?usage: cli-disc-test.sh BUILD_DIR SOURCE_DIR}
cli=$build/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-disc-test: $*" >&2; exit 1; }
near() { # VALUE EXPECTED TOLERANCE
  awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'
}
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# The DVD (titles of 12.95 s and 7 s, chapters every 5 s, "en" and "de" sound, "en" subtitles)
# under a name with capitals and a blank, and its image.
bash "$source_dir/tests/support/make-dvd.sh" "$work/fixture" >/dev/null
cp -r "$work/fixture/dvd" "$work/My DVD"
"$build/tests/make-bluray" "$work/Home Movies" eng 6 4
# libbluray reads the same folder from a UDF image.
genisoimage -quiet -udf -V HOME_MOVIES -o "$work/Home Movies.iso" "$work/Home Movies"

"$cli" --list-titles "$work/My DVD" "$work/fixture/dvd.iso" "$work/Home Movies" \
  "$work/Home Movies.iso" \
  >"$work/titles" 2>"$work/err" || fail "--list-titles failed: $(cat "$work/err")"
[[ $(wc -l <"$work/titles") -eq 8 ]] || fail "expected 8 titles: $(cat "$work/titles")"
[[ $(awk -F'\t' '{ print NF }' "$work/titles" | sort -u) == 9 ]] ||
  fail "not 9 fields: $(cat "$work/titles")"
while IFS=$'\t' read -r line number name seconds chapters; do
  got=$(sed -n "${line}p" "$work/titles")
  [[ $(cut -f1 <<<"$got") == "$number" && $(cut -f2 <<<"$got") == "$name" ]] ||
    fail "title $line: $got"
  near "$(cut -f3 <<<"$got")" "$seconds" 1.0 || fail "title $line length: $got"
  [[ $(cut -f4 <<<"$got") == "$chapters" ]] || fail "title $line chapters: $got"
  [[ $(cut -f5 <<<"$got") == 1 ]] || fail "title $line angles: $got"
done <<'TABLE'
1	1	My Dvd_01	12.95	3
2	2	My Dvd_02	7	2
3	1	Dvd_01	12.95	3
4	2	Dvd_02	7	2
5	1	Home Movies_001	6	2
6	2	Home Movies_002	4	1
7	1	Home Movies_001	6	2
8	2	Home Movies_002	4	1
TABLE
for line in 1 2 3 4; do
  audio=$(sed -n "${line}p" "$work/titles" | cut -f7)
  [[ $audio == *en* && $audio == *de* ]] || fail "DVD title $line sound: $audio"
  [[ -n $(sed -n "${line}p" "$work/titles" | cut -f8) ]] || fail "DVD title $line: no subtitles"
done
[[ $(sed -n 5p "$work/titles" | cut -f7) == *"-alang eng"* ]] ||
  fail "Blu-ray sound: $(sed -n 5p "$work/titles")"
[[ $(cut -f9 "$work/titles" | tr '\n' ' ') == \
  "queued queued queued queued queued not queued queued not queued " ]] ||
  fail "queued: $(cut -f9 "$work/titles" | tr '\n' ' ')"

# No disc, and a disc of noise: exit status 1 with the reason.
mkdir -p "$work/plain"
head -c 2000000 /dev/urandom >"$work/noise.iso"
status=0
"$cli" --list-titles "$work/plain" "$work/noise.iso" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "exit status $status for no disc"
grep -qxF "not a disc: $work/plain" "$work/err" || fail "no reason for the plain folder"
grep -qxF "no title could be read: $work/noise.iso" "$work/err" || fail "no reason for noise"
[[ ! -s $work/out ]] || fail "titles of no disc: $(cat "$work/out")"

# --scan: the queued titles of the DVD folder, kind DVD.
"$cli" --scan "$work/My DVD" >"$work/out" 2>"$work/err" || fail "--scan failed: $(cat "$work/err")"
[[ $(cut -f1,2 "$work/out" | tr '\t\n' ',;') == "My Dvd_01,DVD;My Dvd_02,DVD;" ]] ||
  fail "--scan: $(cat "$work/out")"

# --dry-run: one command per title, each naming its title as the encoder reads it, by number
# (bounded at the title's end), with navigation off (the default) and on; a disc path that
# itself reads "dvdnav:" is left as it is.
mkdir -p "$work/Nav dvdnav: Disc"
cp -r "$work/fixture/dvd/VIDEO_TS" "$work/Nav dvdnav: Disc/"
for dvdnav in off on; do
  "$cli" --set "dvdnav=$dvdnav" >/dev/null
  "$cli" --dry-run --device "Apple > iPhone 4" --output "$work/dry" "$work/Nav dvdnav: Disc" \
    >"$work/out" 2>"$work/err" || fail "--dry-run (dvdnav $dvdnav) failed: $(cat "$work/err")"
  for title in 1 2; do
    grep -q "/mencoder[0-9]*\.exe\" .*-dvd-device \"$work/Nav dvdnav: Disc[^\"]*\" dvd://$title " \
      "$work/out" || fail "dvdnav $dvdnav: no bounded command for title $title: $(cat "$work/out")"
  done
  [[ $(sed 's/"[^"]*"//g' "$work/out" | grep -c 'dvdnav://') -eq 0 ]] ||
    fail "dvdnav $dvdnav: an unbounded title in the dry run: $(cat "$work/out")"
done
"$cli" --set dvdnav=off >/dev/null

# Conversions end at the title's end, with navigation off (the default) and on.
for dvdnav in off on; do
  "$cli" --set "dvdnav=$dvdnav" >/dev/null
  out=$work/converted-$dvdnav
  "$cli" --device "Apple > iPhone 4" --output "$out" "$work/My DVD" >"$work/paths" \
    2>"$work/err" || fail "DVD conversion (dvdnav $dvdnav) failed: $(tail -5 "$work/err")"
  near "$(duration "$out/My Dvd_01.mp4")" 12.95 0.5 ||
    fail "dvdnav $dvdnav: title 1 lasts $(duration "$out/My Dvd_01.mp4")"
  near "$(duration "$out/My Dvd_02.mp4")" 7 0.5 ||
    fail "dvdnav $dvdnav: title 2 lasts $(duration "$out/My Dvd_02.mp4")"
done

"$cli" --set bluray=on >/dev/null
"$cli" --device "Apple > iPhone 4" --output "$work/bd" "$work/Home Movies" >"$work/paths" \
  2>"$work/err" || fail "Blu-ray conversion failed: $(tail -5 "$work/err")"
near "$(duration "$work/bd/Home Movies_001.mp4")" 6 0.5 ||
  fail "Blu-ray title lasts $(duration "$work/bd/Home Movies_001.mp4")"
echo "cli-disc-test: ok"
