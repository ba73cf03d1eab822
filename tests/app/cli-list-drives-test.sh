#!/usr/bin/env bash
# kestrova-cli --list-drives: no line and status 0 without drives; with a mount table of the
# test's own, a loaded drive (a mount point with blanks) and an empty one.
set -euo pipefail
cli=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

# No drive: the system's table with no device listed.
out=$(KESTROVA_OPTICAL_DRIVES= "$cli" --list-drives) || fail "status $? without drives"
[[ -z "$out" ]] || fail "lines without drives: $out"

disc="$scratch/My Disc"
mkdir -p "$disc/VIDEO_TS"
: > "$disc/VIDEO_TS/VIDEO_TS.IFO"
printf '22 1 8:1 / / rw - ext4 /dev/sda1 rw\n36 25 11:0 / %s ro - udf /dev/sr0 ro\n' \
  "${disc// /\\040}" > "$scratch/mountinfo"
out=$(KESTROVA_MOUNTINFO="$scratch/mountinfo" KESTROVA_OPTICAL_DRIVES=/dev/sr0:/dev/sr1 \
        "$cli" --list-drives) || fail "status $? with the table"
expected=$(printf '/dev/sr0\t%s\tMy Disc\tDVD\tready\n/dev/sr1\t\t\t\tnot ready' "$disc")
[[ "$out" == "$expected" ]] || fail "got:
$out
expected:
$expected"

# A table that cannot be read lists the drives as not ready.
out=$(KESTROVA_MOUNTINFO="$scratch/missing" KESTROVA_OPTICAL_DRIVES=/dev/sr0 \
        "$cli" --list-drives) || fail "status $? with a missing table"
[[ "$out" == $'/dev/sr0\t\t\t\tnot ready' ]] || fail "missing table: $out"
echo ok
