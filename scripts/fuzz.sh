#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from the seeds in
# tests/fuzz/seeds; a finding is written to build/fuzz/findings and fails
# the run. The targets run side by side, as many at once as there are cores,
# so that each has a core of its own for its whole time.
#   scripts/fuzz.sh [seconds per target]     (after a build in build/fuzz)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
findings="$top/build/fuzz/findings"
mkdir -p "$findings"
targets=(rate_text text_routines sound_file)
at_once=$(nproc)

fuzz_one() {  # target; prints its one line, its log's end on a finding
  local target=$1 corpus runs
  corpus=$(mktemp -d)
  cp "$top/tests/fuzz/seeds/$target/"* "$corpus/"
  # Leaks inside the system's codec libraries are theirs (see the list).
  if LSAN_OPTIONS=suppressions="$top/tests/sanitizer/lsan.supp":print_suppressions=0 \
     "$top/build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
       -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" >"$findings/$target.log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$findings/$target.log")
    echo "fuzz_$target: $runs inputs in $seconds s, no finding" >"$findings/$target.result"
    rm -rf "$corpus"
    return 0
  fi
  { echo "fuzz_$target: FINDING (see $findings)"; tail -20 "$findings/$target.log"; } >"$findings/$target.result"
  rm -rf "$corpus"
  return 1
}

status=0
pids=()
for target in "${targets[@]}"; do
  # A free core first.
  while [ "${#pids[@]}" -ge "$at_once" ]; do
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  done
  fuzz_one "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in "${targets[@]}"; do cat "$findings/$target.result"; done
exit $status
