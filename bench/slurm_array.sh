#!/usr/bin/env bash
# The batch in 4 shares, each on a quarter of the cores, against the
# one-machine batch over the same cores: 400 files of 30 s at 48000 Hz,
# 16-bit mono (a sweep, a tone and noise, each its own). The shares run as
# 4 processes at once (--shard K/4, --threads a quarter, each pinned to its
# quarter); the pairs alternate, each in turn starting with the other, into
# empty folders; printed is the median of the pairs' time ratios. Then the
# same as a Slurm array under a Slurm of the bench's own
# (scripts/test-servers.sh slurm-start: root, slurm-wlm and munge), through
# contrib/slurm's script, timed from sbatch to the job's end (squeue polled
# every 0.1 s: sbatch --wait itself polls only every few seconds), so that
# the scheduler's own start is in it.
#   bench/slurm_array.sh [path/to/ormelin] [pairs] [files]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=timing.sh
source "$top/bench/timing.sh"
program=${1:-$top/build/tests/stage/bin/ormelin}
pairs=${2:-5}
files=${3:-400}
[ -x "$program" ] || { echo "no program at $program (build and stage it first)" >&2; exit 2; }
command -v sox >/dev/null || { echo "needs sox" >&2; exit 2; }
# shellcheck source=../scripts/test-servers.sh
source "$top/scripts/test-servers.sh" start >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"; "$top/scripts/test-servers.sh" stop' EXIT
"$top/scripts/test-servers.sh" slurm-start || exit 2
export SLURM_CONF=$ORMELIN_TEST_RUN/slurm/slurm.conf
mkdir "$work/in"
for i in $(seq 1 "$files"); do
  sox -q -n -r 48000 -b 16 -c 1 "$work/in/$i.wav" synth 30 sine $((100 + i))-$((4000 + 10 * i)) sine 1000 whitenoise vol 0.3
done
find "$work/in" -name '*.wav' -print0 >"$work/list"
cores=$(nproc)
quarter=$(( cores / 4 > 0 ? cores / 4 : 1 ))

fresh() { rm -rf "$work/out" && mkdir "$work/out"; }
shards() {
  local k pids=()
  fresh
  for k in 1 2 3 4; do
    taskset -c $(( (k - 1) * quarter ))-$(( k * quarter - 1 )) "$program" --waterfall "$work/out/" \
      --files-from "$work/list" --null --shard "$k/4" --threads "$quarter" & pids+=($!)
  done
  wait "${pids[@]}"
}
one() { fresh; taskset -c 0-$(( 4 * quarter - 1 )) "$program" --waterfall "$work/out/" --files-from "$work/list" --null; }
array() {
  local job
  fresh
  job=$(sbatch --parsable --array=1-4 --cpus-per-task="$quarter" --output="$work/task-%a.log" \
    --export=ALL,PATH="$(dirname "$program")":/usr/bin:/bin \
    "$top/contrib/slurm/ormelin-array.sbatch" "$work/list" "$work/out/") || return 1
  while [ -n "$(squeue -h -j "${job%%;*}" 2>/dev/null)" ]; do sleep 0.1; done
}

: >"$work/pairs"
alternate_timed shards one "$pairs" "$work/pairs"
[ "$(find "$work/out" -name '*.png' | wc -l)" -eq "$files" ] || { echo "the shards did not write every image" >&2; exit 1; }
: >"$work/slurm"
for i in $(seq 1 "$pairs"); do seconds array >>"$work/slurm"; echo >>"$work/slurm"; done
[ "$(find "$work/out" -name '*.png' | wc -l)" -eq "$files" ] || { echo "the array did not write every image" >&2; exit 1; }
awk -v files="$files" -v cores="$cores" -v quarter="$quarter" -v slurm="$(sort -n "$work/slurm" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" "$MEDIAN_AWK"'
{ n++; ratio[n] = $1 / $2; at[n] = $1; ot[n] = $2 }
END {
  printf "%d files of 30 s at 48000 Hz, %d of the %d cores, %d alternated pairs\n", files, 4 * quarter, cores, n
  printf "4 shares at once (--shard K/4), %d cores each: median %.3f s\n", quarter, median(at, n)
  printf "one-machine batch over the same %d cores: median %.3f s\n", 4 * quarter, median(ot, n)
  printf "time ratio shares / one machine, median of pairs: %.3f (goal: at most 1.10)\n", median(ratio, n)
  printf "the same as a Slurm array of 4 tasks, from sbatch to its end: median %.3f s (%.2f x, the scheduler'"'"'s start in it)\n", slurm, slurm / median(ot, n)
}' "$work/pairs"
