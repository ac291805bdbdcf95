#!/usr/bin/env bash
# Builds Zephyra and runs every test (installing what is missing):
#   1. the normal build with warnings as errors: unit tests and end-to-end tests (a private JACK
#      dummy server is started for the MIDI tests; Qt draws offscreen) and the package test
#      (the desktop entry, the metainfo and the Debian package that `cpack -G DEB` builds);
#   2. the fuzz targets (clang, libFuzzer) built and run a few seconds each over their seeds;
#   3. the unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/deps.sh"
JOBS="$(nproc)"

BUILD="$ROOT/build/test"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRA_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

ASAN="$ROOT/build/asan"
cmake -S "$ROOT" -B "$ASAN" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEPHYRA_WERROR=ON -DZEPHYRA_SANITIZE=ON \
  -DZEPHYRA_BUILD_GUI=OFF -DZEPHYRA_BUILD_BENCH=OFF -DZEPHYRA_BUILD_LV2=OFF >/dev/null
cmake --build "$ASAN" -j "$JOBS" --target zephyra_unit_tests

# A private JACK server with the dummy backend for the MIDI end-to-end tests.
eval "$("$ROOT/scripts/jack-test-server.sh" start)"
trap '"$ROOT/scripts/jack-test-server.sh" stop' EXIT

export QT_QPA_PLATFORM=offscreen
status=0
echo "== unit, end-to-end and package tests"
# A test that fails is run once more before it counts (the JACK and PipeWire tests time real
# servers, which a loaded two-core machine can hold up); one that fails twice fails the run.
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --repeat until-pass:2 || status=1
if "$ROOT/scripts/pipewire-test-server.sh" available; then
  # The MIDI end-to-end tests once more on a private PipeWire (its own runtime folder and bus, no
  # sound card), through PipeWire's JACK library; the tests that stop a server stop one of their own.
  # The built-in JX-8P's audio tests play through it too (they add a null sink as a sound card would).
  echo "== MIDI and audio end-to-end tests on PipeWire"
  env -u ZEPHYRA_JACK_STARTED -u JACK_DEFAULT_SERVER "$ROOT/scripts/pipewire-test-server.sh" run \
    ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 -L e2e -R 'MidiOutE2E|MidiReceiveE2E|RtMidi|ProgramSmoke|BuiltinJackE2E|BuiltinProgramE2E' ||
    status=1
fi
echo "== the fuzz targets, a few seconds each over their seeds"
"$ROOT/scripts/fuzz-seeds.sh" 3 || status=1
echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ASAN" --output-on-failure -j "$JOBS" -L unit || status=1
exit $status
