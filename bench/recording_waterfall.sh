#!/usr/bin/env bash
# The headless export of a recording against sox's spectrogram of the same
# file: a 600 s, 48000 Hz, 16-bit mono recording (a sweep, a tone and noise),
# 28125 blocks of 1024 samples, 513 bins each. The two run alternately, each
# pair in turn starting with the other; printed are the median of the pairs'
# time ratios and each one's peak resident memory, and the export's memory
# for a recording a tenth as long (it should not grow with the length).
# With png, the export writes a PNG instead, and its size is set against
# the BMP's.
#   bench/recording_waterfall.sh [path/to/ormelin] [pairs] [threads] [bmp|png]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=timing.sh
source "$top/bench/timing.sh"
program=${1:-$top/build/tests/ormelin}
pairs=${2:-7}
threads=${3:-}
kind=${4:-bmp}
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
for need in sox /usr/bin/time; do command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -q -n -r 48000 -b 16 -c 1 "$work/long.wav" synth 600 sine 300-9000 sine 1000 whitenoise vol 0.3
sox -q -n -r 48000 -b 16 -c 1 "$work/short.wav" synth 60 sine 300-9000 sine 1000 whitenoise vol 0.3
ormelin=("$program" --waterfall "$work/out.$kind" "$work/long.wav")
[ -n "$threads" ] && ormelin+=(--threads "$threads")
sox_spectrogram=(sox "$work/long.wav" -n spectrogram -x 28125 -y 513 -o "$work/out.png")

measure() { timed_rss "$work/rss" "$@"; }

: >"$work/pairs"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then
    a=$(measure "${ormelin[@]}"); b=$(measure "${sox_spectrogram[@]}")
  else
    b=$(measure "${sox_spectrogram[@]}"); a=$(measure "${ormelin[@]}")
  fi
  echo "$a $b" >>"$work/pairs"
done
short_rss=$(measure "$program" --waterfall "$work/short.$kind" "$work/short.wav" | cut -d' ' -f2)
image_mb=$(awk -v b="$(stat -c %s "$work/out.$kind")" 'BEGIN { printf "%.1f MB", b / 1048576 }')
if [ "$kind" = png ]; then
  "$program" --waterfall "$work/out.bmp" "$work/long.wav"
  image_mb+=", $(awk -v p="$(stat -c %s "$work/out.png")" -v b="$(stat -c %s "$work/out.bmp")" \
    'BEGIN { printf "%.3f", p / b }') of the BMP's bytes"
fi

awk -v pairs="$pairs" -v kind="$kind" -v short_rss="$short_rss" -v image="$image_mb" -v threads="${threads:-one per core}" "$MEDIAN_AWK"'
{ n++; ratio[n] = $1 / $3; ot[n] = $1; st[n] = $3; orss[n] = $2; srss[n] = $4 }
END {
  printf "600 s at 48000 Hz, 28125 blocks (image %s), threads: %s, %d alternated pairs\n", image, threads, n
  printf "ormelin --waterfall (%s): median %.3f s, peak RSS %.1f MB (60 s recording: %.1f MB)\n", kind, median(ot, n), median(orss, n) / 1024, short_rss / 1024
  printf "sox spectrogram -x 28125 -y 513: median %.3f s, peak RSS %.1f MB\n", median(st, n), median(srss, n) / 1024
  printf "time ratio ormelin / sox, median of pairs: %.3f (goal: at most 0.5)\n", median(ratio, n)
}' "$work/pairs"
