#!/usr/bin/env bash
# Whole-program CPU of Ormelin against the floor window (bench_floor_window:
# the same window and repaint pattern with trivial drawing), at one sample
# rate, under one virtual display with a tone playing into the test sound
# server. CPU comes from the threads' run times in nanoseconds; every pair is
# printed, with the wake-ups of all threads per block, and then the median of
# the ratios.
# By default the two are run alternately, each measured over the same number
# of seconds after it has settled. With --together both run at once, on the
# same cores, and a pair is measured over the same seconds: what the machine
# does meanwhile (a virtual machine's cores run faster and slower by a third
# over seconds) then weighs on both alike. The one started second pays a
# little for being woken second in each cycle of the sound server, so the
# pairs alternate which one starts first.
# With --record the floor window also records the default input (what any
# program that shows live audio pays for the sound stack and its hand-off).
# BENCH_CPUS=list pins both to those cores (taskset's list); --together
# pins them to the last core when it is not given.
#   bench/cpu_ratio.sh [rate] [pairs] [seconds] [--record] [--together]    (after bench/figures.sh or a build of build/tests with -DORMELIN_BUILD_BENCH=ON)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} pairs=${2:-5} seconds=${3:-20} floor_options=() together=
for option in "${@:4}"; do
  case $option in
    --record) floor_options=(--record) ;;
    --together) together=1 ;;
    *) echo "unknown option $option" >&2; exit 2 ;;
  esac
done
program=$top/build/tests/stage/bin/ormelin
floor=$top/build/tests/bench/bench_floor_window
for need in "$program" "$floor"; do [ -x "$need" ] || { echo "missing $need: run scripts/test.sh, then build build/tests with -DORMELIN_BUILD_BENCH=ON" >&2; exit 2; }; done

cpus=${BENCH_CPUS:-}
[ -n "$together" ] && [ -z "$cpus" ] && cpus=$(($(nproc) - 1))
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
work=$(mktemp -d)
trap 'kill "${player:-}" "${program_pid:-}" "${floor_pid:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop >/dev/null; rm -rf "$work"' EXIT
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

# A percentage of one core and wake-ups per block (1024 samples) between
# two readings of cpu_and_wakeups.
usage_between() {  # before after
  awk -v b="$1" -v a="$2" -v s="$seconds" -v rate="$rate" 'BEGIN {
    split(b, x, " "); split(a, y, " ")
    printf "%.3f %.1f", 100 * (y[1] - x[1]) / 1e9 / s, (y[2] - x[2]) / s / (rate / 1024) }'
}

start() {  # program|floor
  if [ "$1" = program ]; then
    QT_QPA_PLATFORM=xcb ${pin[@]+"${pin[@]}"} "$program" & program_pid=$!
    choose_rate "$(xdotool search --sync --onlyvisible --name '^Ormelin$' | tail -1)" "$rate"
  else
    QT_QPA_PLATFORM=xcb ${pin[@]+"${pin[@]}"} "$floor" "$rate" "${floor_options[@]}" & floor_pid=$!
    xdotool search --sync --onlyvisible --name '^Ormelin floor$' >/dev/null
  fi
}
# Stops it and forgets its pid, so that the exit's clean-up signals nothing
# that has since been given the same number.
stop() {  # program|floor
  local var=${1}_pid
  kill "${!var}"
  wait "${!var}" 2>/dev/null || true
  printf -v "$var" ''
}

# Starts one of the two at the rate, lets it settle and prints its usage over
# the measuring seconds.
measure_alone() {  # program|floor
  start "$1"
  local pid
  pid=$([ "$1" = program ] && echo "$program_pid" || echo "$floor_pid")
  sleep 5  # the rate change and the first blocks settle
  local before after
  before=$(cpu_and_wakeups "$pid")
  sleep "$seconds"
  after=$(cpu_and_wakeups "$pid")
  stop "$1"
  usage_between "$before" "$after"
}

# Starts both, first the one named, lets them settle and prints both usages
# (the program's, then the floor's) over the same seconds.
measure_together() {  # first: program|floor
  if [ "$1" = program ]; then start program; start floor; else start floor; start program; fi
  sleep 5
  local pb fb pa fa
  pb=$(cpu_and_wakeups "$program_pid") fb=$(cpu_and_wakeups "$floor_pid")
  sleep "$seconds"
  pa=$(cpu_and_wakeups "$program_pid") fa=$(cpu_and_wakeups "$floor_pid")
  stop program
  stop floor
  echo "$(usage_between "$pb" "$pa") $(usage_between "$fb" "$fa")"
}

ratios=()
for pair in $(seq "$pairs"); do
  first=$([ $((pair % 2)) -eq 1 ] && echo program || echo floor)
  if [ -n "$together" ]; then read -r p pw f fw <<<"$(measure_together "$first")"
  elif [ "$first" = program ]; then read -r p pw <<<"$(measure_alone program)"; read -r f fw <<<"$(measure_alone floor)"
  else read -r f fw <<<"$(measure_alone floor)"; read -r p pw <<<"$(measure_alone program)"; fi
  ratio=$(awk -v p="$p" -v f="$f" 'BEGIN { printf "%.2f", p / f }')
  ratios+=("$ratio")
  echo "pair $pair at $rate${together:+ (together, $first first)}: program $p % ($pw wake-ups a block), floor${floor_options:+ recording} $f % ($fw) of one core, ratio $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | median %.6g)
echo "CPU ratio program / floor${floor_options:+ recording}${together:+, run together on cores $cpus,} at $rate samples/s: median $median over $pairs pairs of $seconds s"
