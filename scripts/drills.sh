#!/usr/bin/env bash
# Fault drills against the built program: broken and odd sources, hostile names, unusable
# output folders, full file systems, broken settings, concurrent runs and signals. Each drill
# prints one line: its name, its verdict and what was seen.
#   scripts/drills.sh [BUILD_DIR]      (default: build)
# Verdicts:
#   survived       the program did the right thing (converted, or skipped and said why)
#   clear error    it refused with a message about the cause, and left nothing behind
#   false success  it said done (exit status 0, or a file under a final name) for a wrong
#                  or missing result, or passed something over without a word
#   data lost      a file of the user's or of the program's settings was damaged
#   stall          it did not end within the drill's time
#   skipped        the drill cannot run here (e.g. mounting is not permitted)
# The exit status is 1 when a drill ended in false success, data lost or stall.
# Run as root for the drills that mount small file systems; they are skipped otherwise.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
cli=$build/kestrova-cli
gui=$build/kestrova
[[ -x $cli ]] || { echo "drills: no kestrova-cli in $build" >&2; exit 2; }

work=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
device="Apple > iPhone 4"
bad=0

# --- helpers -------------------------------------------------------------------------------
verdict() { # NAME VERDICT DETAILS
  printf '%-28s %-14s %s\n' "$1" "$2" "$3"
  case $2 in "false success" | "data lost" | stall) bad=1 ;; esac
}
clip() { # OUT [SECONDS [FILTER-SOURCE [SIZE [EXTRA...]]]]
  local out=$1 seconds=${2:-2} source=${3:-testsrc2} size=${4:-320x240}
  shift $(($# < 4 ? $# : 4))
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$source=size=$size:rate=25" \
    -f lavfi -i sine=frequency=440 -t "$seconds" -c:v libx264 -preset ultrafast -c:a aac \
    -shortest "$@" "$out"
}
fresh() { # a new home and scratch folder for one drill; sets $d
  d=$(mktemp -d "$work/drill.XXXX")
  mkdir -p "$d/home"
}
cli_in() { # SECONDS ARGS... (in the drill's home; rc, out and err in $d)
  local seconds=$1
  shift
  HOME=$d/home XDG_DATA_HOME= XDG_CONFIG_HOME= timeout -k 5 "$seconds" "$cli" "$@" \
    >"$d/out" 2>"$d/err" </dev/null
  rc=$?
}
playable() { # FILE: a video stream and a length
  local seconds
  seconds=$(ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 \
    "$1" 2>/dev/null)
  [[ -n $seconds && $seconds != N/A ]] && awk -v s="$seconds" 'BEGIN { exit !(s > 0) }'
}
lastline() { tail -n 1 "$d/err" | tr -d '\r' | cut -c1-100; }
tmpfs() { # FOLDER SIZE [OPTIONS]: mounts a small tmpfs; false when not permitted
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2${3:+,$3}" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}
fill() { dd if=/dev/zero of="$1/filler" bs=64k 2>/dev/null; sync; } # FOLDER on a tmpfs
# The verdict of a conversion that should work.
should_convert() { # NAME FOLDER
  local produced
  produced=$(head -n 1 "$d/out")
  if ((rc == 124 || rc == 137)); then verdict "$1" stall "no end within the drill's time"
  elif ((rc == 0)) && [[ -n $produced ]] && playable "$produced"; then
    verdict "$1" survived "$(basename "$produced")"
  elif ((rc == 0)); then verdict "$1" "false success" "exit 0, output: '${produced}'"
  elif [[ -n $(find "$2" -type f 2>/dev/null) ]]; then
    verdict "$1" "false success" "failed but left $(find "$2" -type f | head -n 1)"
  else verdict "$1" "clear error" "$(lastline)"
  fi
}
# The verdict of a conversion that must be refused.
should_refuse() { # NAME FOLDER
  if ((rc == 124 || rc == 137)); then verdict "$1" stall "no end within the drill's time"
  elif ((rc == 0)); then verdict "$1" "false success" "exit 0: $(head -n 1 "$d/out")"
  elif [[ -n $(find "$2" -type f 2>/dev/null) ]]; then
    verdict "$1" "false success" "left $(find "$2" -type f | head -n 1)"
  elif [[ ! -s "$d/err" ]]; then verdict "$1" "false success" "failed without a word"
  else verdict "$1" "clear error" "$(lastline)"
  fi
}

# --- sources ---------------------------------------------------------------------------------
fresh
src=$d
clip "$src/clip.mp4" 3
clip "$src/long.mp4" 40 testsrc2 640x360

# --- odd and broken sources --------------------------------------------------------------------
fresh
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -frames:v 1 -c:v libx264 "$d/one frame.mp4"
cli_in 120 --device "$device" --output "$d/o" "$d/one frame.mp4"
should_convert "one-frame clip" "$d/o"

fresh
clip "$d/short.mp4" 0.2
cli_in 120 --device "$device" --output "$d/o" "$d/short.mp4"
should_convert "0.2 s clip" "$d/o"

fresh
head -c 200000 /dev/urandom >"$d/noise.avi"
cli_in 120 --device "$device" --output "$d/o" "$d/noise.avi"
should_refuse "random bytes as .avi" "$d/o"

fresh
: >"$d/empty.mp4"
cli_in 120 --device "$device" --output "$d/o" "$d/empty.mp4"
should_refuse "zero-byte .mp4" "$d/o"

fresh
head -c $(($(stat -c %s "$src/long.mp4") / 2)) "$src/long.mp4" >"$d/cut.mp4"
cli_in 120 --device "$device" --output "$d/o" "$d/cut.mp4"
should_refuse "truncated .mp4 (no index)" "$d/o"

fresh
clip "$d/faststart.mp4" 20 testsrc2 320x240 -movflags +faststart
head -c $(($(stat -c %s "$d/faststart.mp4") / 2)) "$d/faststart.mp4" >"$d/half.mp4"
cli_in 120 --device "$device" --output "$d/o" "$d/half.mp4"
if ((rc == 0)) && playable "$(head -n 1 "$d/out")"; then
  verdict "half a download" survived "converted what is there: $(head -n 1 "$d/out" | xargs -d '\n' basename)"
else should_refuse "half a download" "$d/o"
fi

fresh
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine -t 2 -c:a aac "$d/sound.m4a"
cli_in 120 --device "$device" --output "$d/o" "$d/sound.m4a"
should_refuse "audio only (.m4a)" "$d/o"

# --- names and folders ---------------------------------------------------------------------------
fresh
hostile=$'-x $(touch PWNED) `touch PWNED2` "q" \'a\'; rm -rf x &\nnext.mp4'
cp "$src/clip.mp4" "$d/$hostile"
(cd "$d" && HOME=$d/home XDG_DATA_HOME= XDG_CONFIG_HOME= timeout -k 5 120 "$cli" \
  --device "$device" --output "$d/o" -- "$hostile" >"$d/out" 2>"$d/err" </dev/null)
rc=$?
if [[ -n $(find / -xdev -maxdepth 3 -name 'PWNED*' 2>/dev/null) || -e $d/PWNED ]]; then
  verdict "hostile file name" "data lost" "a command ran from a file name"
else should_convert "hostile file name" "$d/o"
fi

fresh
long=$(printf 'A%.0s' $(seq 1 240)).mp4
cp "$src/clip.mp4" "$d/$long"
cli_in 120 --device "$device" --output "$d/o" "$d/$long"
should_convert "240-byte file name" "$d/o"

fresh
mkdir -p "$d/in/folder.mp4" "$d/in/sub"
cp "$src/clip.mp4" "$d/in/folder.mp4/inside.mp4"
ln -s ../ "$d/in/sub/loop"
cli_in 30 --scan "$d/in"
if ((rc == 124 || rc == 137)); then verdict "folder named .mp4, link loop" stall "the scan did not end"
elif grep -q "^inside" "$d/out"; then verdict "folder named .mp4, link loop" survived "the clip inside was found"
else verdict "folder named .mp4, link loop" "false success" "the clip inside was not found: $(lastline)"
fi

fresh
mkdir -p "$d/in"
cp "$src/clip.mp4" "$d/in/good.mp4"
mkfifo "$d/in/stuck.mp4"
start=$(date +%s.%N)
cli_in 60 --scan "$d/in"
took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
if ((rc == 124 || rc == 137)); then verdict "named pipe as .mp4" stall "the scan did not end in 60 s"
elif ! grep -q "^good" "$d/out"; then verdict "named pipe as .mp4" "false success" "the good clip is missing"
elif grep -q "stuck.mp4" "$d/out"; then verdict "named pipe as .mp4" "false success" "the pipe became a row"
elif grep -q "stuck.mp4" "$d/err" && awk -v t="$took" 'BEGIN { exit !(t < 15) }'; then
  verdict "named pipe as .mp4" survived "reported, scan took ${took} s"
elif awk -v t="$took" 'BEGIN { exit !(t >= 15) }'; then verdict "named pipe as .mp4" stall "the scan took ${took} s"
else verdict "named pipe as .mp4" "false success" "passed over without a word"
fi

for kind in wav y4m badname; do
  fresh
  mkdir -p "$d/in"
  cp "$src/clip.mp4" "$d/in/good.mp4"
  case $kind in
    wav) ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine -t 1 "$d/in/sound.wav"; name=sound.wav ;;
    y4m) ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 "$d/in/raw.y4m"; name=raw.y4m ;;
    badname) cp "$src/clip.mp4" "$d/in/bad"$'\xff'"name.mp4"; name=name.mp4 ;;
  esac
  cli_in 60 --scan "$d/in"
  if ((rc == 124 || rc == 137)); then verdict "folder with $kind" stall "the scan did not end"
  elif grep -q "${name%.*}" "$d/out"; then verdict "folder with $kind" survived "listed"
  elif grep -q "${name%.*}" "$d/err"; then verdict "folder with $kind" survived "reported: $(grep "${name%.*}" "$d/err" | head -n 1 | cut -c1-80)"
  else verdict "folder with $kind" "false success" "passed over without a word"
  fi
