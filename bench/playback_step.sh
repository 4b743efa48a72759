#!/usr/bin/env bash
# The step between a recording's sound reaching the output and its row being
# drawn, at one rate, under the machine's kind of sound server (the run's own
# test servers): bench_playback_step over SECONDS of a tone.
#   bench/playback_step.sh [rate] [seconds]     (after the benchmarks are built)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rate=${1:-48000} seconds=${2:-60}
probe=$top/build/tests/bench/bench_playback_step
[ -x "$probe" ] || { echo "missing $probe: build the benchmarks first (bench/figures.sh does)" >&2; exit 2; }
# shellcheck source=../scripts/test-servers.sh
source "$top/scripts/test-servers.sh" start >/dev/null
trap '"$top/scripts/test-servers.sh" stop >/dev/null' EXIT
echo -n "$("$top/scripts/sound-system.sh" 2>/dev/null || echo "sound server"): "
QT_QPA_PLATFORM=offscreen "$probe" "$rate" "$seconds" 2>/dev/null | tail -1
