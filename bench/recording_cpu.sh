#!/usr/bin/env bash
# The CPU share of the window playing a recording (ormelin FILE) against the
# live program at the same rate, in the same run: a 2 kHz tone in both (the
# file for the one, played into the test sound server for the other), each
# measured over the same seconds after it has settled, alternated pairs (each
# pair in turn starting with the other), and the median of the pairs' ratios.
# CPU is every thread's run time in nanoseconds (/proc/PID/task/*/schedstat),
# also shown by thread: the window's, the toolkit's X events', the sound's
# (the driver's device threads and the sound library's, which they start) and
# the rest (the recording's reader).
#   bench/recording_cpu.sh [rate] [pairs] [seconds]    (after scripts/test.sh has built and staged the program)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} pairs=${2:-5} seconds=${3:-15}
# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_pairs_session
sox -q -n -r "$rate" -c 1 -b 16 "$work/tone.wav" synth $((seconds + 10)) sine 2000 gain -3

# Each thread's run time so far: "tid name ns" a line (sorted, for join).
threads_ns() {
  local task
  for task in /proc/"$program"/task/*; do
    echo "${task##*/} $(tr ' ' _ <"$task/comm" 2>/dev/null) $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)"
  done
}
sorted_threads_ns() { threads_ns | sort; }

measure() {  # live | file: "total window x sound rest", the nanoseconds the program ran in $seconds s
  if [ "$1" = live ]; then
    QT_QPA_PLATFORM=xcb "$binary" >/dev/null 2>&1 & program=$!
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$program" | tail -1)
    choose_rate "$window" "$rate"
  else
    QT_QPA_PLATFORM=xcb "$binary" "$work/tone.wav" >/dev/null 2>&1 & program=$!
    xdotool search --sync --onlyvisible --pid "$program" >/dev/null
  fi
  local main=$program
  sample_settled sorted_threads_ns "$work/before" "$work/after"
  # A thread started meanwhile counts from nothing.
  join -a 2 -o 0,2.2,1.3,2.3 "$work/before" "$work/after" | awk -v main="$main" '
    { ran = $4 - ($3 == "" ? 0 : $3); kind = "rest"
      if ($1 == main) kind = "window"; else if ($2 == "QXcbEventQueue") kind = "x"; else if ($2 == "device-worker") kind = "sound"
      by[kind] += ran; total += ran }
    END { printf "%.0f %.0f %.0f %.0f %.0f\n", total, by["window"], by["x"], by["sound"], by["rest"] }'
}

: >"$work/pairs"
: >"$work/threads"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then live=$(measure live); file=$(measure file)
  else file=$(measure file); live=$(measure live); fi
  echo "${file%% *} ${live%% *}" >>"$work/pairs"
  echo "file $file" >>"$work/threads"
  echo "live $live" >>"$work/threads"
  awk -v f="${file%% *}" -v l="${live%% *}" -v s="$seconds" 'BEGIN { printf "pair: file %.2f %%, live %.2f %% of one core, ratio %.3f\n", f / s / 1e7, l / s / 1e7, f / l }'
done
for mode in file live; do
  line="by thread, $mode, median ms in $seconds s:"
  for column in 3 4 5 6; do
    median=$(awk -v m="$mode" -v c="$column" '$1 == m { print $c / 1e6 }' "$work/threads" | median %.1f)
    line+=" $(echo "window x-events sound rest" | cut -d' ' -f$((column - 2))) $median"
  done
  echo "$line"
done
echo "at $rate: CPU of ormelin FILE / the live program, median of $pairs pairs of $seconds s: $(median_ratio "$work/pairs") (goal: at most 1)"