done

fresh
echo "not a folder" >"$d/file"
cli_in 60 --device "$device" --output "$d/file" "$src/clip.mp4"
if ((rc != 0)) && grep -q "$d/file" "$d/err"; then verdict "output folder is a file" "clear error" "$(lastline)"
else should_refuse "output folder is a file" "$d/none"
fi

fresh
if tmpfs "$d/ro" 1m ro; then
  cli_in 60 --device "$device" --output "$d/ro/out" "$src/clip.mp4"
  if ((rc != 0)) && grep -q "$d/ro" "$d/err"; then verdict "read-only output folder" "clear error" "$(lastline)"
  else should_refuse "read-only output folder" "$d/ro"
  fi
  mkdir -p "$d/ro2"
  if tmpfs "$d/ro2" 1m && mkdir "$d/ro2/out" && mount -o remount,ro "$d/ro2"; then
    cli_in 60 --device "$device" --output "$d/ro2/out" "$src/clip.mp4"
    if ((rc != 0)) && grep -q "$d/ro2/out" "$d/err"; then verdict "existing read-only folder" "clear error" "$(lastline)"
    else should_refuse "existing read-only folder" "$d/ro2"
    fi
  fi
else verdict "read-only output folder" skipped "mounting is not permitted"
fi

fresh
if tmpfs "$d/small" 600k; then
  cli_in 120 --device "$device" --output "$d/small" "$src/long.mp4"
  should_refuse "output disk fills up" "$d/small"
