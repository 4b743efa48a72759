# Sourced by the measuring scripts: starts the test servers and the program
# under the virtual display at a chosen rate, with an optional tone playing;
# everything is stopped when the script exits.
#   start_program <binary> <rate> <tone seconds> [tone hertz, none for silence]
# Sets: program (its pid), window (its X window id).
#   choose_rate <window> <rate>    the rate box, by the keyboard, from the starting 6000

choose_rate() {
  local window=$1 rate=$2 steps=0 r keys=(Tab)
  # The list runs from 48000 down to the starting 6000: up by steps.
  for r in 8000 11025 16000 22050 32000 32075 44100 48000; do
    [ "$rate" -ge "$r" ] && steps=$((steps + 1))
  done
  [ "$steps" -gt 0 ] || return 0
  for _ in $(seq "$steps"); do keys+=(Up); done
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
