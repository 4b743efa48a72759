#!/usr/bin/env bash
# The program's CPU while it records and while its input is gone (the test
# server stopped), three alternated rounds of 10 s, from the threads' run
# times. Under the run's own test servers; the built program in
# build/tests/stage.   bench/input_loss_cpu.sh
cd "$(dirname "$0")/.."
source scripts/test-servers.sh start >/dev/null
sox -q -n -r 48000 -c 1 -b 16 "$ORMELIN_TEST_RUN/tone.wav" synth 120 sine 1000 gain -3
paplay -d test_sink "$ORMELIN_TEST_RUN/tone.wav" & PL=$!
QT_QPA_PLATFORM=xcb build/tests/stage/bin/ormelin 2>/dev/null & P=$!
ns() { local t=0; for f in /proc/$P/task/*/schedstat; do read a b c < $f; t=$((t+a)); done; echo $t; }
sleep 4
for round in 1 2 3; do
a=$(ns); sleep 10; b=$(ns); echo "recording: $(( (b-a)/1000000 )) ms of CPU in 10 s"
scripts/test-servers.sh sound-stop; kill $PL 2>/dev/null
sleep 2; a=$(ns); sleep 10; b=$(ns); echo "waiting:   $(( (b-a)/1000000 )) ms of CPU in 10 s"
scripts/test-servers.sh sound-start; paplay -d test_sink "$ORMELIN_TEST_RUN/tone.wav" & PL=$!
sleep 3
done
kill $P $PL; wait $P
scripts/test-servers.sh stop
