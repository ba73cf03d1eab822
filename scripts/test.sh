#!/usr/bin/env bash
# Installs, builds and runs every test: once in the release build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for flavour in release sanitize; do
  dir=$(bash scripts/build.sh "$flavour" | tail -n 1)
  echo "== tests: $flavour"
  ctest --test-dir "$dir" --output-on-failure -j 2 --timeout 300
done

echo "== fuzz"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