else verdict "output disk fills up" skipped "mounting is not permitted"
fi

# --- settings ------------------------------------------------------------------------------------
for list in supported_vid.txt supported_iso.txt; do
  fresh
  cli_in 60 --scan "$src/clip.mp4" # first start: the settings folder is made
  settings=$d/home/.local/share/Kestrova
  mkdir -p "$settings"
  printf 'mp' >"$settings/$list" # cut short
  cli_in 60 --scan "$src/clip.mp4"
  if ((rc == 124 || rc == 137)); then verdict "truncated $list" stall "the scan did not end"
  elif grep -qi "$list" "$d/err" && grep -q "^clip" "$d/out"; then
    verdict "truncated $list" survived "reported: $(grep -i "$list" "$d/err" | head -n 1 | cut -c1-70)"
  elif grep -q "^clip" "$d/out"; then verdict "truncated $list" "false success" "read without a word"
  else verdict "truncated $list" "false success" "the clip is not listed, nothing said"
  fi
done

fresh
mkdir -p "$d/home/.mplayer"
printf 'vo=nosuchdriver\nvc=nosuchcodec\nnovideo=yes\n' >"$d/home/.mplayer/config"
cli_in 120 --device "$device" --output "$d/o" "$src/clip.mp4"
should_convert "broken ~/.mplayer/config" "$d/o"

