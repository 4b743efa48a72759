#!/usr/bin/env bash
# Whole-program CPU of Ormelin against the floor window (bench_floor_window:
# the same window and repaint pattern with trivial drawing), at one sample
# rate, under one virtual display with a tone playing into the test sound
# server. The two are run alternately, each measured over the same seconds
# after it has settled (CPU from the threads' run times in nanoseconds);
# prints every pair, with the wake-ups of all threads per block, and the
# median of the ratios.
# With --record the floor window also records the default input (what any
# program that shows live audio pays for the sound stack and its hand-off).
#   bench/cpu_ratio.sh [rate] [pairs] [seconds] [--record]    (after scripts/test.sh has built everything)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} pairs=${2:-5} seconds=${3:-20} floor_options=()
[ "${4:-}" = --record ] && floor_options=(--record)
program=$top/build/tests/stage/bin/ormelin
floor=$top/build/tests/bench/bench_floor_window
for need in "$program" "$floor"; do [ -x "$need" ] || { echo "missing $need: run scripts/test.sh first" >&2; exit 2; }; done

pin=()
[ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")
work=$(mktemp -d)
trap 'kill "${player:-}" "${child:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop >/dev/null; rm -rf "$work"' EXIT
# shellcheck source=../scripts/test-servers.sh
source "$top/scripts/test-servers.sh" start >/dev/null
# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
sox -q -n -r 48000 -c 1 -b 16 "$work/tone.wav" synth $((pairs * 2 * (seconds + 10) + 30)) sine 2000 gain -3
paplay -d test_sink "$work/tone.wav" & player=$!

# The process's CPU time in nanoseconds and its threads' wake-ups (context
# switches), summed over its threads: the sound library's client threads are
# among them.
cpu_and_wakeups() {
  local task ns=0 switches=0 run s
  for task in "/proc/$1/task/"*; do
    read -r run _ <"$task/schedstat" || continue
    s=$(awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }' "$task/status") || continue
    ns=$((ns + run)) switches=$((switches + s))
  done
  echo "$ns $switches"
}

# Starts one of the two at the rate, lets it settle, and prints its CPU as a
# percentage of one core over the measuring seconds and its wake-ups per
# block (1024 samples).
measure() {  # program|floor
  if [ "$1" = program ]; then
    QT_QPA_PLATFORM=xcb ${pin[@]+"${pin[@]}"} "$program" & child=$!
    choose_rate "$(xdotool search --sync --onlyvisible --name '^Ormelin$' | tail -1)" "$rate"
  else
    QT_QPA_PLATFORM=xcb ${pin[@]+"${pin[@]}"} "$floor" "$rate" "${floor_options[@]}" & child=$!
    xdotool search --sync --onlyvisible --name '^Ormelin floor$' >/dev/null
  fi
  sleep 5  # the rate change and the first blocks settle
  local before after
  before=$(cpu_and_wakeups "$child")
  sleep "$seconds"
  after=$(cpu_and_wakeups "$child")
  kill "$child"; wait "$child" 2>/dev/null || true; child=
  awk -v b="$before" -v a="$after" -v s="$seconds" -v rate="$rate" 'BEGIN {
    split(b, x, " "); split(a, y, " ")
    printf "%.3f %.1f", 100 * (y[1] - x[1]) / 1e9 / s, (y[2] - x[2]) / s / (rate / 1024) }'
}

ratios=()
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) -eq 1 ]; then read -r p pw <<<"$(measure program)"; read -r f fw <<<"$(measure floor)"
  else read -r f fw <<<"$(measure floor)"; read -r p pw <<<"$(measure program)"; fi
  ratio=$(awk -v p="$p" -v f="$f" 'BEGIN { printf "%.2f", p / f }')
  ratios+=("$ratio")
  echo "pair $pair at $rate: program $p % ($pw wake-ups a block), floor${floor_options:+ recording} $f % ($fw) of one core, ratio $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "CPU ratio program / floor${floor_options:+ recording} at $rate samples/s: median $median over $pairs pairs of $seconds s"
