#!/usr/bin/env bash
# A private PipeWire for the end-to-end tests: its own runtime folder and session bus, no sound
# card (PipeWire's default configuration has a dummy driver), WirePlumber as session manager.
# JACK clients reach it through PipeWire's own libjack, which the environment puts first on the
# library path (the system libjack stays jackd's). Where Debian's pipewire-pulse is installed, its
# PulseAudio server runs too, on a socket in the same folder (PULSE_SERVER names it).
#
#   scripts/pipewire-test-server.sh run CMD [ARGS...]
#       starts PipeWire, runs CMD in its environment, stops it afterwards (also when CMD fails);
#       exits with CMD's status.
#   eval "$(scripts/pipewire-test-server.sh start)"
#       starts it in the background and prints the export lines: XDG_RUNTIME_DIR,
#       DBUS_SESSION_BUS_ADDRESS, LD_LIBRARY_PATH, ZEPHYRA_PIPEWIRE_STARTED=1, ZEPHYRA_PIPEWIRE_DIR,
#       and PULSE_SERVER when the PulseAudio server runs.
#   scripts/pipewire-test-server.sh stop
#       stops the PipeWire named by those variables.
#   scripts/pipewire-test-server.sh available
#       exits 0 when Debian's pipewire, pipewire-jack and wireplumber are installed.
#
# Option (environment): ZEPHYRA_PIPEWIRE_TIMEOUT (20 s to come up).
set -euo pipefail

TIMEOUT="${ZEPHYRA_PIPEWIRE_TIMEOUT:-20}"
PW_JACK_DIR=""
for d in /usr/lib/*-linux-gnu/pipewire-0.3/jack /usr/lib/pipewire-0.3/jack; do
  if [[ -e "$d/libjack.so.0" ]]; then PW_JACK_DIR="$d"; break; fi
done

die() { echo "pipewire-test-server: $*" >&2; exit 1; }

available() {
  command -v pipewire >/dev/null 2>&1 && command -v wireplumber >/dev/null 2>&1 &&
    command -v dbus-daemon >/dev/null 2>&1 && [[ -n "$PW_JACK_DIR" ]]
}

# The environment of the server in folder DIR.
env_of() {
  local dir="$1"
  printf 'export XDG_RUNTIME_DIR=%q\n' "$dir"
  printf 'export DBUS_SESSION_BUS_ADDRESS=%q\n' "$(head -1 "$dir/bus")"
  printf 'export LD_LIBRARY_PATH=%q\n' "$PW_JACK_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  printf 'export ZEPHYRA_PIPEWIRE_STARTED=1\n'
  printf 'export ZEPHYRA_PIPEWIRE_DIR=%q\n' "$dir"
  printf 'export PIPEWIRE_RUNTIME_DIR=%q\n' "$dir"
  printf 'unset JACK_DEFAULT_SERVER\n'
  if [[ -S "$dir/pulse/native" ]]; then
    printf 'export PULSE_SERVER=%q\n' "unix:$dir/pulse/native"
  else
    printf 'unset PULSE_SERVER\n'
  fi
}

# Does the JACK side of the server in DIR answer (the dummy driver is up)?
answers() {
  local dir="$1"
  (eval "$(env_of "$dir")"; timeout 5 pw-cli ls Node 2>/dev/null | grep -q 'Dummy-Driver')
}

# start -> prints the server's folder.
start_server() {
  available || die "pipewire, pipewire-jack and wireplumber are needed (Debian packages)"
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/zephyra-pw.XXXXXX")"
  chmod 700 "$dir"
  # A session bus of its own: WirePlumber and PipeWire's portal module want one.
  dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 \
    --address="unix:path=$dir/bus-socket" >"$dir/bus" </dev/null
  (
    eval "$(env_of "$dir")"
    unset LD_LIBRARY_PATH
    setsid pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
    echo $! >"$dir/pipewire.pid"
    sleep 0.2
    setsid wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
    echo $! >"$dir/wireplumber.pid"
    if command -v pipewire-pulse >/dev/null 2>&1; then
      setsid pipewire-pulse </dev/null >"$dir/pipewire-pulse.log" 2>&1 &
      echo $! >"$dir/pipewire-pulse.pid"
    fi
  )
  local deadline=$((SECONDS + TIMEOUT))
  until answers "$dir"; do
    if ! kill -0 "$(cat "$dir/pipewire.pid")" 2>/dev/null; then
      cat "$dir/pipewire.log" >&2 || true
      stop_server "$dir"
      die "pipewire exited before it answered"
    fi
    if ((SECONDS >= deadline)); then
      cat "$dir/pipewire.log" >&2 || true
      stop_server "$dir"
      die "pipewire did not answer within ${TIMEOUT} s"
    fi
    sleep 0.1
  done
  # The PulseAudio server's socket (it comes up beside PipeWire; without it PULSE_SERVER stays unset).
  if [[ -f "$dir/pipewire-pulse.pid" ]]; then
    until [[ -S "$dir/pulse/native" ]] || ((SECONDS >= deadline)); do sleep 0.1; done
  fi
  echo "$dir"
}

stop_pid() {
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_server() {
  local dir="$1"
  [[ -n "$dir" && -d "$dir" ]] || return 0
  stop_pid "$(cat "$dir/pipewire-pulse.pid" 2>/dev/null || true)"
  stop_pid "$(cat "$dir/wireplumber.pid" 2>/dev/null || true)"
  stop_pid "$(cat "$dir/pipewire.pid" 2>/dev/null || true)"
  stop_pid "$(sed -n 2p "$dir/bus" 2>/dev/null || true)"
  rm -rf "$dir"
}

cmd="${1:-}"
[[ $# -gt 0 ]] && shift
case "$cmd" in
  available)
    available
    ;;
  start)
    dir="$(start_server)"
    env_of "$dir"
    ;;
  stop)
    stop_server "${ZEPHYRA_PIPEWIRE_DIR:-}"
    ;;
  run)
    [[ $# -gt 0 ]] || die "usage: $0 run CMD [ARGS...]"
    dir="$(start_server)"
    trap 'stop_server "$dir"' EXIT
    trap 'exit 130' INT TERM
    eval "$(env_of "$dir")"
    set +e
    "$@"
    status=$?
    set -e
    exit "$status"
    ;;
  *)
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
