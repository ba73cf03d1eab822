#!/usr/bin/env bash
# `kestrova-cli --set website=...` takes only a usable site address, and `--check-update
# [--beta]` asks that site: one TAB-separated line and exit 0 when up to date, 3 when another
# release is offered, 1 (with the reason) when the site cannot be reached or understood. The
# site is Python's http.server on 127.0.0.1 and a free port.
#   cli-update-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-update-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "cli-update-test: $*" >&2; exit 1; }
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/site"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# The site: a server on a free port that says which port it took.
/usr/bin/python3 -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$work/site" >"$work/port" 2>/dev/null &
server=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[[ -n $port ]] || fail "the test server did not start"
site="http://127.0.0.1:$port"

# Addresses the check may not use are refused and nothing is saved.
for bad in http://evil.example ftp://127.0.0.1 "https://user@example.org" \
  https://example.org/path "https://example.org/?x"; do
  if "$cli" --set "website=$bad" 2>"$work/err"; then fail "--set took $bad"; fi
  grep -q "website" "$work/err" || fail "no reason for $bad"
done
[[ -z $(find "$HOME" -name vsettings.txt) ]] || fail "a refused --set wrote the settings"
"$cli" --set "website=$site/" || fail "--set website failed"
grep -qx "WebSite:$site"$'\r' "$(find "$HOME" -name vsettings.txt)" || fail "no WebSite line"

check() { # expected status, then arguments
  local expected=$1 status=0
  shift
  "$cli" --check-update "$@" >"$work/out" 2>"$work/err" || status=$?
  [[ $status == "$expected" ]] || fail "--check-update $* ended $status, not $expected: $(cat "$work/err")"
}

printf 'Build 4.5.0.0\r\n' >"$work/site/kx4old.txt"
printf 'Build 4.7.0.0\r\nFaster scans\r\n' >"$work/site/kx4new.txt"
check 3
[[ $(cat "$work/out") == "Build 4.6.1.0"$'\t'"Build 4.7.0.0"$'\t'"Build 4.5.0.0"$'\t'"$site/Build%204.7.0.0/release.html" ]] ||
  fail "offered line: $(cat "$work/out")"
check 3 --beta
[[ $(cut -f4 "$work/out") == "$site/Build%204.7.0.0/beta.html" ]] || fail "beta page: $(cat "$work/out")"

printf 'Build 4.6.1.0' >"$work/site/kx4new.txt"
check 0
[[ $(cut -f2 "$work/out") == "Build 4.6.1.0" ]] || fail "up-to-date line: $(cat "$work/out")"

printf '<html><body>Build 4.7.0.0</body></html>\n' >"$work/site/kx4new.txt"
check 1
grep -q "kx4new.txt was not understood" "$work/err" || fail "no reason: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "a line for a file not understood"

rm "$work/site/kx4new.txt"
check 1
grep -q "404" "$work/err" || fail "no 404: $(cat "$work/err")"

kill "$server"
wait "$server" 2>/dev/null || true
server=
check 1
grep -qi "refused" "$work/err" || fail "no refusal: $(cat "$work/err")"
echo "cli-update-test: ok"
