#!/usr/bin/env bash
# Installs the Debian packages that Ormelin needs and are missing, on Debian
# 12 and 13 alike. It only adds packages: one that could be installed only by
# removing or replacing another (a sound server that conflicts with the
# machine's own, say) is left out, and what needs it goes without; so is one
# that this release does not have. Versioned names are taken from what the
# machine has (the clang runtime of the installed clang), never fixed.
#   scripts/setup.sh          what building and running need
#   scripts/setup.sh --tests  also what the test suite and benchmarks need
#   scripts/setup.sh --package  also what building (debian/) and checking the Debian package needs
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(cmake g++ make pkg-config qt6-base-dev portaudio19-dev libasound2-dev libxcb1-dev libsndfile1-dev libvorbis-dev libogg-dev libpng-dev fonts-dejavu-core
          libasound2-plugins)
if [ "${1:-}" = "--package" ]; then
  # debian/control's build dependencies (the ones above and the unit tests'
  # own, which dh_auto_test runs), and what builds and checks the package.
  packages+=(build-essential dpkg-dev debhelper libgtest-dev libfftw3-dev file lintian desktop-file-utils appstream)
fi
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev libbenchmark-dev libfftw3-dev libkissfft-dev pulseaudio-utils dbus-daemon
             sox imagemagick xvfb xdotool x11-utils e2fsprogs clang time python3-numpy python3-scipy
             slurm-wlm munge iproute2
             weston qt6-wayland)
  # The private sound server the tests start: the machine's own kind.
  case "$("$here/sound-system.sh")" in
    pulseaudio) packages+=(pulseaudio) ;;
    pipewire) packages+=(pipewire pipewire-bin wireplumber pipewire-pulse pipewire-alsa) ;;
  esac
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
updated=no

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# True when this release's package lists offer the package.
available() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -vx '(none)')" ]; }
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends --no-remove "$@"
}

install_missing() {  # packages...
  local p missing=() unavailable=() refused=()
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$updated" = no ]; then
    "${sudo[@]}" apt-get update -qq
    updated=yes
  fi
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}" >/dev/null 2>&1 && return 0
  # Something could not be added as it is: one package at a time, telling
  # apart those this release lacks from those that would take another's place.
  for p in "${missing[@]}"; do
    if ! available "$p"; then unavailable+=("$p")
    elif ! apt_install "$p" >/dev/null 2>&1; then refused+=("$p")
    fi
  done
  [ ${#unavailable[@]} -eq 0 ] || echo "Not available on this release: ${unavailable[*]}" >&2
  [ ${#refused[@]} -eq 0 ] || echo "Not installed (would remove or replace another package): ${refused[*]}" >&2
  return 0
}

install_missing "${packages[@]}"

# The fuzz targets and the sanitizer builds with clang need its runtime, of
# the same version as the clang that is installed now.
if [ "${1:-}" = "--tests" ] && command -v clang >/dev/null 2>&1; then
  major=$(clang -dumpversion)
  install_missing "libclang-rt-${major%%.*}-dev"
fi
