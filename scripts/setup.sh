#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrova need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # fuzzing (libFuzzer)
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  # engines
  ffmpeg mplayer mencoder mkvtoolnix atomicparsley
  # the test DVD: authoring, subtitles, the image
  dvdauthor genisoimage
  # subtitle font, the captions' font (metrics of Arial), display for GUI tests and screenshots
  fonts-dejavu-core fonts-liberation2 xvfb xauth x11-utils imagemagick
  # the desktop's secret store; a private bus and keyring for its tests
  libsecret-1-dev gnome-keyring libsecret-tools dbus
  # a stand-in login manager (logind) on a private bus for the power tests
  python3-dbusmock
  # icon rendering; validators of the desktop entry and the AppStream metainfo
  librsvg2-bin desktop-file-utils appstream
  # the update check's test web site (http.server)
  python3
)

# systemd-analyze checks the example user unit of `kestrova-cli --watch` (README.md); any
# systemd that provides it will do.
if ! command -v systemd-analyze >/dev/null; then packages+=(systemd); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
