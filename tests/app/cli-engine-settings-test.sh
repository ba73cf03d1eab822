#!/usr/bin/env bash
# The engines read settings of the program's own, never the user's: with a broken
# ~/.mplayer/config and ~/.mplayer/mencoder.conf (and MPLAYER_HOME naming that folder) a clip is
# still identified and converted, and in a fresh home no ~/.mplayer folder is made.
#   cli-engine-settings-test.sh BUILD_DIR
set -euo pipefail
cli=${1:?usage: cli-engine-settings-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "cli-engine-settings-test: $*" >&2; exit 1; }
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440 -t 2 -c:v libx264 -preset ultrafast -c:a aac -shortest \
  "$work/clip.mp4"

use_home() {
  export HOME=$work/$1 XDG_DATA_HOME=$work/$1/.local/share XDG_CONFIG_HOME=$work/$1/.config
  mkdir -p "$HOME"
}
scan_and_convert() {
  "$cli" --scan "$work/clip.mp4" >"$work/out" 2>"$work/err" || fail "$1: scan: $(cat "$work/err")"
  [[ $(cut -f2,4,5 "$work/out") == $'VIDEO\t320\t240' ]] || fail "$1: identified as $(cat "$work/out")"
  "$cli" --device "Generic > AVI" --output "$work/$1-out" "$work/clip.mp4" >"$work/paths" \
    2>"$work/err" || fail "$1: conversion failed: $(tail -5 "$work/err")"
  [[ -s "$work/$1-out/clip.avi" ]] || fail "$1: no output: $(cat "$work/paths")"
}

use_home fresh
scan_and_convert fresh
[[ ! -e $HOME/.mplayer ]] || fail "the engines made $HOME/.mplayer: $(ls -A "$HOME/.mplayer")"

use_home broken
mkdir -p "$HOME/.mplayer"
printf 'vc=nosuchcodec\nnovideo=yes\n' >"$HOME/.mplayer/config"
echo "this is no option" >"$HOME/.mplayer/mencoder.conf"
export MPLAYER_HOME=$HOME/.mplayer
scan_and_convert broken
echo "cli-engine-settings-test: ok"
