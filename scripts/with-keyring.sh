#!/usr/bin/env bash
# Runs a command on a private session bus with a fresh, unlocked keyring of its own, and removes
# both afterwards: the command's secret store never is the user's.
#   scripts/with-keyring.sh COMMAND [ARGUMENTS...]
# HOME and the XDG folders point into a scratch folder for the keyring daemon and the command.
set -euo pipefail
(( $# )) || { echo "usage: with-keyring.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }

if [[ "${1:-}" != "--on-private-bus" ]]; then
  # dbus-run-session starts the bus, sets DBUS_SESSION_BUS_ADDRESS and stops the bus at the end.
  exec dbus-run-session -- bash "$0" --on-private-bus "$@"
fi
shift

scratch=$(mktemp -d)
daemon=""
cleanup() {
  if [[ -n "$daemon" ]]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$scratch/run"
# No display: the keyring never asks anyone for a password (a locked keyring stays locked).
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# In the foreground the daemon stays this script's child, so it ends with the script. With
# --unlock it makes the login keyring from the password on standard input, unlocked.
printf 'with-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$scratch/daemon.log" 2>&1 &
daemon=$!

answered=0
for _ in $(seq 1 300); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
     grep -q 'boolean true'; then
    answered=1
    break
  fi
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.1
done
if ((!answered)); then
  echo "with-keyring: the keyring daemon did not start" >&2
  cat "$scratch/daemon.log" >&2
  exit 1
fi

# Tests that need this keyring check for this mark.
export KESTROVA_PRIVATE_KEYRING=1
status=0
"$@" || status=$?
exit "$status"
