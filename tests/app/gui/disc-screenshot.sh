#!/usr/bin/env bash
# The windowed program started with a generated DVD folder: after the disc scan the queue view
# shows the disc's titles, named after the disc.   disc-screenshot.sh OUT.png BUILD_DIR
set -euo pipefail
out=${1:?usage: disc-screenshot.sh OUT.png BUILD_DIR}
build=${2:?usage: disc-screenshot.sh OUT.png BUILD_DIR}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$here/../../support/make-dvd.sh" "$work/fixture" >/dev/null
cp -r "$work/fixture/dvd" "$work/Summer Holiday"
SCREENSHOT_DELAY=${SCREENSHOT_DELAY:-10} bash "$here/../../../scripts/screenshot.sh" \
  "$out" "$build" "$work/Summer Holiday"
