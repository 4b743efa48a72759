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
refused() {  # run folder; true when stop refuses it and the victim survives
  ORMELIN_TEST_RUN=$1 "$servers" stop >/dev/null 2>&1 && return 1
  test -f "$scratch/victim/keep"
}
mkdir -p "$scratch/victim" "$TMPDIR/ormelin-test.unmarked" "$TMPDIR/ormelin-test.othermark"
touch "$scratch/victim/keep"
echo "$TMPDIR/ormelin-test.elsewhere" >"$TMPDIR/ormelin-test.othermark/run.mark"
ln -s "$scratch/victim" "$TMPDIR/ormelin-test.link"
echo "$TMPDIR/ormelin-test.link" >"$scratch/victim/run.mark"
check "stop: .. after the prefix" refused "$TMPDIR/ormelin-test.x/../../victim"
check "stop: a / after the prefix" refused "$TMPDIR/ormelin-test.unmarked/../../victim"
check "stop: no mark" refused "$TMPDIR/ormelin-test.unmarked"
check "stop: another folder's mark" refused "$TMPDIR/ormelin-test.othermark"
check "stop: a link to another folder" refused "$TMPDIR/ormelin-test.link"
check "stop: not the prefix" refused "$scratch/victim"
check "stop: the unmarked folder is still there" test -d "$TMPDIR/ormelin-test.unmarked"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
