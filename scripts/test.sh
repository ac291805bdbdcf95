#!/usr/bin/env bash
# Builds Zephyra and runs every test (installing what is missing):
#   1. the normal build with warnings as errors: the program, its tools and plug-in, their tests,
#      the end-to-end tests (a private JACK dummy server is started for the MIDI tests; Qt draws
#      offscreen) and the package test (the desktop entry, the metainfo and the Debian package that
#      `cpack -G DEB` builds);
#   2. the checked build (clang, warnings as errors): the headless unit tests under
#      AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets, from one compile of
#      the core (instrumented for both); each fuzz target runs 3 seconds over its seeds. It is
#      built and run at the lowest priority beside the end-to-end tests of the first build, which
#      mostly wait on servers and timers: the processors they leave idle compile it.
# The headless unit tests are built and run once, in the checked build. Each part's line says
# when it began (seconds since the start).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/deps.sh"
JOBS="$(nproc)"
started=$SECONDS
part() { echo "== $* (at $((SECONDS - started)) s)"; }

# Line tables only (-g1) and -O1: stack traces keep their files and lines, the compile takes half
# the time (the built-in voice, real-time code, keeps its own -O2).
BUILD="$ROOT/build/test"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DZEPHYRA_WERROR=ON -DZEPHYRA_UNIT_TESTS=OFF >/dev/null
CHECKED="$ROOT/build/checked"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$CHECKED" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DZEPHYRA_WERROR=ON -DZEPHYRA_SANITIZE=ON -DZEPHYRA_FUZZ=ON \
  -DZEPHYRA_BUILD_GUI=OFF -DZEPHYRA_BUILD_BENCH=OFF -DZEPHYRA_BUILD_LV2=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS"
part "built"

# The checked build, its fuzz targets and its unit tests, at the lowest priority (nice 19) beside
# the end-to-end tests; its report follows theirs.
checked_log="$CHECKED/checked-pass.log"
checked_pass() {
  renice -n 19 -p "$BASHPID" >/dev/null
  if ! cmake --build "$CHECKED" -j "$JOBS" >"$CHECKED/build.log" 2>&1; then
    tail -n 60 "$CHECKED/build.log"
    echo "the checked build failed"
    return 1
  fi
  local st=0
  part "the fuzz targets of the checked build, 3 seconds each over their seeds"
  "$ROOT/scripts/fuzz-seeds.sh" 3 "$CHECKED" || st=1
  part "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$CHECKED" --output-on-failure -j "$JOBS" -L unit || st=1
  return $st
}
checked_pass >"$checked_log" 2>&1 &
checked=$!
pipewire_pass=""
finish() {
  kill "$checked" ${pipewire_pass:-} 2>/dev/null || true
  "$ROOT/scripts/jack-test-server.sh" stop
}

# A private JACK server with the dummy backend for the MIDI end-to-end tests.
eval "$("$ROOT/scripts/jack-test-server.sh" start)"
trap finish EXIT

export QT_QPA_PLATFORM=offscreen
status=0
pipewire_pass=""
pipewire_log="$BUILD/pipewire-pass.log"
run_pipewire_pass() {
  # The MIDI end-to-end tests once more on a private PipeWire (its own runtime folder and bus, no
  # sound card), through PipeWire's JACK library; the tests that stop a server stop one of their
  # own. The built-in JX-8P's audio tests play through it too (they add a null sink as a sound
  # card would).
  env -u ZEPHYRA_JACK_STARTED -u JACK_DEFAULT_SERVER "$ROOT/scripts/pipewire-test-server.sh" run \
    ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 -L e2e -R 'MidiOutE2E|MidiReceiveE2E|RtMidi|ProgramSmoke|BuiltinJackE2E|BuiltinProgramE2E|BuiltinAudioE2E'
}
has_pipewire=0
"$ROOT/scripts/pipewire-test-server.sh" available && has_pipewire=1
# The PipeWire pass runs beside the tests on jackd (the two servers share nothing; both passes
# mostly wait on their servers and timers, also on two processors).
if ((has_pipewire)); then
  run_pipewire_pass >"$pipewire_log" 2>&1 &
  pipewire_pass=$!
fi
part "tests of the program, its tools and plug-in, end-to-end and package tests"
# A test that fails is run once more before it counts (the JACK and PipeWire tests time real
# servers, which a loaded two-core machine can hold up); one that fails twice fails the run.
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --repeat until-pass:2 || status=1
if ((has_pipewire)); then
  part "MIDI and audio end-to-end tests on PipeWire"
  if [[ -n "$pipewire_pass" ]]; then
    wait "$pipewire_pass" || status=1
    cat "$pipewire_log"
  else
    run_pipewire_pass || status=1
  fi
fi

part "the checked build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzzing)"
wait "$checked" || status=1
cat "$checked_log"
part "done"
exit $status
