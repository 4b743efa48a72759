#!/usr/bin/env bash
# Starts or stops the servers the end-to-end tests need: a PulseAudio server
# with a null sink whose monitor is the default input, and a virtual X display.
#   source scripts/test-servers.sh start   # exports XDG_RUNTIME_DIR, PULSE_SERVER, DISPLAY
#   scripts/test-servers.sh start-pulse             # the sound server alone, again
#   scripts/test-servers.sh stop
set -u

ORMELIN_TEST_RUNTIME=${ORMELIN_TEST_RUNTIME:-/tmp/ormelin-test-runtime}
ORMELIN_TEST_DISPLAY=${ORMELIN_TEST_DISPLAY:-:97}

start_pulse() {
  mkdir -p "$ORMELIN_TEST_RUNTIME" && chmod 700 "$ORMELIN_TEST_RUNTIME"
  export XDG_RUNTIME_DIR="$ORMELIN_TEST_RUNTIME"
  export PULSE_RUNTIME_PATH="$ORMELIN_TEST_RUNTIME/pulse"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  pulseaudio --kill >/dev/null 2>&1 || true
  for _ in $(seq 50); do pulseaudio --check >/dev/null 2>&1 || break; sleep 0.1; done
  pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=test_sink rate=48000 channels=1" \
    --log-target=file:"$ORMELIN_TEST_RUNTIME/pulse.log" >/dev/null 2>&1
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink test_sink
  pactl set-default-source test_sink.monitor
}

start_servers() {
  start_pulse
  if command -v Xvfb >/dev/null 2>&1; then
    Xvfb "$ORMELIN_TEST_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >"$ORMELIN_TEST_RUNTIME/xvfb.log" 2>&1 &
    echo $! >"$ORMELIN_TEST_RUNTIME/xvfb.pid"
    export DISPLAY="$ORMELIN_TEST_DISPLAY"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; [ -e "/tmp/.X11-unix/X${ORMELIN_TEST_DISPLAY#:}" ] && break; sleep 0.1; done
  fi
}

stop_servers() {
  export XDG_RUNTIME_DIR="$ORMELIN_TEST_RUNTIME"
  export PULSE_RUNTIME_PATH="$ORMELIN_TEST_RUNTIME/pulse"
  pulseaudio --kill >/dev/null 2>&1 || true
  if [ -f "$ORMELIN_TEST_RUNTIME/xvfb.pid" ]; then
    kill "$(cat "$ORMELIN_TEST_RUNTIME/xvfb.pid")" >/dev/null 2>&1 || true
    rm -f "$ORMELIN_TEST_RUNTIME/xvfb.pid"
  fi
}

case "${1:-}" in
  start) start_servers ;;
  start-pulse) start_pulse ;;
  stop) stop_servers ;;
  *) echo "usage: $0 start|start-pulse|stop" >&2; return 2 2>/dev/null || exit 2 ;;
esac
