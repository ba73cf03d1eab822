#!/usr/bin/env bash
# kestrova-cli --secret-store: with a private keyring it says "available" and which secrets are
# set, never their values; with a bus that leads nowhere it says why (exit status 1), at once.
#   cli-secret-store-test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: cli-secret-store-test.sh BUILD_DIR}
cli=$build/kestrova-cli
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "cli-secret-store-test: $*" >&2; exit 1; }

if [[ "${2:-}" != "--inside" ]]; then
  # Without a store.
  out=$(DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus "$cli" --secret-store) &&
    fail "exit status 0 without a store: $out"
  grep -q "No desktop session bus" <<<"$out" || fail "no reason given: $out"
  grep -qx $'proxy-password\t(not set)' <<<"$out" || fail "secrets listed as: $out"
  # With a private keyring holding the TiVo key.
  exec bash "$here/../../scripts/with-keyring.sh" bash "$0" "$build" --inside
fi

printf 'tivo-secret-42' | secret-tool store --label=test application kestrova key tivo-key
out=$("$cli" --secret-store 2>&1) || fail "exit status $? with a store: $out"
[[ "$out" == $'available\nproxy-password\t(not set)\ntivo-key\t(set)' ]] || fail "printed: $out"
