#!/usr/bin/env bash
# The servers of one test run, private to it: a fresh temporary folder, a
# virtual X display on a number the X server picks, a session bus, and a
# sound server of the machine's own kind (scripts/sound-system.sh) with a
# null sink whose monitor is the default input. Whatever else runs on the
# machine (the user's own sound server and display, another test run) is
# never touched: every process here is stopped, frozen or killed by the
# process id this run recorded, and only if it carries this run's mark.
#   source scripts/test-servers.sh start  # exports ORMELIN_TEST_RUN, DISPLAY, XDG_RUNTIME_DIR, PULSE_SERVER, ...
#   scripts/test-servers.sh stop          # stops everything the run started and removes its folder
# For the fault tests, on the run in ORMELIN_TEST_RUN:
#   scripts/test-servers.sh sound-stop | sound-start | sound-freeze | sound-thaw
# For the Wayland tests: scripts/test-servers.sh wayland-start | wayland-stop
# For the Slurm tests: scripts/test-servers.sh slurm-start | slurm-stop (then
# SLURM_CONF=$ORMELIN_TEST_RUN/slurm/slurm.conf)

# The run's folder and the environment every client of the run uses.
export_run_environment() {
  local run=$1
  export ORMELIN_TEST_RUN="$run"
  export XDG_RUNTIME_DIR="$run/runtime"
  export PIPEWIRE_RUNTIME_DIR="$run/runtime"
  export PULSE_RUNTIME_PATH="$run/runtime/pulse"
  export PULSE_SERVER="unix:$run/runtime/pulse/native"
  # No client may start a sound server of its own when ours is down.
  export PULSE_CLIENTCONFIG="$run/pulse-client.conf"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
  # Servers and clients keep their configuration and state (the sound
  # server's cookie, the session manager's default devices) in the run's
  # folder, not in the user's home.
  export XDG_CONFIG_HOME="$run/config"
  export XDG_STATE_HOME="$run/state"
  unset PIPEWIRE_REMOTE PULSE_COOKIE
}

