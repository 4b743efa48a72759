#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from the seeds in
# tests/fuzz/seeds; a finding is written to build/fuzz/findings and fails
# the run.
#   scripts/fuzz.sh [seconds per target]     (after a build in build/fuzz)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
findings="$top/build/fuzz/findings"
mkdir -p "$findings"
status=0
for target in rate_text text_routines sound_file; do
  corpus=$(mktemp -d)
  cp "$top/tests/fuzz/seeds/$target/"* "$corpus/"
  # Leaks inside the system's codec libraries are theirs (see the list).
  if LSAN_OPTIONS=suppressions="$top/tests/sanitizer/lsan.supp":print_suppressions=0 \
     "$top/build/fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
       -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" >"$findings/$target.log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$findings/$target.log")
    echo "fuzz_$target: $runs inputs in $seconds s, no finding"
  else
    echo "fuzz_$target: FINDING (see $findings)"; tail -20 "$findings/$target.log"
    status=1
  fi
  rm -rf "$corpus"
done
exit $status