fresh
if [[ -x $gui ]] && command -v Xvfb >/dev/null && tmpfs "$d/home/.local/share" 4m; then
  mkdir -p "$d/run" && chmod 700 "$d/run"
  close_gui() {
    HOME=$d/home XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_RUNTIME_DIR=$d/run \
      bash "$root/scripts/with-xvfb.sh" bash -c '"$1" >/dev/null 2>&1 & p=$!; sleep 5
        kill -TERM $p; timeout 30 tail --pid=$p -f /dev/null' _ "$gui"
  }
  close_gui
  list=$d/home/.local/share/Kestrova/supported_vid.txt
  if [[ -s $list ]]; then
    before=$(md5sum <"$list")
    fill "$d/home/.local/share"
    close_gui
    if [[ $(md5sum <"$list") == "$before" ]]; then verdict "settings on a full disk" survived "the lists are intact"
    else verdict "settings on a full disk" "data lost" "supported_vid.txt changed to $(stat -c %s "$list") bytes"
    fi
  else verdict "settings on a full disk" skipped "the first start wrote no lists"
  fi
else verdict "settings on a full disk" skipped "no window program, Xvfb or mount"
fi

# --- runs that meet each other, and signals ------------------------------------------------------
fresh
mkdir -p "$d/a" "$d/b"
cp "$src/clip.mp4" "$d/a/same.mp4"
clip "$d/b/same.mp4" 3 smptebars
(HOME=$d/h1 timeout 120 "$cli" --device "$device" --output "$d/o" "$d/a/same.mp4" >"$d/out1" 2>/dev/null) &
(HOME=$d/h2 timeout 120 "$cli" --device "$device" --output "$d/o" "$d/b/same.mp4" >"$d/out2" 2>/dev/null)
wait
if [[ $(cat "$d/out1") != "$(cat "$d/out2")" && $(ls "$d/o" | wc -l) -eq 2 ]]; then
  verdict "two runs, one folder" survived "$(ls "$d/o" | tr '\n' ' ')"
else verdict "two runs, one folder" "data lost" "both wrote $(cat "$d/out1"); the folder holds $(ls "$d/o" | wc -l)"
fi

for signal in INT TERM HUP KILL; do
  fresh
  HOME=$d/home XDG_DATA_HOME= XDG_CONFIG_HOME= "$cli" --device "$device" --output "$d/o" \
    "$src/long.mp4" >/dev/null 2>"$d/err" </dev/null &
  run=$!
  for _ in $(seq 1 600); do
    [[ -n $(find "$d/o" -type f -size +0 2>/dev/null) ]] && break
    sleep 0.1
  done
  kill -s "$signal" $run
  if timeout 30 tail --pid=$run -f /dev/null; then
    wait $run 2>/dev/null
    status=$?
  else
    status=124
    kill -KILL $run 2>/dev/null
  fi
  sleep 0.5
  left=$(ls "$d/o" 2>/dev/null | tr '\n' ' ')
  if ((status == 124)); then verdict "SIG$signal during a run" stall "the program did not end"
  elif [[ $signal == KILL ]]; then
    if [[ -z $left || $left == *kestrova-part* ]] && ! ls "$d/o" | grep -qv kestrova-part; then
      verdict "SIG$signal during a run" survived "left: ${left:-nothing}"
    else verdict "SIG$signal during a run" "false success" "a final name was left: $left"
    fi
  elif ((status == 128 + $(kill -l "$signal"))) && [[ -z $left ]]; then
    verdict "SIG$signal during a run" survived "exit status $status, nothing left"
  else verdict "SIG$signal during a run" "false success" "exit status $status, left: ${left:-nothing}"
  fi
done

exit $bad
