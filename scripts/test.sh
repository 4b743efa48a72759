#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once as built, once with
# AddressSanitizer and UndefinedBehaviorSanitizer, the capture tests under
# ThreadSanitizer, and the fuzz targets for a bounded time. Starts a virtual
# display and a sound server of its own for the run (scripts/test-servers.sh)
# and stops them afterwards; nothing else on the machine is touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Each step's time, for the split in docs/TESTING.md.
timed() {  # label, command...
  local label=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "-- $label: $(( SECONDS - start )) s"
  return $rc
}
quiet() { "$@" >/dev/null; }
# The re-run in its own mount namespace (below) is told by the namespace
# it came from, which its own must differ from: a sign that no caller sets
# by accident.
in_own_namespace() {
  [ -n "${ORMELIN_OUTER_MOUNTS:-}" ] && [ "$(readlink /proc/self/ns/mnt)" != "$ORMELIN_OUTER_MOUNTS" ]
}
in_own_namespace || unset ORMELIN_OUTER_MOUNTS
[ -n "${ORMELIN_OUTER_MOUNTS:-}" ] || timed "set-up" "$top/scripts/setup.sh" --tests

# The run keeps its shared memory (/dev/shm) apart from the machine's. The
# JACK library, which PortAudio probes as it starts, keeps a lock there: a
# program a test ends while it holds it leaves it held, and every later
# JACK client of the machine hangs on it, the run's own too. As root, the
# rest of the run goes into a mount namespace of its own with an empty
# /dev/shm, gone when the run ends; where that is not permitted (another
# user, a container without the capability), it uses the machine's.
# (Its /dev private first: a mount there must not reach the machine's, and
# the root of a chroot, not a mount point, cannot be made private.)
private_shm='mount --make-rprivate /dev && mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /dev/shm'
if [ -z "${ORMELIN_OUTER_MOUNTS:-}" ] && [ "$(id -u)" -eq 0 ] &&
  unshare --mount --propagation unchanged sh -c "$private_shm" 2>/dev/null; then
  ORMELIN_OUTER_MOUNTS=$(readlink /proc/self/ns/mnt)
  export ORMELIN_OUTER_MOUNTS
  exec unshare --mount --propagation unchanged -- sh -c "$private_shm"' && exec "$@"' sh "$0" "$@"
fi
echo "-- shared memory (/dev/shm): $([ -n "${ORMELIN_OUTER_MOUNTS:-}" ] && echo "the run's own" || echo "the machine's")"

configure_and_build() {  # dir, targets ("all" or a list), extra cmake arguments...
  local dir=$1 targets=$2
  shift 2
  timed "configure $dir" quiet cmake -S "$top" -B "$top/build/$dir" "$@"
  # shellcheck disable=SC2086
  timed "build $dir" quiet cmake --build "$top/build/$dir" -j"$jobs" --target $targets
}