# True when pid is a live process that this run started.
ours() {
  local pid=$1
  { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "ORMELIN_TEST_RUN=$ORMELIN_TEST_RUN"
}

signal_ours() {  # signal, pid files...
  local sig=$1 file pid
  shift
  for file in "$@"; do
    [ -f "$file" ] || continue
    for pid in $(cat "$file"); do ours "$pid" && kill "-$sig" "$pid" 2>/dev/null; done
  done
  return 0
}

# Ends the processes listed in the pid files, newest first, and waits for them.
stop_ours() {
  local file pid pids=()
  for file in "$@"; do [ -f "$file" ] && pids=($(cat "$file") "${pids[@]}"); done
  for pid in "${pids[@]}"; do ours "$pid" && kill -CONT "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do ours "$pid" || break; sleep 0.1; done
    ours "$pid" && kill -KILL "$pid" 2>/dev/null
  done
  rm -f "$@"
  return 0
}

wait_for() {  # tries, command...
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Starts a process of the run in the background, with the run's mark and
# without the display (a sound server has no business with it), and
# records its pid.
start_recorded() {  # pid file, log, command...
  local pids=$1 log=$2 pending= saved
  shift 2
  # An ending signal is held back until the pid is recorded: one that came
  # in between would end the run with this process running and unknown to
  # its stop. (The shell runs a trap only between commands.)
  saved=$(trap -p TERM INT HUP QUIT)
  trap 'pending=TERM' TERM
  trap 'pending=INT' INT
  trap 'pending=HUP' HUP
  trap 'pending=QUIT' QUIT
  env -u DISPLAY "$@" </dev/null >>"$log" 2>&1 &
  echo $! >>"$pids"
  trap - TERM INT HUP QUIT
  eval "$saved"
  [ -z "$pending" ] || kill -s "$pending" $$
}

start_pulseaudio() {
  local run=$ORMELIN_TEST_RUN
  # Only the two modules: no sound card, no X11 or D-Bus modules.
  start_recorded "$run/sound.pids" "$run/sound.log" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=test_sink rate=48000 channels=1"
  wait_for 100 pactl info
}

start_pipewire() {
  local run=$ORMELIN_TEST_RUN
  start_recorded "$run/sound.pids" "$run/sound.log" pipewire
  wait_for 100 test -S "$XDG_RUNTIME_DIR/pipewire-0"
  start_recorded "$run/sound.pids" "$run/sound.log" wireplumber
  tail -n 1 "$run/sound.pids" >"$run/session-manager.pid"
  start_recorded "$run/sound.pids" "$run/sound.log" pipewire-pulse
  wait_for 100 pactl info
  # The session manager brings up the default nodes a moment after.
  pactl load-module module-null-sink sink_name=test_sink rate=48000 channels=1 >/dev/null
}

start_sound() {
  local run=$ORMELIN_TEST_RUN kind
  kind=$(cat "$run/sound.kind")
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  "start_$kind"
  wait_for 100 sh -c 'pactl list short sinks | grep -q test_sink' || return 1
  pactl set-default-sink test_sink && pactl set-default-source test_sink.monitor
  # Ready once the monitor is the default input.
  wait_for 100 sh -c 'pactl get-default-source | grep -qx test_sink.monitor' || return 1
  [ "$kind" != pipewire ] || check_session_manager_opens_no_device || return 3
}

# The session manager's device monitors load SPA plugins of their own; with
# its configuration in force it has loaded none of them. Checked, so that a
# version that reads its configuration elsewhere fails the run instead of
# opening the user's sound cards, cameras or Bluetooth devices.
check_session_manager_opens_no_device() {
  local run=$ORMELIN_TEST_RUN pid loaded
  pid=$(cat "$run/session-manager.pid")
  ours "$pid" || { echo "the test session manager is not running; see $run/sound.log" >&2; return 1; }
  loaded=$(grep -oE '[^/ ]*(spa-alsa|spa-bluez5|spa-v4l2|spa-libcamera|libcamera)[^/ ]*\.so[.0-9]*' "/proc/$pid/maps" |
    sort -u | tr '\n' ' ')
  if [ -n "$loaded" ]; then
    echo "the test session manager ($(wireplumber --version 2>/dev/null | grep -o '[0-9][0-9.]*' | head -n 1)) has loaded device plugins: $loaded" >&2
    echo "its configuration in $run/config/wireplumber was not read; the tests would open this machine's devices" >&2
    return 1
  fi
}

stop_sound() { stop_ours "$ORMELIN_TEST_RUN/sound.pids"; }

# A Wayland compositor of the run: weston, in a window on the run's own
# virtual display (so that the tests can give it pointer input through
# xdotool), drawing with its CPU renderer, with its debug protocol on for
# screenshots and the protocol log. Its socket lives in a runtime folder of
# its own: $ORMELIN_TEST_RUN/wayland/ormelin-wayland, the WAYLAND_DISPLAY that
# a client of it is given as a full path.
start_wayland() {
  local run=$ORMELIN_TEST_RUN help backend renderer
  command -v weston >/dev/null 2>&1 ||
    { echo "weston is not installed: the Wayland tests need it (scripts/setup.sh --tests)" >&2; return 1; }
  [ -n "${DISPLAY:-}" ] || { echo "the run has no virtual display for the compositor's window" >&2; return 1; }
  mkdir -p "$run/wayland" && chmod 700 "$run/wayland"
  # Weston 10 names its modules "x11-backend.so" and has "--use-pixman";
  # later releases also take "x11" and "--renderer=pixman".
  help=$(weston --help 2>&1)
  backend=x11-backend.so renderer=--use-pixman
  grep -q 'x11-backend.so' <<<"$help" || backend=x11
  grep -q -- '--renderer=' <<<"$help" && renderer=--renderer=pixman
  env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$run/wayland" \
    weston --backend="$backend" "$renderer" --socket=ormelin-wayland --debug --idle-time=0 \
    --width=800 --height=700 </dev/null >>"$run/wayland.log" 2>&1 &
  echo $! >>"$run/wayland.pids"
  wait_for 100 test -S "$run/wayland/ormelin-wayland" ||
    { echo "the Wayland compositor did not start; see $run/wayland.log:" >&2; tail -n 5 "$run/wayland.log" >&2; return 1; }
}

stop_wayland() { stop_ours "$ORMELIN_TEST_RUN/wayland.pids"; }

# A Slurm cluster of one node, the run's own (for the batch's array tests):
# a munged with a key made for the run, a slurmctld and a slurmd, their
# configuration, state, spool, sockets and logs in $ORMELIN_TEST_RUN/slurm,
# on free ports and the loopback address. Clients find it through
# SLURM_CONF=$ORMELIN_TEST_RUN/slurm/slurm.conf. Slurm's daemons run as root:
# anyone else, or a machine without slurmctld, slurmd and munged, gets exit
# status 4 and the reason.
free_port() {
  local port taken
  taken=$(ss -Htan 2>/dev/null | awk '{ sub(/.*:/, "", $4); print $4 }')
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 40000))
    grep -qx "$port" <<<"$taken" || { echo "$port"; return 0; }
  done
  return 1
}

