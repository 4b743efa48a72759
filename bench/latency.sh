#!/usr/bin/env bash
# Latency from a tone burst reaching the test sound server to the program's
# waterfall showing it on the (virtual) display, at one rate.
#   bench/latency.sh [path/to/ormelin] [rate] [bursts]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/tests/stage/bin/ormelin}
rate=${2:-48000}
bursts=${3:-20}
probe=$top/build/tests/bench/bench_latency_probe
[ -x "$binary" ] && [ -x "$probe" ] || { echo "build and install first (scripts/test.sh)" >&2; exit 2; }

# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_program "$binary" "$rate" 0 none
echo -n "at $rate samples/s: "
QT_QPA_PLATFORM=xcb "$probe" "$window" "$bursts" 500 2>/dev/null
