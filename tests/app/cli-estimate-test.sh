#!/usr/bin/env bash
# kestrova-cli --estimate: one TAB-separated line per title with its duration and estimated
# size for the device, then the free space where the files go, grouped as the user's locale
# groups numbers; the large-file warning on standard error when the largest estimate passes
# the limit.   cli-estimate-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-estimate-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/clips" "$HOME"
clip() { # NAME SECONDS
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=10 \
    -f lavfi -i sine=frequency=440 -t "$2" -c:v libx264 -preset ultrafast -c:a aac -shortest \
    "$work/clips/$1"
}
clip "Short clip.mp4" 3
clip "Ten seconds.mp4" 10

fail() { echo "cli-estimate-test: $*" >&2; exit 1; }
estimate() { # LOCALE DEVICE
  LANG=$1 LC_ALL=$1 "$cli" --estimate --device "$2" --output "$work/out/not made yet" \
    "$work/clips" >"$work/stdout" 2>"$work/stderr"
}

# "Apple > iPhone 4": 1000 + 128 kbit/s.
estimate en_US.UTF-8 "Apple > iPhone 4" || fail "exit status $?: $(cat "$work/stderr")"
[[ $(head -n 2 "$work/stdout" | sort) == $'Short clip\t0:00:03\t0.42 MB\nTen seconds\t0:00:10\t1.41 MB' ]] ||
  fail "estimates: $(cat "$work/stdout")"
[[ $(wc -l <"$work/stdout") -eq 3 ]] || fail "not three lines: $(cat "$work/stdout")"
[[ ! -s $work/stderr ]] || fail "a warning under the limit: $(cat "$work/stderr")"

# The folder is not made yet: its file system is the one the test's folder lives on, as df
# says, with the same megabytes give or take what others write meanwhile.
mount=$(df --output=target "$work" | tail -n 1)
available=$(df -B1 --output=avail "$work" | tail -n 1 | tr -d ' ')
free=$(tail -n 1 "$work/stdout")
[[ $free =~ ^Drive\ (.+):\ ([0-9,]+)\ MB\ Available$ ]] || fail "free space: $free"
[[ ${BASH_REMATCH[1]} == "$mount" ]] || fail "mount point ${BASH_REMATCH[1]}, df says $mount"
megabytes=${BASH_REMATCH[2]//,/}
[[ ${BASH_REMATCH[2]} =~ ^[0-9]{1,3}(,[0-9]{3})*$ ]] || fail "grouping: $free"
difference=$((megabytes - available / 1048576))
((difference < 256 && difference > -256)) || fail "$megabytes MB, df says $available bytes"

# A German desktop groups with "." (no system locale needs to be installed for it).
estimate de_DE.UTF-8 "Apple > iPhone 4" || fail "exit status $? in German"
free=$(tail -n 1 "$work/stdout")
[[ $free =~ ^Drive\ .+:\ [0-9]{1,3}(\.[0-9]{3})*\ MB\ Available$ ]] || fail "German: $free"
((megabytes < 1000)) || [[ $free == *.* ]] || fail "no German grouping: $free"
grep -q $'\t1.41 MB$' "$work/stdout" || fail "German decimal point: $(cat "$work/stdout")"

# A limit of 1 MB: the warning goes to standard error; not for a tablet that plays any size.
"$cli" --set spSkinSpinEdit8=1 >/dev/null || fail "--set refused"
estimate en_US.UTF-8 "Apple > iPhone 4" || fail "exit status $? with a warning"
grep -q "will create video files larger than 1 MB, which might result in playback issues" \
  "$work/stderr" || fail "no warning: $(cat "$work/stderr")"
estimate en_US.UTF-8 "Android > XOOM 2" || fail "exit status $? for the tablet"
[[ ! -s $work/stderr ]] || fail "a warning for the tablet: $(cat "$work/stderr")"

# An unknown device and a missing path.
status=0
estimate en_US.UTF-8 "Nobody > Nothing" || status=$?
[[ $status -eq 2 ]] || fail "exit status $status for an unknown device"
grep -q "no such device: Nobody > Nothing" "$work/stderr" || fail "$(cat "$work/stderr")"
status=0
"$cli" --estimate --device "Apple > iPhone 4" "$work/missing" >/dev/null 2>"$work/stderr" ||
  status=$?
[[ $status -eq 1 ]] || fail "exit status $status for a missing path"
echo "cli-estimate-test: ok"
