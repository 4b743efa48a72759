# Sourced by the benchmarks that time whole commands against a reference:
#   seconds COMMAND...           its wall-clock time, to the microsecond
#   timed_rss FILE COMMAND...    "seconds peak-kilobytes", FILE for /usr/bin/time's record
#   MEDIAN_AWK                   an awk function, median(array, n), for their summaries
#   alternate_timed A B PAIRS FILE  A and B timed in alternated pairs
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.6f", e - s }'
}

timed_rss() {
  local record=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$record" "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }') $(cat "$record")"
}

# shellcheck disable=SC2034
MEDIAN_AWK='
function median(a, n,   i, j, t) {
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}'

# Times two commands (names of functions, each run bare) in turn, pairs
# times, each pair in turn starting with the other; appends "a b" a pair to
# the file.
alternate_timed() {  # first, second, pairs, file
  local first=$1 second=$2 pairs=$3 file=$4 i a b
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then a=$(seconds "$first"); b=$(seconds "$second")
    else b=$(seconds "$second"); a=$(seconds "$first"); fi
    echo "$a $b" >>"$file"
  done
}
