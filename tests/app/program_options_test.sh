#!/usr/bin/env bash
# The program's own options, on the program as built and with no display to
# connect to: --help and --version print to standard output and exit 0, an
# unknown option, a second recording or --loop or --mute without one prints one line
# and where to find the help to standard error (not the whole help) and
# exits 2,
# and the toolkit's options are let through to it.
#   tests/app/program_options_test.sh <ormelin binary> <version>
set -u
program=$1 version=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
passed=0 failed=0

run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$out" 2>"$err"; }

expect() {  # name, wanted exit code, wanted first line of stdout, wanted first line of stderr, arguments...
  local name=$1 code=$2 first_out=$3 first_err=$4
  shift 4
  run "$@"
  local got=$?
  local got_out got_err
  got_out=$(head -n1 "$out") got_err=$(head -n1 "$err")
  if [ "$got" = "$code" ] && [ "$got_out" = "$first_out" ] && [ "$got_err" = "$first_err" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED $name: exit $got (wanted $code), stdout '$got_out' (wanted '$first_out'), stderr '$got_err' (wanted '$first_err')"
  fi
}

usage="Usage: ormelin [-h | --help] [-v | --version] [toolkit options] [--loop] [--mute] [FILE]"
expect "--help" 0 "$usage" "" --help
expect "-h" 0 "$usage" "" -h
expect "--version" 0 "ormelin $version" "" --version
expect "-v after a toolkit option" 0 "ormelin $version" "" -style Fusion -v
expect "--help after an unknown option" 0 "$usage" "" --bogus --help
expect "unknown option" 2 "" "ormelin: unknown option or argument '--bogus'" --bogus
expect "two recordings" 2 "" "ormelin: one sound file at a time, not 'a.wav' and 'b.wav'" a.wav b.wav
expect "--loop without a recording" 2 "" "ormelin: --loop needs a sound file to play" --loop
expect "--mute without a recording" 2 "" "ormelin: --mute needs a sound file to show" --mute
expect "toolkit option without its value" 2 "" "ormelin: unknown option or argument '-platform'" -platform
run --bogus
[ "$(cat "$err")" = "ormelin: unknown option or argument '--bogus'
Try 'ormelin --help' for more information." ] || { failed=$((failed + 1)); echo "FAILED: a wrong command line says more than its line and where the help is: $(cat "$err")"; }
grep -q "^  -v, --version" <(run --help; cat "$out") || { failed=$((failed + 1)); echo "FAILED: --help lists no --version"; }
grep -q "^  --record FILE" <(run --help; cat "$out") || { failed=$((failed + 1)); echo "FAILED: --help lists no --record"; }
grep -q "^  --mute" <(run --help; cat "$out") || { failed=$((failed + 1)); echo "FAILED: --help lists no --mute"; }
grep -q "Alt+Left" <(run --help; cat "$out") || { failed=$((failed + 1)); echo "FAILED: --help lists no playback keys"; }

# --record is refused before the window, in one line: a name of no kind, a
# file that is there, a missing folder, beside a file to show.
scratch=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$scratch"' EXIT
echo "kept" >"$scratch/there.wav"
expect "--record of no kind" 2 "" "ormelin: --record: '$scratch/take.mp3' names no kind of sound file (.flac, .wav, .ogg, .aiff, .aif, .w64 or .caf)" --record "$scratch/take.mp3"
expect "--record of a file that is there" 2 "" "ormelin: --record: '$scratch/there.wav' exists; a recording never replaces a file" --record "$scratch/there.wav"
expect "--record in a missing folder" 2 "" "ormelin: --record: '$scratch/none/take.wav' cannot be made in $scratch/none: No such file or directory" --record "$scratch/none/take.wav"
expect "--record beside a file to show" 2 "" "ormelin: --record keeps the live input; it does not take a sound file to show ('a.wav')" --record "$scratch/take.wav" a.wav
expect "--record without its file" 2 "" "ormelin: --record needs the sound file to write" --record
[ "$(cat "$scratch/there.wav")" = "kept" ] || { failed=$((failed + 1)); echo "FAILED: --record touched the file that was there"; }
[ ! -e "$scratch/take.wav" ] && [ ! -e "$scratch/take.mp3" ] || { failed=$((failed + 1)); echo "FAILED: a refused --record made a file"; }

# The toolkit's own options reach it: here it starts on the offscreen
# platform, where an unknown option would have ended it at once. Started
# means its window was made: the window's creation starts the device
# worker, a thread the program names.
env -u DISPLAY "$program" -platform offscreen -style=Fusion --reverse >/dev/null 2>&1 &
pid=$!
started=no
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  if grep -qx device-worker /proc/"$pid"/task/*/comm 2>/dev/null && grep -q libqoffscreen /proc/"$pid"/maps; then
    started=yes
    break
  fi
  sleep 0.1
done
if [ "$started" = yes ] && kill -0 "$pid" 2>/dev/null; then passed=$((passed + 1)); else
  failed=$((failed + 1)); echo "FAILED toolkit options: the program did not start its window on the offscreen platform"; fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
