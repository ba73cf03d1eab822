#!/usr/bin/env bash
# Configures and builds one flavour of Kestrova.
#   scripts/build.sh [release|sanitize]   (default: release)
# Warnings are errors in every flavour.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release)  dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DKESTROVA_WERROR=ON "${args[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
