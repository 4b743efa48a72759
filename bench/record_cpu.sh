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
binary=$top/build/tests/stage/bin/ormelin
[ -x "$binary" ] || { echo "missing $binary: run scripts/test.sh first" >&2; exit 2; }
# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
# shellcheck source=../scripts/test-servers.sh
source "$top/scripts/test-servers.sh" start >/dev/null
work=$(mktemp -d)
trap 'kill "${player:-}" "${program:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop >/dev/null; rm -rf "$work"' EXIT
length=$(((seconds + 10) * pairs * 2 + 60))
sox -q -n -r 48000 -c 1 -b 16 "$work/live.wav" synth "$length" sine 2000 gain -3
paplay -d test_sink "$work/live.wav" & player=$!

run_ns() {  # every thread's time on a CPU so far, in nanoseconds
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'
}
measure() {  # plain | record: the nanoseconds the program ran in $seconds s
  local options=()
  # A new file each time (a recording never replaces one); this runs in a
  # subshell of its own, so the name comes from the clock.
  [ "$1" = record ] && options=(--record "$work/take-$(date +%s%N).$kind")
  QT_QPA_PLATFORM=xcb "$binary" "${options[@]}" >/dev/null 2>&1 & program=$!
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$program" | tail -1)
  choose_rate "$window" "$rate"
  sleep 3
  local before after
  before=$(run_ns "$program")
  sleep "$seconds"
  after=$(run_ns "$program")
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=
  echo $((after - before))
}

: >"$work/pairs"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then record=$(measure record); plain=$(measure plain)
  else plain=$(measure plain); record=$(measure record); fi
  echo "$record $plain" >>"$work/pairs"
  awk -v r="$record" -v p="$plain" -v s="$seconds" 'BEGIN { printf "pair: recording %.2f %%, not %.2f %% of one core, ratio %.3f\n", r / s / 1e7, p / s / 1e7, r / p }'
done
awk -v rate="$rate" -v s="$seconds" -v kind="$kind" '
{ n++; r[n] = $1 / $2 }
END {
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
  m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
  printf "at %d: CPU of ormelin --record x.%s / the live program, median of %d pairs of %d s: %.3f (goal: at most 1.10)\n", rate, kind, n, s, m
}' "$work/pairs"
