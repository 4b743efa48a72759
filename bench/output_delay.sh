#!/usr/bin/env bash
# Where a latency figure lies: runs bench/latency.sh's probe against the
# program and, beside it, a native recorder of the sink's monitor with a
# 5 ms fragment (parec), which timestamps each burst's onset as it arrives.
# Prints, per burst, the delay from the moment the probe's PortAudio stream
# reports the burst at the sink to the onset reaching that recorder: the
# probe's own output timing plus the monitor's, not the program's.
#   bench/output_delay.sh [path/to/ormelin] [rate] [bursts]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/tests/stage/bin/ormelin}
rate=${2:-48000}
bursts=${3:-10}
probe=$top/build/tests/bench/bench_latency_probe
[ -x "$binary" ] && [ -x "$probe" ] || { echo "build and install first (scripts/test.sh)" >&2; exit 2; }

# shellcheck source=program_session.sh
source "$top/bench/program_session.sh"
start_program "$binary" "$rate" 0 none
work=$(mktemp -d)
# (program_session.sh's own clean-up, and the recorder's)
trap 'kill "${recorder:-}" "${player:-}" "${program:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop
      rm -rf "$session_work" "$work"' EXIT
python3 - "$work/onsets" <<'PY' &
import subprocess, sys, time, array
out = open(sys.argv[1], "w", buffering=1)
rec = subprocess.Popen(["parec", "--raw", "--format=s16le", "--rate=48000", "--channels=1", "--latency-msec=5",
                        "-d", "test_sink.monitor"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
loud = False
while True:
    chunk = rec.stdout.read(480)  # 5 ms
    if not chunk:
        break
    now = time.monotonic_ns()
    peak = max(abs(v) for v in array.array("h", chunk))
    if peak > 3000 and not loud:
        out.write(f"{now}\n")
    loud = peak > 3000 or (loud and peak > 300)
PY
recorder=$!
sleep 1
echo -n "at $rate samples/s: "
ORMELIN_PROBE_STARTS=1 QT_QPA_PLATFORM=xcb "$probe" "$window" "$bursts" 500 2>/dev/null >"$work/probe"
grep -v '^burst start' "$work/probe"
python3 - "$work/probe" "$work/onsets" <<'PY'
import sys, statistics
starts = [int(l.split()[2]) for l in open(sys.argv[1]) if l.startswith("burst start")]
onsets = [int(l) for l in open(sys.argv[2])]
delays = []
for s in starts:
    later = [o for o in onsets if o > s - 200_000_000]
    if later:
        delays.append((later[0] - s) / 1e6)
if delays:
    print(f"sink to a 5 ms native recorder: median {statistics.median(delays):.1f} ms, "
          f"from {min(delays):.1f} to {max(delays):.1f} ms over {len(delays)} bursts")
PY
