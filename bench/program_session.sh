# Sourced by the measuring scripts: starts the test servers and the program
# under the virtual display at a chosen rate, with an optional tone playing;
# everything is stopped when the script exits.
#   start_program <binary> <rate> <tone seconds> [tone hertz, none for silence]
# Sets: program (its pid), window (its X window id).
#   choose_rate <window> <rate>    the rate box, by the keyboard, from the starting 6000 (a listed
#                                  rate, or one typed in front of a listed one: 96000)

# For the scripts that compare two ways of running the staged program over
# alternated pairs: the program (binary, refused when it is not built), the
# test servers, a folder of the run's own (work), and a 2 kHz tone at
# -3 dBFS played into the test sink (player) for as long as the pairs take;
# all of it stopped and removed when the script exits. Needs pairs and
# seconds set.
start_pairs_session() {
  binary=$top/build/tests/stage/bin/ormelin
  [ -x "$binary" ] || { echo "missing $binary: run scripts/test.sh first" >&2; exit 2; }
  # shellcheck source=../scripts/test-servers.sh
  source "$top/scripts/test-servers.sh" start >/dev/null
  work=$(mktemp -d)
  trap 'kill "${player:-}" "${program:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop >/dev/null; rm -rf "$work"' EXIT
  sox -q -n -r 48000 -c 1 -b 16 "$work/live.wav" synth $(((seconds + 10) * pairs * 2 + 60)) sine 2000 gain -3
  paplay -d test_sink "$work/live.wav" &
  player=$!
}

# Every thread's time on a CPU so far, in nanoseconds.
run_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f", sum }'
}

# The program started as $program, after 3 s to settle: what the command
# sample prints, before and after $seconds s, in two files; then it is ended.
sample_settled() {  # sample, file before, file after
  sleep 3
  "$1" >"$2"
  sleep "$seconds"
  "$1" >"$3"
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=
}

# The nanoseconds the program started as $program runs in $seconds s after
# 3 s to settle; then it is ended.
measure_settled() {
  local samples
  samples=$(mktemp -d)
  sample_settled program_ns "$samples/before" "$samples/after"
  echo $(($(cat "$samples/after") - $(cat "$samples/before")))
  rm -rf "$samples"
}
program_ns() { run_ns "$program"; }

# The median of the numbers on standard input, a number a line, printed in
# the format given (%.3f by default).
median() {
  sort -g | awk -v format="${1:-%.3f}" '{ v[NR] = $1 }
    END { printf format, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Alternated pairs of `measure MODE` (each pair in turn starting with the
# other mode): "first second" a line in the file, each pair printed as it
# comes, as percentages of one core over $seconds s.
alternate_pairs() {  # first mode, second mode, file
  local i a b
  : >"$3"
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then a=$(measure "$1"); b=$(measure "$2")
    else b=$(measure "$2"); a=$(measure "$1"); fi
    echo "$a $b" >>"$3"
    awk -v a="$a" -v b="$b" -v s="$seconds" -v na="$1" -v nb="$2" \
      'BEGIN { printf "pair: %s %.3f %%, %s %.3f %% of one core, ratio %.3f\n", na, a / s / 1e7, nb, b / s / 1e7, a / b }'
  done
}

# The median of the ratios of the pairs in a file, a pair "a b" a line.
median_ratio() {
  awk '{ print $1 / $2 }' "$1" | median
}

choose_rate() {
  local window=$1 rate=$2 steps=0 r listed=6000 prefix="" keys=(Tab)
  # A rate off the list is typed in front of a listed one that ends it
  # (96000: "9" before 6000), so that the box's text changes once, straight
  # to the rate (every edit of the box is a rate change).
  for r in 6000 8000 11025 16000 22050 32000 32075 44100 48000; do
    [ "$r" = "$rate" ] && listed=$r && prefix="" && break
    [ "${rate%"$r"}" != "$rate" ] && listed=$r && prefix=${rate%"$r"}
  done
  [ "$listed" = "$rate" ] || [ -n "$prefix" ] || { echo "choose_rate: cannot reach $rate" >&2; return 1; }
  # The list runs from 48000 down to the starting 6000: up by steps.
  for r in 8000 11025 16000 22050 32000 32075 44100 48000; do
    [ "$listed" -ge "$r" ] && steps=$((steps + 1))
  done
  for _ in $(seq "$steps"); do keys+=(Up); done
  [ -z "$prefix" ] || keys+=(Home $(echo "$prefix" | sed 's/./& /g'))
  [ "${#keys[@]}" -gt 1 ] || return 0
  xdotool windowfocus --sync "$window" key --delay 100 "${keys[@]}"
}

start_program() {
  local binary=$1 rate=$2 tone_seconds=$3 hertz=${4:-none}
  # shellcheck source=../scripts/test-servers.sh
  source "$top/scripts/test-servers.sh" start
  session_work=$(mktemp -d)
  trap 'kill "${player:-}" "${program:-}" 2>/dev/null || true; "$top/scripts/test-servers.sh" stop; rm -rf "$session_work"' EXIT
  if [ "$hertz" != none ]; then
    sox -q -n -r 48000 -c 1 -b 16 "$session_work/tone.wav" synth "$tone_seconds" sine "$hertz" gain -3
    paplay -d test_sink "$session_work/tone.wav" & player=$!
  fi
  QT_QPA_PLATFORM=xcb "$binary" & program=$!
  window=$(xdotool search --sync --onlyvisible --name '^Ormelin$' | tail -1)
  choose_rate "$window" "$rate"
  sleep 3  # the first blocks take a moment to come from the server
}
