#!/usr/bin/env bash
# Runs the built program at 48000 samples per second for 30 seconds under a
# virtual display, with a tone playing into the test sound server, and prints
# its CPU time as a percentage of one core and its peak resident memory.
#   bench/measure_program.sh [path/to/ormelin] [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/tests/stage/bin/ormelin}
seconds=${2:-30}
[ -x "$binary" ] || { echo "no program at $binary (build and install first)" >&2; exit 2; }

# shellcheck source=../scripts/test-servers.sh
source "$top/scripts/test-servers.sh" start
work=$(mktemp -d)
trap '"$top/scripts/test-servers.sh" stop; kill "${player:-}" "${program:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

sox -q -n -r 48000 -c 1 -b 16 "$work/tone.wav" synth $((seconds + 20)) sine 1000 gain -3
paplay -d test_sink "$work/tone.wav" & player=$!
QT_QPA_PLATFORM=xcb "$binary" & program=$!
window=$(xdotool search --sync --onlyvisible --name '^Ormelin$' | tail -1)
xdotool windowfocus --sync "$window" key --delay 100 Tab Up Up Up Up Up Up Up Up
sleep 3

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$program/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program/status")
awk -v used=$((after - before)) -v hz="$ticks" -v s="$seconds" -v kb="$peak_kb" 'BEGIN {
  printf "CPU: %.2f %% of one core over %d s at 48000 samples/s\n", 100 * used / hz / s, s
  printf "peak resident memory: %.1f MB\n", kb / 1024 }'
