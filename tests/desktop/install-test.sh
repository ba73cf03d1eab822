#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts the programs, their resource packs, the desktop
# entry, the AppStream metainfo and the icons where the desktop looks for them, and the
# desktop entry and the metainfo pass their validators with nothing to report.
#   install-test.sh BUILD_DIR VERSION
# Exit status 77 (skipped) when a validator is not installed (scripts/setup.sh installs both).
set -euo pipefail
build=${1:?usage: install-test.sh BUILD_DIR VERSION}
version=${2:?usage: install-test.sh BUILD_DIR VERSION}
id=org.kestrova.Kestrova

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "install-test: skipped: $tool is not installed (desktop-file-utils, appstream)"
    exit 77
  fi
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install-test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

share=$prefix/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
for file in bin/kestrova bin/kestrova-cli bin/libkx401.so bin/libkx402.so bin/libkx403.so; do
  [[ -f $prefix/$file ]] || fail "$file was not installed"
done
[[ -x $prefix/bin/kestrova && -x $prefix/bin/kestrova-cli ]] || fail "the programs are not executable"
[[ -f $desktop ]] || fail "no desktop entry at $desktop"
[[ -f $metainfo ]] || fail "no metainfo at $metainfo"

# The desktop entry and the metainfo pass their validators without a single remark
# (appstreamcli's pedantic hints aside).
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate has remarks: $out"
out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1) || fail "appstreamcli: $out"

# They name each other, the programs and the icon that was installed.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Exec) == "kestrova %F" ]] || fail "Exec is '$(entry Exec)'"
icon=$(entry Icon)
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" ||
  fail "the metainfo's release is not version $version with a date"
for binary in kestrova kestrova-cli; do
  grep -q "<binary>$binary</binary>" "$metainfo" || fail "the metainfo does not provide $binary"
done

# The icon: the drawing, and a picture of each size with that size.
hicolor=$share/icons/hicolor
grep -q "<svg" "$hicolor/scalable/apps/$icon.svg" 2>/dev/null || fail "no $icon.svg"
for size in 16 32 48 64 128 256; do
  png=$hicolor/${size}x$size/apps/$icon.png
  [[ -f $png ]] || fail "no ${size}x$size icon"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [[ $width == "$size" && $height == "$size" ]] ||
    fail "the ${size}x$size icon is ${width}x$height"
done
echo "install-test: ok"