start_slurm() {
  local run=$ORMELIN_TEST_RUN slurm=$ORMELIN_TEST_RUN/slurm need host control node
  [ "$(id -u)" -eq 0 ] || { echo "Slurm's daemons need root, and this run is not root" >&2; return 4; }
  for need in munged munge slurmctld slurmd sbatch squeue scancel sinfo ss; do
    command -v "$need" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin command -v "$need" >/dev/null 2>&1 ||
      { echo "$need is not installed: the Slurm tests need slurmctld, slurmd, slurm-client and munge (scripts/setup.sh --tests)" >&2; return 4; }
  done
  export PATH=$PATH:/usr/sbin
  mkdir -p "$slurm/state" "$slurm/spool" && chmod 700 "$slurm"
  head -c 1024 /dev/urandom >"$slurm/munge.key" && chmod 400 "$slurm/munge.key"
  start_recorded "$run/slurm.pids" "$slurm/munged.log" munged --foreground --force --key-file="$slurm/munge.key" \
    --socket="$slurm/munge.socket" --pid-file="$slurm/munged.pid" --log-file="$slurm/munged.log" --seed-file="$slurm/munge.seed"
  wait_for 100 test -S "$slurm/munge.socket" || { echo "munged did not start; see $slurm/munged.log" >&2; return 1; }
  host=$(hostname -s)
  control=$(free_port) && node=$(free_port) || { echo "no free port for Slurm" >&2; return 1; }
  cat >"$slurm/slurm.conf" <<CONF
ClusterName=ormelintest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$control
SlurmdPort=$node
AuthType=auth/munge
AuthInfo=socket=$slurm/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
KillWait=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=ormelin NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$slurm/slurm.conf
  start_recorded "$run/slurm.pids" "$slurm/slurmctld.out" slurmctld -D -f "$SLURM_CONF"
  start_recorded "$run/slurm.pids" "$slurm/slurmd.out" slurmd -D -N ormelin -f "$SLURM_CONF"
  # Ready once the node is idle.
  wait_for 300 sh -c 'sinfo -h -N -o %t | grep -qx idle' ||
    { echo "the Slurm node did not come up; see $slurm/slurmctld.log and slurmd.log" >&2; return 1; }
}

stop_slurm() { stop_ours "$ORMELIN_TEST_RUN/slurm.pids"; }

# The private session manager watches no device of the machine (its own
# configuration, read after the defaults and before they take effect): no sound
# card, camera or Bluetooth of the user's is opened by the tests. WirePlumber
# 0.4 reads Lua, 0.5 and later only wireplumber.conf.d; both are written.
write_configuration() {
  local run=$1 wp=$1/config/wireplumber
  echo "autospawn = no" >"$run/pulse-client.conf"
  mkdir -p "$wp/main.lua.d" "$wp/bluetooth.lua.d" "$wp/wireplumber.conf.d" "$run/state"
  cat >"$wp/main.lua.d/51-ormelin-tests.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  echo "bluez_monitor.enabled = false" >"$wp/bluetooth.lua.d/51-ormelin-tests.lua"
  cat >"$wp/wireplumber.conf.d/51-ormelin-tests.conf" <<'CONF'
wireplumber.profiles = {
  main = {
    hardware.audio = disabled
    hardware.bluetooth = disabled
    hardware.video-capture = disabled
    monitor.alsa = disabled
    monitor.alsa-midi = disabled
    monitor.bluez = disabled
    monitor.bluez-midi = disabled
    monitor.v4l2 = disabled
    monitor.libcamera = disabled
  }
}
CONF
}

