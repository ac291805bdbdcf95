#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build/fuzz) and runs each briefly over its seeds
# (fuzz/corpus/<target>/): every seed, then fuzzing for a few seconds, all targets at once. A target
# that does not build, cannot run or finds a crash fails the script. New inputs go to
# build/fuzz/new/<target>/, the seeds stay as they are.
#   scripts/fuzz-seeds.sh [SECONDS [BUILD]]   (default 3 s per target; BUILD: a configured build
#   with ZEPHYRA_FUZZ=ON to use, such as the test command's build/checked)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-3}"
BUILD="${2:-}"
if [[ -z "$BUILD" ]]; then
  BUILD="$ROOT/build/fuzz"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRA_FUZZ=ON \
    -DZEPHYRA_BUILD_GUI=OFF -DZEPHYRA_BUILD_TESTS=OFF -DZEPHYRA_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target zephyra_fuzz_targets
targets=()
for exe in "$BUILD"/fuzz/fuzz_*; do
  [[ -x "$exe" && -f "$exe" ]] && targets+=("$(basename "$exe")")
done
((${#targets[@]} > 0)) || { echo "fuzz-seeds: no fuzz targets were built" >&2; exit 1; }
run_one() {
  local name="$1" seeds="$ROOT/fuzz/corpus/$1" new="$BUILD/new/$1" log="$BUILD/new/$1.log"
  mkdir -p "$new"
  local args=(-max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$new/" "$new")
  [[ -d "$seeds" ]] && args+=("$seeds")
  [[ "$name" == fuzz_midi_in ]] && args=(-max_len=50000 "${args[@]}")
  if "$BUILD/fuzz/$name" "${args[@]}" >"$log" 2>&1; then
    echo "fuzz-seeds: $name ok ($(grep -c . <(ls "$seeds" 2>/dev/null)) seeds)"
  else
    echo "fuzz-seeds: $name FAILED, see $log" >&2
    tail -30 "$log" >&2
    return 1
  fi
}
status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
