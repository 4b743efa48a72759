#!/usr/bin/env bash
# Runs the built program for a while under a virtual display, with a tone
# playing into the test sound server, and prints its CPU time as a percentage
# of one core and its peak resident memory.
#   bench/measure_program.sh [path/to/ormelin] [seconds] [rate: 6000 or 48000]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/tests/stage/bin/ormelin}
seconds=${2:-60}
rate=${3:-48000}
[ -x "$binary" ] || { echo "no program at $binary (build and install first)" >&2; exit 2; }

# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_program "$binary" "$rate" $((seconds + 30)) 1000

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$program/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program/status")
awk -v used=$((after - before)) -v hz="$ticks" -v s="$seconds" -v kb="$peak_kb" -v rate="$rate" 'BEGIN {
  printf "CPU at %d samples/s: %.2f %% of one core over %d s; peak resident memory %.1f MB\n",
         rate, 100 * used / hz / s, s, kb / 1024 }'
