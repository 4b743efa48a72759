#!/usr/bin/env bash
# The headless measures against NumPy and SciPy doing the same work over the
# same file (bench/numpy_measures.py, Debian's python3-scipy): a 600 s,
# 48000 Hz, 16-bit mono recording (a sweep, a tone and noise), 28125 blocks.
# ormelin --spectrum against scipy.signal.welch with 1024-sample boxcar
# segments and no overlap, --peaks against the strongest bin of each block by
# numpy.fft.rfft, and both in one run against both in one script. Each pair
# runs alternately, in turn starting with the other; printed are the median
# of the pairs' time ratios, each one's peak resident memory, and ormelin's
# memory for a recording a tenth as long (it should not grow with the length).
#   bench/recording_measures.sh [path/to/ormelin] [pairs] [threads]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=timing.sh
source "$top/bench/timing.sh"
program=${1:-$top/build/tests/ormelin}
pairs=${2:-7}
threads=${3:-}
python=/usr/bin/python3  # Debian's, with its NumPy and SciPy
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
for need in sox /usr/bin/time; do command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }; done
"$python" -c 'import numpy, scipy.signal' 2>/dev/null || { echo "needs python3-numpy and python3-scipy" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -q -n -r 48000 -b 16 -c 1 "$work/long.wav" synth 600 sine 300-9000 sine 1000 whitenoise vol 0.3
sox -q -n -r 48000 -b 16 -c 1 "$work/short.wav" synth 60 sine 300-9000 sine 1000 whitenoise vol 0.3
extra=()
[ -n "$threads" ] && extra=(--threads "$threads")

measure() { timed_rss "$work/rss" "$@"; }

compare() {  # title, then ours and theirs as two arguments each: mode options
  local title=$1 mode=$2 ours
  shift 2
  ours=("$@")
  : >"$work/pairs"
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then
      a=$(measure "$program" "${ours[@]}" "$work/long.wav" "${extra[@]}"); b=$(measure "$python" "$top/bench/numpy_measures.py" "$mode" "$work/long.wav" "$work/ref")
    else
      b=$(measure "$python" "$top/bench/numpy_measures.py" "$mode" "$work/long.wav" "$work/ref"); a=$(measure "$program" "${ours[@]}" "$work/long.wav" "${extra[@]}")
    fi
    echo "$a $b" >>"$work/pairs"
  done
  local short_rss
  short_rss=$(measure "$program" "${ours[@]}" "$work/short.wav" "${extra[@]}" | cut -d' ' -f2)
  awk -v title="$title" -v short_rss="$short_rss" "$MEDIAN_AWK"'
  { n++; ratio[n] = $1 / $3; ot[n] = $1; st[n] = $3; orss[n] = $2; srss[n] = $4 }
  END {
    printf "%s: ormelin %.3f s, %.1f MB (60 s: %.1f MB); NumPy/SciPy %.3f s, %.1f MB; time ratio, median of %d pairs: %.3f (goal: at most 0.5)\n",
      title, median(ot, n), median(orss, n) / 1024, short_rss / 1024, median(st, n), median(srss, n) / 1024, n, median(ratio, n)
  }' "$work/pairs"
}

echo "600 s at 48000 Hz, 28125 blocks, threads: ${threads:-one per core}"
compare "--spectrum against welch" spectrum --spectrum "$work/s.csv"
compare "--peaks against rfft's strongest bin" peaks --peaks "$work/p.csv"
compare "both in one run" both --spectrum "$work/s.csv" --peaks "$work/p.csv"