# Debug information is line tables only (-g1) in every tree: enough for a
# report or a debugger to name file and line, and a tenth less to compile.
# The sanitizer and fuzzing trees are built in the background from the
# start, at the lowest priority: in the first tree's build they take only
# the moments a core would idle, and in its end-to-end tests, which mostly
# wait on the sound server and the display, the cores those leave; the
# tests' programs and servers always come first.
sanitizer_builds() {
  configure_and_build asan all -DCMAKE_BUILD_TYPE=Debug -DORMELIN_SANITIZE=address -DORMELIN_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  configure_and_build tsan "test_capture test_platform_ui test_platform_audio test_portaudio_driver test_capture_e2e" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMELIN_SANITIZE=thread -DORMELIN_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  configure_and_build fuzz "fuzz_rate_text fuzz_text_routines fuzz_sound_file" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORMELIN_SANITIZE=fuzzer -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

# The background builds and fuzzing and the run's own display and sound
# server are stopped at the end whatever happens (and only this run's, not one named by
# the caller's environment).
unset ORMELIN_TEST_RUN
builds=
fuzzing=
trap '[ -n "$builds" ] && kill -- "-$builds" 2>/dev/null; [ -n "$fuzzing" ] && kill -- "-$fuzzing" 2>/dev/null; [ -n "${ORMELIN_TEST_RUN:-}" ] && "$top/scripts/test-servers.sh" stop' EXIT

echo "== building"
builds_log="$top/build/sanitizer-builds.log"
mkdir -p "$top/build"
# A process group of its own (job control on), so that the trap stops the
# whole build should the run end early.
set -m
( set -e; renice -n 19 -p "$BASHPID" >/dev/null; sanitizer_builds ) >"$builds_log" 2>&1 </dev/null &
builds=$!
set +m
configure_and_build tests all -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMELIN_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

# shellcheck source=test-servers.sh
servers_start=$SECONDS
source "$top/scripts/test-servers.sh" start
echo "-- servers start: $(( SECONDS - servers_start )) s"
export QT_QPA_PLATFORM=offscreen

# JACK's library, which PortAudio probes as it starts, opens its database in
# /dev/shm under a lock; a client that dies in that moment (a program a test
# ends in its first milliseconds) leaves the lock held, and every later
# PortAudio start hangs on it. Before each stage that starts PortAudio, one
# start shows whether it is so: then what /dev/shm holds is kept under
# build/ (db5.3_stat -N -X A -h DIR names the holder), and in the run's own
# /dev/shm the database is removed, so that the stage starts with a fresh one.
check_portaudio_start() {  # the stage about to run
  timeout 30 "$top/build/tests/tests/portaudio_start" >/dev/null 2>&1 && return 0
  keep_shm "before $1"
  if [ -n "${ORMELIN_OUTER_MOUNTS:-}" ]; then
    rm -rf "/dev/shm/jack_db-$(id -u)"
    echo "-- PortAudio's start hung before $1: JACK's lock held; the run's JACK database removed"
  else
    echo "-- PortAudio's start hung before $1: JACK's lock in the machine's /dev/shm/jack_db-$(id -u) is held" \
      "by a client that died; its tests will fail"
  fi
}
keep_shm() {  # why
  local kept="$top/build/shm-${1// /-}"
  rm -rf "$kept" && mkdir -p "$kept" && cp -a /dev/shm/. "$kept/" 2>/dev/null
  echo "-- /dev/shm ($1) kept in $kept"
}

status=0
echo "== tests"
check_portaudio_start "the unit tests"
timed "ctest tests, unit" ctest --test-dir "$top/build/tests" --output-on-failure -j2 -LE e2e || status=1
check_portaudio_start "the end-to-end tests"
timed "ctest tests, end to end" ctest --test-dir "$top/build/tests" --output-on-failure -L e2e || status=1
echo "== building the sanitizer and fuzzing trees (in the background since the start)"
waited=$SECONDS
built=0
wait "$builds" || built=$?
builds=
cat "$builds_log"
echo "-- waited for them: $(( SECONDS - waited )) s"
[ "$built" -eq 0 ] || { echo "building the sanitizer and fuzzing trees failed"; exit 1; }
echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
check_portaudio_start "the AddressSanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions="$top/tests/sanitizer/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  timed "ctest asan" ctest --test-dir "$top/build/asan" --output-on-failure -j2 || status=1
echo "== capture tests with ThreadSanitizer, the fuzz targets beside them"
# The fuzz targets run for their bounded time at the lowest priority beside
# the ThreadSanitizer tests, which mostly wait on the sound server and the
# display: they take the cores those leave, and the tests always come first.
fuzz_log="$top/build/fuzzing.log"
fuzz_start=$SECONDS
set -m
( renice -n 19 -p "$BASHPID" >/dev/null; exec "$top/scripts/fuzz.sh" "${ORMELIN_FUZZ_SECONDS:-30}" ) >"$fuzz_log" 2>&1 </dev/null &
fuzzing=$!
set +m
# The fake-device capture tests, the hand-off ring between two threads and
# the real device; races inside the sound libraries are suppressed.
check_portaudio_start "the ThreadSanitizer tests"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$top/tests/sanitizer/tsan.supp" \
  timed "ctest tsan" ctest --test-dir "$top/build/tsan" --output-on-failure -L tsan || status=1
echo "== fuzzing"
fuzzed=0
wait "$fuzzing" || fuzzed=$?
fuzzing=
cat "$fuzz_log"
echo "-- fuzzing (beside the ThreadSanitizer tests from their start): $(( SECONDS - fuzz_start )) s"
[ "$fuzzed" -eq 0 ] || status=1
[ "$status" -eq 0 ] || keep_shm "after a failure"
echo "-- whole run: $SECONDS s"
exit $status
