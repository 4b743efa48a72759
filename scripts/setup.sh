#!/usr/bin/env bash
# Installs the Debian packages that Ormelin needs and are missing.
#   scripts/setup.sh          what building and running need
#   scripts/setup.sh --tests  also what the test suite and benchmarks need
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libasound2-dev libxcb1-dev fonts-dejavu-core
          libasound2-plugins)
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev libbenchmark-dev libfftw3-dev libkissfft-dev pulseaudio pulseaudio-utils
             sox imagemagick xvfb xdotool x11-utils e2fsprogs clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
