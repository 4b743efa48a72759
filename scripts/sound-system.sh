#!/usr/bin/env bash
# Prints the sound system the tests run against on this machine:
# "pulseaudio" where PulseAudio is installed, "pipewire" otherwise (where
# PipeWire is the machine's sound system, and on a machine with neither, where
# the set-up installs PipeWire: what today's desktops run).
# ORMELIN_TEST_SOUND=pulseaudio|pipewire chooses instead.
set -euo pipefail
if [ -n "${ORMELIN_TEST_SOUND:-}" ]; then
  echo "$ORMELIN_TEST_SOUND"
elif dpkg-query -W -f='${Status}' pulseaudio 2>/dev/null | grep -q "install ok installed"; then
  echo pulseaudio
else
  echo pipewire
fi
