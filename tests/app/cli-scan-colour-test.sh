#!/usr/bin/env bash
# kestrova-cli --scan notes the colour of today's sources: HLG and HDR10 (PQ) HEVC, 10-bit
# H.264 from a camera, a PQ clip without mastering data, and an 8-bit BT.709 clip; the notes
# are the 10th field, the colour facts the 13th.
#   cli-scan-colour-test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:?usage: cli-scan-colour-test.sh BUILD_DIR}/kestrova-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
fail() { echo "cli-scan-colour-test: $*" >&2; exit 1; }

bash "$here/../support/make-colour-clips.sh" "$work/clips" 0.2
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.2 \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le \
  -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc" \
  "$work/clips/pq-bare.mp4"
"$cli" --scan "$work/clips" >"$work/out" 2>"$work/err" || fail "scan: $(cat "$work/err")"
bt2020="primaries=bt2020 matrix=bt2020nc range=tv pixels=yuv420p10le depth=10"
while IFS='|' read -r name notes colour; do
  got=$(grep -P "^$name\t" "$work/out") || fail "$name not listed: $(cat "$work/out")"
  [[ $(cut -f10 <<<"$got") == "$notes" ]] || fail "$name: notes '$(cut -f10 <<<"$got")'"
  [[ $(cut -f13 <<<"$got") == "${colour/BT2020/$bt2020}" ]] ||
    fail "$name: colour '$(cut -f13 <<<"$got")'"
done <<TABLE
hlg-1080p60|10-bit, HDR (HLG)|transfer=hlg trc=arib-std-b67 BT2020
pq-2160p|10-bit, HDR10|transfer=pq trc=smpte2084 BT2020 mastering=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1) cll=1000,400
pq-bare|10-bit, HDR (PQ)|transfer=pq trc=smpte2084 BT2020
cam-10bit|10-bit|transfer=sdr trc=bt709 primaries=bt709 matrix=bt709 range=tv pixels=yuv422p10le depth=10
sdr-1080p||transfer=sdr trc=bt709 primaries=bt709 matrix=bt709 range=tv pixels=yuv420p depth=8
TABLE
[[ $(wc -l <"$work/out") -eq 5 ]] || fail "expected five titles: $(cat "$work/out")"
echo "cli-scan-colour-test: ok"