run_prefix() { echo "${TMPDIR:-/tmp}/ormelin-test."; }

# True when run is a folder that a start of this script made: the prefix and
# mktemp's suffix (no "/" or ".." after it), a real directory of this user,
# holding the mark that start wrote into it.
is_our_run_folder() {
  local run=$1 prefix suffix
  prefix=$(run_prefix)
  case "$run" in "$prefix"*) ;; *) return 1 ;; esac
  suffix=${run#"$prefix"}
  [[ "$suffix" =~ ^[A-Za-z0-9]+$ ]] || return 1
  [ -d "$run" ] && [ ! -L "$run" ] && [ -O "$run" ] && [ -f "$run/run.mark" ] && [ ! -L "$run/run.mark" ] &&
    [ "$(cat "$run/run.mark")" = "$run" ]
}

start_servers() {
  local run here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  # The run's display is its own or there is none: never the caller's.
  unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
  command -v Xvfb >/dev/null 2>&1 ||
    { echo "Xvfb is not installed: the tests need a virtual display of their own (scripts/setup.sh --tests)" >&2; return 1; }
  run=$(mktemp -d "$(run_prefix)XXXXXXXX") || return 1
  chmod 700 "$run"
  echo "$run" >"$run/run.mark"
  export_run_environment "$run"
  write_configuration "$run"
  "$here/sound-system.sh" >"$run/sound.kind"
  # -displayfd: the server takes a free display number and writes it.
  # -noreset: by default the server starts afresh each time its last client
  # leaves, and drops a client that connects just then ("could not connect
  # to display"); the tests' clients come and go all the time.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$run/display" </dev/null >"$run/xvfb.log" 2>&1 &
  echo $! >"$run/xvfb.pids"
  wait_for 100 grep -q '[0-9]' "$run/display" || { echo "the virtual display did not start; see $run/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$run/display")"
  start_recorded "$run/bus.pids" "$run/bus.log" dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/bus"
  wait_for 100 test -S "$run/bus"
  local status=0
  start_sound || status=$?
  [ $status -eq 0 ] || [ $status -eq 3 ] ||
    echo "the test sound server ($(cat "$run/sound.kind")) did not start; see $run/sound.log" >&2
  [ $status -eq 0 ] || return 1
  echo "test servers: display $DISPLAY, $(cat "$run/sound.kind") in $run"
}

stop_servers() {
  local run=${ORMELIN_TEST_RUN:-}
  is_our_run_folder "$run" || { echo "no test run to stop in '$run'" >&2; return 1; }
  stop_ours "$run/slurm.pids" "$run/wayland.pids" "$run/sound.pids" "$run/bus.pids" "$run/xvfb.pids"
  rm -rf "$run"
}

case "${1:-}" in
  start) start_servers ;;
  stop) stop_servers ;;
  sound-start | sound-stop | sound-freeze | sound-thaw | wayland-start | wayland-stop | slurm-start | slurm-stop)
    is_our_run_folder "${ORMELIN_TEST_RUN:-}" || { echo "ORMELIN_TEST_RUN names no test run of this script" >&2; exit 2; }
    export_run_environment "$ORMELIN_TEST_RUN"
    case "$1" in
      sound-start) start_sound ;;
      sound-stop) stop_sound ;;
      sound-freeze) signal_ours STOP "$ORMELIN_TEST_RUN/sound.pids" ;;
      sound-thaw) signal_ours CONT "$ORMELIN_TEST_RUN/sound.pids" ;;
      wayland-start) start_wayland ;;
      wayland-stop) stop_wayland ;;
      slurm-start) start_slurm ;;
      slurm-stop) stop_slurm ;;
    esac
    ;;
  *) echo "usage: $0 start|stop|sound-start|sound-stop|sound-freeze|sound-thaw|wayland-start|wayland-stop|slurm-start|slurm-stop" >&2; return 2 2>/dev/null || exit 2 ;;
esac
