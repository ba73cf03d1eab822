#!/usr/bin/env bash
# The example user unit of `kestrova-cli --watch` in README.md passes `systemd-analyze verify
# --user`, with the program path pointing at the built kestrova-cli. Skipped (77) without
# systemd-analyze.
#   systemd-unit-test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: systemd-unit-test.sh BUILD_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
command -v systemd-analyze >/dev/null || { echo "systemd-unit-test: no systemd-analyze, skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/home"
chmod 700 "$work/run"
unit=$work/kestrova-watch.service
# The first ini block after the unit's file name.
awk '/kestrova-watch.service/ { found = 1 } found && /^```ini$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$here/../../README.md" |
  sed "s|/usr/local/bin/kestrova-cli|$build/kestrova-cli|" >"$unit"
grep -q '^ExecStart=' "$unit" || { echo "systemd-unit-test: no unit found in README.md" >&2; exit 1; }
HOME=$work/home XDG_RUNTIME_DIR=$work/run systemd-analyze verify --user "$unit" 2>"$work/err" || {
  echo "systemd-unit-test: systemd-analyze verify failed:" >&2
  cat "$work/err" >&2
  exit 1
}
# Warnings count too: a clean unit says nothing.
if [[ -s $work/err ]]; then
  echo "systemd-unit-test: systemd-analyze said:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "systemd-unit-test: ok"
