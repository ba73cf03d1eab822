#!/usr/bin/env bash
# Runs a command on a private virtual display and removes the display afterwards.
#   scripts/with-xvfb.sh COMMAND [ARGUMENTS...]
# The server picks a free display number itself (-displayfd), so two of these never share one,
# and the command starts only once the display answers. XVFB_SCREEN sets the screen
# (default 1280x800x24).
set -euo pipefail
(( $# )) || { echo "usage: with-xvfb.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }

scratch=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server takes every cookie of its file whatever display it names; the client's file names
# the display once it is known.
cookie=$(mcookie)
: >"$scratch/server-auth"
: >"$scratch/xauthority"
xauth -q -f "$scratch/server-auth" add :0 . "$cookie"
export XAUTHORITY="$scratch/xauthority"
mkfifo "$scratch/display"
# -noreset: an X server resets itself when its last client leaves and refuses connections
# meanwhile; the check below and the command's first client would meet that moment.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x800x24}" -nolisten tcp -noreset \
  -auth "$scratch/server-auth" \
  3>"$scratch/display" >"$scratch/server.log" 2>&1 &
server=$!

number=""
if ! read -r -t 30 number <"$scratch/display" || [[ ! "$number" =~ ^[0-9]+$ ]]; then
  echo "with-xvfb: the virtual display did not start" >&2
  cat "$scratch/server.log" >&2
  exit 1
fi
export DISPLAY=":$number"
xauth -q add "$DISPLAY" . "$cookie"

# A busy machine may take a while; 30 s is far more than a display ever needed.
answered=0
for _ in $(seq 1 300); do
  xdpyinfo >/dev/null 2>&1 && answered=1 && break
  sleep 0.1
done
if ((!answered)); then
  echo "with-xvfb: display $DISPLAY does not answer" >&2
  xdpyinfo 2>&1 | head -n 3 >&2 || true
  cat "$scratch/server.log" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
