#!/usr/bin/env bash
# Installs the Debian packages that Ormelin needs and are missing. It only
# adds packages: one that could be installed only by removing another (a
# sound server that conflicts with the machine's own, say) is left out, and
# what needs it goes without.
#   scripts/setup.sh          what building and running need
#   scripts/setup.sh --tests  also what the test suite and benchmarks need
#   scripts/setup.sh --package  also what building and checking the Debian package needs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libasound2-dev libxcb1-dev fonts-dejavu-core
          libasound2-plugins)
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev file lintian desktop-file-utils appstream)
fi
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev libbenchmark-dev libfftw3-dev libkissfft-dev pulseaudio-utils dbus-daemon
             sox imagemagick xvfb xdotool x11-utils e2fsprogs clang libclang-rt-14-dev)
  # The private sound server the tests start: the machine's own kind.
  case "$("$here/sound-system.sh")" in
    pulseaudio) packages+=(pulseaudio) ;;
    pipewire) packages+=(pipewire pipewire-bin wireplumber pipewire-pulse pipewire-alsa) ;;
  esac
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends --no-remove "$@"
}
"${sudo[@]}" apt-get update -qq
if ! apt_install "${missing[@]}" >/dev/null 2>&1; then
  # Something would need a removal: add one package at a time, leaving out
  # those that cannot be added as they are.
  left_out=()
  for p in "${missing[@]}"; do apt_install "$p" >/dev/null 2>&1 || left_out+=("$p"); done
  [ ${#left_out[@]} -eq 0 ] || echo "Not installed (would remove or replace another package): ${left_out[*]}" >&2
fi
