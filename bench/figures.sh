#!/usr/bin/env bash
# Measures every figure the README reports, in one run on this machine, and
# prints each with what it is measured against. Needs the builds that the
# test command makes (scripts/test.sh): build/tests with the program staged,
# build/asan, build/fuzz. Takes about 27 minutes.
#   bench/figures.sh [--quick]     (--quick: 1-minute soak, shorter runs)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$top/build/tests/stage/bin/ormelin
quick=${1:-}
cpu_seconds=60 soak_minutes=10 fuzz_seconds=60 bursts=20 together_pairs=6 together_seconds=10
[ "$quick" = --quick ] && cpu_seconds=20 soak_minutes=1 fuzz_seconds=10 bursts=8 together_pairs=2 together_seconds=5
for need in "$program" "$top/build/tests/bench/bench_soak" "$top/build/tests/bench/bench_floor_window" "$top/build/asan/tests/test_capture_e2e" \
            "$top/build/fuzz/tests/fuzz/fuzz_rate_text"; do
  [ -x "$need" ] || { echo "missing $need: run scripts/test.sh first" >&2; exit 2; }
done
status=0
section() { echo; echo "== $*"; }

section "latency: tone burst into the sound server -> waterfall on the display (target: median within one block + one tick + 30 ms)"
echo "floor at 48000: 1024/48000 s block + 21 ms tick = 42.7 ms; at 6000: 170.7 ms + 170 ms tick = 341.3 ms"
for rate in 48000 6000; do "$top/bench/latency.sh" "$program" "$rate" "$bursts" | grep -v '^$' || status=1; done

section "CPU and peak resident memory over $cpu_seconds s with a tone playing (targets: < 2 % of one core, < 80 MB)"
for rate in 48000 6000; do "$top/bench/measure_program.sh" "$program" "$cpu_seconds" "$rate" || status=1; done

section "CPU against the floor window (same window and repaint pattern, trivial drawing), alternated pairs (target: at most 1.3 at 48000)"
for rate in 48000 6000; do "$top/bench/cpu_ratio.sh" "$rate" 3 "$cpu_seconds" | tail -1 || status=1; done
echo "the same against the floor window recording the default input as well (the sound stack and one wake-up per block):"
for rate in 48000 6000; do "$top/bench/cpu_ratio.sh" "$rate" 3 "$cpu_seconds" --record | tail -1 || status=1; done
echo "and run together with it on one core, the pairs alternating which starts first (target: at most 1.0 at every rate):"
for rate in 6000 11025 22050 48000 96000; do "$top/bench/cpu_ratio.sh" "$rate" "$together_pairs" "$together_seconds" --record --together | tail -1 || status=1; done

section "soak: $soak_minutes minutes at 48000 (target: resident memory within 1 MB of minute 1, no notification lost or handled twice)"
(
  # shellcheck source=../scripts/test-servers.sh
  source "$top/scripts/test-servers.sh" start >/dev/null
  tone=$(mktemp --suffix=.wav)
  trap 'kill "${player:-}" 2>/dev/null; rm -f "$tone"; "$top/scripts/test-servers.sh" stop' EXIT
  sox -q -n -r 48000 -c 1 -b 16 "$tone" synth $((soak_minutes * 60 + 30)) sine 1000 gain -3
  paplay -d test_sink "$tone" & player=$!
  QT_QPA_PLATFORM=xcb "$top/build/tests/bench/bench_soak" "$soak_minutes" 48000
) || status=1

section "500 rate changes through the rate field, real device, AddressSanitizer with leak checking"
(
  source "$top/scripts/test-servers.sh" start >/dev/null
  trap '"$top/scripts/test-servers.sh" stop' EXIT
  start=$(date +%s.%N)
  if QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
     LSAN_OPTIONS=suppressions="$top/tests/sanitizer/lsan.supp" \
     "$top/build/asan/tests/test_capture_e2e" --gtest_filter='*FiveHundred*' >/tmp/ormelin-rate-changes.log 2>&1; then
    awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "passed: no leak, no crash, the last rate records (%.1f s)\n", e - s }'
  else
    echo "FAILED:"; grep -E "Failure|ERROR|SUMMARY" -A3 /tmp/ormelin-rate-changes.log | head -20; exit 1
  fi
) || status=1

section "a recording's whole waterfall (--waterfall) against sox's spectrogram of the same 600 s file (goal: at most 0.5 of its time; memory not growing with the length)"
for threads in "" 2 1; do "$top/bench/recording_waterfall.sh" "$top/build/tests/ormelin" 5 $threads | sed 1d || status=1; done

section "fuzzing, $fuzz_seconds s per target"
"$top/scripts/fuzz.sh" "$fuzz_seconds" || status=1

section "faults: server stopped and restarted, default source removed, server that never answers"
(
  source "$top/scripts/test-servers.sh" start >/dev/null
  trap '"$top/scripts/test-servers.sh" stop' EXIT
  "$top/build/tests/tests/test_program_e2e" --gtest_filter='FaultTest.*' 2>/dev/null | grep -E '^\[ +(OK|FAILED) +\]'
  exit "${PIPESTATUS[0]}"
) || status=1
exit $status
