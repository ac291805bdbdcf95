#!/usr/bin/env bash
# Runs the benchmarks on two builds of the program side by side, in one run: BEFORE and AFTER are
# build folders (cmake -B DIR, RelWithDebInfo) of two commits. Where a benchmark starts the program
# as a process, this tree's benchmark (AFTER's) runs against both programs, so both are measured
# the same way; where it is linked with the program's code (memory, send latency, the voice),
# each build's own benchmark runs.
#
#   bench/before_after.sh BEFORE AFTER SECTION...
#
# Sections (each prints its own figures; those marked J want a JACK server, so run them as
#   flock /tmp/zephyra-jack.lock scripts/jack-test-server.sh run bench/before_after.sh B A startup):
#   startup   J  start-up offscreen and under a private Xvfb with a client kept (startup_bench)
#   resident     resident memory at the window, no JACK server reachable (RUNS, default 20)
#   memory       heap after 3,000 open/close cycles of each window (memory_cycle_bench; CYCLES)
#   send      J  key -> note-on frame time, DIN pacing and as fast as possible (send_latency_bench)
#   idle      J  idle CPU, nothing open, offscreen and under Xvfb, with and without the blink
#   first     J  the first message after start-up (first_message_bench)
#   keyboard  J  keyboard -> first audio frame of the built-in voice (keyboard_latency_bench)
#   voice     J  the voice's CPU for six held notes beside amsynth on the same server (voice_cpu_bench)
#   synth        the voice's CPU offline (synth_bench) and zephyra-render's speed for six voices
set -uo pipefail

[ $# -ge 3 ] || { sed -n '2,20p' "$0"; exit 2; }
B=$(cd "$1" && pwd)
A=$(cd "$2" && pwd)
shift 2
HERE=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-20}
CYCLES=${CYCLES:-3000}

say() { printf '\n### %s\n' "$*"; }

# AFTER's process-starting benchmark, copied beside BEFORE's program (it runs ../zephyra from
# where it lies).
beside_before() {
  cp -f "$A/bench/$1" "$B/bench/$1.after"
  echo "$B/bench/$1.after"
}

# "zephyra: shown rss=..." from one start of PROGRAM that quits when shown, with no JACK server.
resident_once() {
  local cfg
  cfg=$(mktemp -d)
  mkdir -p "$cfg/zephyra"
  env -u DISPLAY XDG_CONFIG_HOME="$cfg" QT_QPA_PLATFORM=offscreen ZEPHYRA_BENCH_QUIT_WHEN_SHOWN=1 \
    JACK_DEFAULT_SERVER=zephyra-no-server JACK_NO_START_SERVER=1 timeout 30 "$1" 2>/dev/null |
    sed -n 's/.*zephyra: shown rss=\([0-9]*\).*/\1/p' | head -n 1
  rm -rf "$cfg"
}

median() { sort -n | awk '{v[NR]=$1} END {if (NR) print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

for section in "$@"; do
  case "$section" in
  startup)
    say "start-up, BEFORE ($B/zephyra) with AFTER's startup_bench"
    "$(beside_before startup_bench)" --runs "$RUNS"
    say "start-up, AFTER ($A/zephyra)"
    "$A/bench/startup_bench" --runs "$RUNS"
    ;;
  resident)
    say "resident at the window, offscreen, no JACK server (MiB, median of $RUNS, alternating)"
    : >/tmp/zephyra-resident.$$
    for i in $(seq "$RUNS"); do
      for who in before after base; do
        case $who in before) p=$B/zephyra ;; after) p=$A/zephyra ;; base) p=$A/bench/qt_menu_baseline ;; esac
        echo "$who $(resident_once "$p")" >>/tmp/zephyra-resident.$$
      done
    done
    for who in before after base; do
      printf '%-7s %s MiB\n' "$who" "$(awk -v w=$who '$1==w && $2 {print $2/1024}' /tmp/zephyra-resident.$$ | median)"
    done
    rm -f /tmp/zephyra-resident.$$
    ;;
  memory)
    # Each window alone (--only), three at a time; the windows are those each build's bench knows.
    for side in B A; do
      dir=${!side}
      src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
      say "memory per window, $side ($dir), $CYCLES cycles each"
      sed -n 's/^ *{"\([^"]*\)",.*/\1/p' "$src/bench/memory_cycle_bench.cpp" |
        xargs -P 3 -I{} sh -c 'printf "%-22s %s\n" "$2" "$(QT_QPA_PLATFORM=offscreen "$0/bench/memory_cycle_bench" --only "$2" --cycles "$1" 2>&1 | grep "^after [0-9]* cycles")"' "$dir" "$CYCLES" {}
    done
    ;;
  send)
    for pacing in din fast; do
      if [ -x "$B/bench/send_latency_bench" ]; then
        say "send latency, BEFORE, pacing $pacing"
        "$B/bench/send_latency_bench" --notes 200 --pacing $pacing
      fi
      say "send latency, AFTER, pacing $pacing"
      "$A/bench/send_latency_bench" --notes 200 --pacing $pacing
    done
    ;;
  idle)
    for x in "" --xvfb; do
      say "idle CPU ${x:-offscreen}: AFTER and BEFORE (--also) alternating, blink on and off"
      "$A/bench/idle_cpu_bench" --seconds ${IDLE_SECONDS:-10} --runs ${IDLE_RUNS:-2} $x --no-blink --program "$A/zephyra" --also "$B/zephyra"
    done
    ;;
  first)
    say "first message, BEFORE with AFTER's first_message_bench"
    "$(beside_before first_message_bench)" --runs 10
    say "first message, AFTER"
    "$A/bench/first_message_bench" --runs 10
    ;;
  keyboard)
    say "keyboard -> first audio frame, AFTER (BEFORE has no Keyboard Input)"
    "$A/bench/keyboard_latency_bench" --notes 30
    ;;
  voice)
    say "six held notes on JACK: AFTER's voice beside amsynth"
    "$A/bench/voice_cpu_bench" --seconds 10 --runs 3
    ;;
  synth)
    for side in B A; do
      dir=${!side}
      say "synth_bench, $side ($dir)"
      "$dir/bench/synth/synth_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
      # One held note (the before build's zephyra-render has no --notes) and, where it can, six.
      render=$(find "$dir" -name zephyra-render -type f | head -n 1)
      tone=$HERE/tests/fixtures/tones/stab-orch.syx
      out=$(mktemp --suffix=.wav)
      for notes in 60 48,55,60,64,67,72; do
        if [ "$notes" = 60 ]; then args=(--note 60); else args=(--notes "$notes"); fi
        "$render" "$tone" "${args[@]}" --length 1 -o "$out" >/dev/null 2>&1 || { echo "zephyra-render, $side: no ${args[0]}"; continue; }
        say "zephyra-render, $side: notes $notes held 60 s + 1 s release, three times"
        for i in 1 2 3; do
          /usr/bin/time -f "%e %U" "$render" "$tone" "${args[@]}" --length 60 --release 1 -o "$out" 2>&1 >/dev/null |
            awk '{printf "  %.3f s wall, %.3f s user: %.0fx real time (wall)\n", $1, $2, 61/$1}'
        done
      done
      rm -f "$out"
    done
    ;;
  *) echo "unknown section $section" >&2; exit 2 ;;
  esac
done
