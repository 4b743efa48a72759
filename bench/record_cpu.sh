#!/usr/bin/env bash
# The CPU of the live program recording what it shows (--record x.flac)
# against the live program alone, at one rate, in the same run: a 2 kHz tone
# played into the test sound server for both, each measured over the same
# seconds after it has settled, alternated pairs (each pair in turn starting
# with the other), and the median of the pairs' ratios. CPU is every
# thread's run time in nanoseconds (/proc/PID/task/*/schedstat), the
# recorder's writer thread included.
#   bench/record_cpu.sh [rate] [pairs] [seconds] [kind]    (after scripts/test.sh has built and staged the program)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} pairs=${2:-5} seconds=${3:-15} kind=${4:-flac}
# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_pairs_session

measure() {  # plain | record: the nanoseconds the program ran in $seconds s
  local options=()
  # A new file each time (a recording never replaces one); this runs in a
  # subshell of its own, so the name comes from the clock.
  [ "$1" = record ] && options=(--record "$work/take-$(date +%s%N).$kind")
  QT_QPA_PLATFORM=xcb "$binary" "${options[@]}" >/dev/null 2>&1 & program=$!
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$program" | tail -1)
  choose_rate "$window" "$rate"
  measure_settled
}

alternate_pairs record plain "$work/pairs"
echo "at $rate: CPU of ormelin --record x.$kind / the live program, median of $pairs pairs of $seconds s: $(median_ratio "$work/pairs") (goal: at most 1.10)"
