#!/usr/bin/env bash
# A batch of recordings' waterfalls (ormelin --waterfall DIR/ FILE...)
# against sox's spectrogram of each of the same files, run over every core
# with xargs -P: 200 files of 30 s at 48000 Hz, 16-bit mono (a sweep, a tone
# and noise, each its own), 1407 blocks of 1024 samples each. The two run
# alternately, each pair in turn starting with the other; printed is the
# median of the pairs' time ratios.
#   bench/batch_waterfall.sh [path/to/ormelin] [pairs] [files]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=timing.sh
source "$top/bench/timing.sh"
program=${1:-$top/build/tests/ormelin}
pairs=${2:-5}
files=${3:-200}
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 2; }
command -v sox >/dev/null || { echo "needs sox" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/ours" "$work/sox"
for i in $(seq 1 "$files"); do
  sox -q -n -r 48000 -b 16 -c 1 "$work/in/$i.wav" synth 30 sine $((100 + i))-$((4000 + 20 * i)) sine 1000 whitenoise vol 0.3
done
cores=$(nproc)

ours() { "$program" --waterfall "$work/ours/" "$work"/in/*.wav; }
theirs() {
  find "$work/in" -name '*.wav' -print0 |
    xargs -0 -P "$cores" -I{} sh -c 'sox "$1" -n spectrogram -x 1407 -y 513 -o "$2/$(basename "$1" .wav).png"' _ {} "$work/sox"
}

: >"$work/pairs"
alternate_timed ours theirs "$pairs" "$work/pairs"
[ "$(find "$work/ours" -name '*.png' | wc -l)" -eq "$files" ] || { echo "not every image was written" >&2; exit 1; }
awk -v files="$files" -v cores="$cores" "$MEDIAN_AWK"'
{ n++; ratio[n] = $1 / $2; ot[n] = $1; st[n] = $2 }
END {
  printf "%d files of 30 s at 48000 Hz, %d cores, %d alternated pairs\n", files, cores, n
  printf "ormelin --waterfall DIR/ FILE...: median %.3f s\n", median(ot, n)
  printf "sox spectrogram, xargs -P %d: median %.3f s\n", cores, median(st, n)
  printf "time ratio ormelin / sox, median of pairs: %.3f (goal: at most 0.5)\n", median(ratio, n)
}' "$work/pairs"
