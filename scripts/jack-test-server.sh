#!/usr/bin/env bash
# A private JACK server on the dummy backend for the end-to-end tests and benchmarks (no sound
# card needed, no realtime privileges, works as root and as a user). It runs synchronously
# (--sync): a client made late by a busy machine delays the cycle instead of losing its MIDI.
#
#   scripts/jack-test-server.sh run CMD [ARGS...]
#       starts a server, runs CMD with the server's environment, stops the server afterwards
#       (also when CMD fails or the script is interrupted); exits with CMD's status.
#   eval "$(scripts/jack-test-server.sh start)"
#       starts a server in the background and prints the export lines for it:
#       JACK_DEFAULT_SERVER, ZEPHYRA_JACK_STARTED=1, ZEPHYRA_JACK_PID, JACK_NO_START_SERVER=1.
#   scripts/jack-test-server.sh stop
#       stops the server named by those variables.
#
# Options (environment): ZEPHYRA_JACK_RATE (48000), ZEPHYRA_JACK_PERIOD (128 frames),
# ZEPHYRA_JACK_TIMEOUT (20 s to come up).
set -euo pipefail

RATE="${ZEPHYRA_JACK_RATE:-48000}"
PERIOD="${ZEPHYRA_JACK_PERIOD:-128}"
TIMEOUT="${ZEPHYRA_JACK_TIMEOUT:-20}"

die() { echo "jack-test-server: $*" >&2; exit 1; }

need() { command -v "$1" >/dev/null 2>&1 || die "$1 not found (install the Debian package jackd2)"; }

# Is the server NAME answering?
answers() {
  JACK_NO_START_SERVER=1 timeout 5 jack_lsp -s "$1" >/dev/null 2>&1
}

# JACK keeps a registry of running servers in shared memory with room for only a few; a server
# that was killed (not stopped) leaves its entry behind, and once it is full no server starts
# ("Too many servers already active"). With no server running at all, every entry is stale.
clean_stale_registry() {
  local comm
  for comm in /proc/[0-9]*/comm; do
    case "$(cat "$comm" 2>/dev/null)" in jackd | jackdbus) return 0 ;; esac
  done
  rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.*_zephyra-* /dev/shm/jack_zephyra-* 2>/dev/null || true
}

# Sets name to "zephyra-test-N" with the lowest N that no running server of these scripts holds:
# the names repeat from run to run, so that a server that was killed after all (its entry stays in
# the registry until a server of the same name starts) leaves no entry behind for long. The lock
# file's descriptor stays open in this shell and in the server, which holds it while it runs.
pick_name() {
  local n lock
  for n in $(seq 0 15); do
    lock="${TMPDIR:-/tmp}/zephyra-test-jack-$n.lock"
    exec {slot_fd}>>"$lock"
    if flock -n "$slot_fd"; then
      name="zephyra-test-$n"
      return 0
    fi
    exec {slot_fd}>&-
  done
  die "no free server name (zephyra-test-0..15 are all running)"
}

# start NAME -> prints the pid of the running server, or fails with the server's log.
start_server() {
  local name="$1" log="${TMPDIR:-/tmp}/$1.jackd.log"
  need jackd
  need jack_lsp
  clean_stale_registry
  # setsid: the server keeps running after `start` returns and gets no terminal signals; its
  # output goes to a log file, so it does not hold the caller's $(...) pipe open.
  JACK_NO_START_SERVER=1 setsid jackd -n "$name" --no-realtime --sync -d dummy -r "$RATE" -p "$PERIOD" \
    </dev/null >"$log" 2>&1 &
  local pid=$!
  local deadline=$((SECONDS + TIMEOUT))
  until answers "$name"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$log" >&2 || true
      die "jackd for '$name' exited before it answered"
    fi
    if ((SECONDS >= deadline)); then
      kill -KILL "$pid" 2>/dev/null || true
      cat "$log" >&2 || true
      die "jackd for '$name' did not answer within ${TIMEOUT} s"
    fi
    sleep 0.1
  done
  echo "$pid"
}

# stop PID: SIGTERM, then SIGKILL after 5 s.
stop_server() {
  local pid="$1"
  [[ -n "$pid" ]] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  kill -CONT "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cmd="${1:-}"
[[ $# -gt 0 ]] && shift
case "$cmd" in
  start)
    pick_name
    pid="$(start_server "$name")"
    printf 'export JACK_DEFAULT_SERVER=%q\n' "$name"
    printf 'export ZEPHYRA_JACK_STARTED=1\n'
    printf 'export ZEPHYRA_JACK_PID=%q\n' "$pid"
    printf 'export JACK_NO_START_SERVER=1\n'
    ;;
  stop)
    stop_server "${ZEPHYRA_JACK_PID:-}"
    ;;
  run)
    [[ $# -gt 0 ]] || die "usage: $0 run CMD [ARGS...]"
    pick_name
    pid="$(start_server "$name")"
    trap 'stop_server "$pid"' EXIT
    trap 'exit 130' INT TERM
    set +e
    JACK_DEFAULT_SERVER="$name" ZEPHYRA_JACK_STARTED=1 ZEPHYRA_JACK_PID="$pid" JACK_NO_START_SERVER=1 "$@"
    status=$?
    set -e
    exit "$status"
    ;;
  *)
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
