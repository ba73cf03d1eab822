#!/usr/bin/env bash
# The main job on a fresh Debian machine: install, build, run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh release >/dev/null

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec ./build/kestrova "$@"
fi
echo "No display found: the windowed program needs one. Running kestrova-cli --version instead."
./build/kestrova-cli --version
