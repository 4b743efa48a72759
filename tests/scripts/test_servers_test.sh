#!/usr/bin/env bash
# The test servers' own promises: a run has a display of its own or does not
# start, and stop removes only a folder that a start made. Runs in a private
# TMPDIR, so the run that is testing (ORMELIN_TEST_RUN) is never touched.
#   tests/scripts/test_servers_test.sh <source folder>
set -u
servers=$1/scripts/test-servers.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch/tmp
mkdir -p "$TMPDIR"
passed=0 failed=0
check() {  # name, condition...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $name"; fi
}

# Without Xvfb the start fails, says why, makes no folder and keeps no DISPLAY.
mkdir "$scratch/bin"
for tool in dirname mktemp chmod cat tr; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done
out=$(PATH=$scratch/bin DISPLAY=:4242 WAYLAND_DISPLAY=wayland-7 /bin/bash -c \
  'source "$1" start; echo "status $? display ${DISPLAY-unset} wayland ${WAYLAND_DISPLAY-unset}"' _ "$servers" 2>&1)
check "no Xvfb: the start fails" grep -q "status 1 display unset wayland unset" <<<"$out"
check "no Xvfb: the message names it" grep -q "Xvfb is not installed" <<<"$out"
check "no Xvfb: no run folder" test -z "$(ls -A "$TMPDIR")"

# Stop refuses every folder that a start did not make, and leaves it whole.
# Each folder carries everything a run's folder has but the one thing its
# case is about, so that only the guard named refuses it.
refused() {  # run folder; true when stop refuses it and the folder survives
  ORMELIN_TEST_RUN=$1 "$servers" stop >/dev/null 2>&1 && return 1
  test -f "$1/keep"
}
marked() {  # folder, the mark to write: a folder as a start leaves it
  mkdir -p "$1"
  touch "$1/keep"
  echo "$2" >"$1/run.mark"
}
mkdir -p "$TMPDIR/ormelin-test.a" "$TMPDIR/ormelin-test.b"
marked "$TMPDIR/victim-dotdot" "$TMPDIR/ormelin-test.a/../victim-dotdot"
marked "$TMPDIR/ormelin-test.b/inner" "$TMPDIR/ormelin-test.b/inner"
marked "$scratch/victim" victim
mkdir -p "$TMPDIR/ormelin-test.unmarked" && touch "$TMPDIR/ormelin-test.unmarked/keep"
marked "$TMPDIR/ormelin-test.othermark" "$TMPDIR/ormelin-test.elsewhere"
marked "$scratch/linked" "$TMPDIR/ormelin-test.link"
ln -s "$scratch/linked" "$TMPDIR/ormelin-test.link"
check "stop: .. after the prefix" refused "$TMPDIR/ormelin-test.a/../victim-dotdot"
check "stop: a / after the prefix" refused "$TMPDIR/ormelin-test.b/inner"
check "stop: no mark" refused "$TMPDIR/ormelin-test.unmarked"
check "stop: another folder's mark" refused "$TMPDIR/ormelin-test.othermark"
check "stop: a link to another folder" refused "$TMPDIR/ormelin-test.link"
# (a name with no "/" at all, from its own folder: only the prefix check is left to refuse it)
check "stop: not the prefix" sh -c 'cd "$1" && shift && "$@"' _ "$scratch" bash -c "$(declare -f refused); scratch=$scratch servers=$servers refused victim"
# And a folder that a start made is stopped and removed.
marked "$TMPDIR/ormelin-test.Real1" "$TMPDIR/ormelin-test.Real1"
ORMELIN_TEST_RUN=$TMPDIR/ormelin-test.Real1 "$servers" stop >/dev/null 2>&1
check "stop: a run's own folder is removed" test ! -e "$TMPDIR/ormelin-test.Real1"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
