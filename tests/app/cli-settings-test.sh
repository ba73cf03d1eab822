#!/usr/bin/env bash
# `kestrova-cli --settings` prints every option, `--set` changes and saves them as closing the
# window does, refuses bad names and values (exit 1) and a running window (exit 2); the other
# modes read the settings and never write them.
#   cli-settings-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-settings-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
listener=
trap '[[ -n $listener ]] && kill "$listener" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "cli-settings-test: $*" >&2; exit 1; }
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
settings_file() { find "$HOME" -name vsettings.txt; }
value_of() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$work/settings"; }

# A fresh home: the defaults, three fields a line; a scan writes no settings file.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 \
  -c:v libx264 -preset ultrafast "$work/clip.mp4"
"$cli" --scan "$work/clip.mp4" >/dev/null 2>&1 || fail "scan failed"
[[ -z $(settings_file) ]] || fail "a scan wrote the settings"
"$cli" --settings >"$work/settings" || fail "--settings failed"
[[ $(awk -F'\t' 'NF != 3' "$work/settings" | wc -l) == 0 ]] || fail "a line without three fields"
grep -qxP 'PowerUser\toff\tPower User' "$work/settings" || fail "no PowerUser line"
grep -qxP 'spSkinSpinEdit7\t250\tAudio delay \(in miliseconds\):' "$work/settings" ||
  fail "no audio delay line"
[[ $(value_of proxypassword) == "" ]] || fail "a proxy password without one being set"

# --set: checks, numbers, choices by text and index, texts with blanks.
"$cli" --set PowerUser=on --set crf_value=30 --set fpstext=25 --set prioritybox1=2 \
  --set "spSkinEdit4=made by Tray utdown" --set radiobutton3=on || fail "--set failed"
file=$(settings_file)
[[ -n $file ]] || fail "--set wrote no settings file"
[[ $(grep -c $'\r$' "$file") == $(wc -l <"$file") ]] || fail "lines without CR LF"
grep -qx $'TextMark:made by Tray utdown\r' "$file" || fail "no watermark line"
"$cli" --settings >"$work/settings"
for expected in PowerUser=on crf_value=30 fpstext=25 prioritybox1=HIGH radiobutton3=on \
  radiobutton2=off "spSkinEdit4=made by Tray utdown" spSkinCheckRadioBox6=off shutdown1=off; do
  [[ $(value_of "${expected%%=*}") == "${expected#*=}" ]] ||
    fail "${expected%%=*} is $(value_of "${expected%%=*}"), not ${expected#*=}"
done

# Bad names and values name the closest option or the range; nothing is saved.
before=$(md5sum <"$file")
expect_refusal() {
  local status=0
  "$cli" --set "$1" 2>"$work/err" || status=$?
  [[ $status == 1 ]] || fail "--set $1 ended with $status"
  grep -q -- "$2" "$work/err" || fail "--set $1 said: $(cat "$work/err")"
}
expect_refusal PowerUsr=on "PowerUser"
expect_refusal crf_value=99 "from 16 to 35"
expect_refusal PowerUser=perhaps "on or off"
expect_refusal proxypassword=secret "secret"
expect_refusal novalue "NAME=VALUE"
[[ $(md5sum <"$file") == "$before" ]] || fail "a refused --set changed the file"

# The other modes read the settings and leave the file alone, even with "Shutdown Kestrova
# when done" on.
"$cli" --set selfexit=on
before=$(md5sum <"$file")
"$cli" --scan "$work/clip.mp4" >/dev/null 2>&1 || fail "scan failed"
[[ $(md5sum <"$file") == "$before" ]] || fail "a scan rewrote the settings"

# While the window runs (its single-instance socket answers), --set is refused.
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(5); time.sleep(60)
' "$XDG_RUNTIME_DIR/kestrova-instance" &
listener=$!
for _ in $(seq 50); do [[ -S $XDG_RUNTIME_DIR/kestrova-instance ]] && break; sleep 0.1; done
status=0
"$cli" --set PowerUser=off 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "--set beside a running window ended with $status"
[[ $(md5sum <"$file") == "$before" ]] || fail "--set beside a running window saved"
echo "cli-settings-test: ok"
