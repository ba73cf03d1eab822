#!/bin/bash
# Converts a generated clip with every encoder row of the format table and prints one line
# per row: code, status, container, video and audio codec, frame size, file size (KiB), seconds
# taken.
#
#   respack/kx401/encoder/run-format-table.sh [--silent] [BUILD_DIR]
#
# BUILD_DIR is a configured build folder of the project (default: build beside the
# sources). The encoder and its table test are built there first if needed. With --silent the
# clip has no sound (a camera or screen recording).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
silent=()
if [ "${1:-}" = --silent ]; then
  silent=(--silent)
  shift
fi
build=${1:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run-format-table.sh: $build is not a configured build folder" >&2
  exit 2
fi
cmake --build "$build" --target kestrova-encoder kestrova-encoder-table-test >/dev/null
test_program=$(find "$build" -type f -name kestrova-encoder-table-test -perm -u+x | head -n 1)
if [ -z "$test_program" ]; then
  echo "run-format-table.sh: kestrova-encoder-table-test was not built in $build" >&2
  exit 2
fi
exec "$test_program" --format-table "${silent[@]}"
