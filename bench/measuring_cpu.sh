#!/usr/bin/env bash
# The CPU of the live program with peak hold and the strongest tone shown
# (Ctrl+H, Ctrl+T) against the same program with neither, at one rate, in
# the same run: a 2 kHz tone played into the test sound server for both,
# each measured over the same seconds after it has settled, alternated
# pairs, the median of the pairs' ratios and of their differences in
# per cent of one core. CPU is every thread's run time in nanoseconds
# (/proc/PID/task/*/schedstat).
#   bench/measuring_cpu.sh [rate] [pairs] [seconds]    (after scripts/test.sh has built and staged the program)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} pairs=${2:-5} seconds=${3:-15}
# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_pairs_session

measure() {  # measuring | plain: the nanoseconds the program ran in $seconds s
  QT_QPA_PLATFORM=xcb "$binary" >/dev/null 2>&1 & program=$!
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$program" | tail -1)
  choose_rate "$window" "$rate"
  [ "$1" = measuring ] && xdotool windowfocus --sync "$window" key ctrl+h ctrl+t
  measure_settled
}

alternate_pairs measuring plain "$work/pairs"
more=$(awk -v s="$seconds" '{ print ($1 - $2) / s / 1e7 }' "$work/pairs" | median %.3f)
echo "at $rate: CPU with peak hold and the tone shown / without, median of $pairs pairs of $seconds s: $(median_ratio "$work/pairs"); $more % of one core more (goal: at most 1.05 at 48000, at most 0.1 % more at 6000)"
