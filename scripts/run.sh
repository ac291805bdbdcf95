#!/usr/bin/env bash
# Builds Zephyra (installing what is missing) and starts it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/deps.sh"
BUILD="$ROOT/build/run"  # its own folder: the package recipe builds another type in build/package
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRA_BUILD_TESTS=OFF \
  -DZEPHYRA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target zephyra
exec "$BUILD/zephyra" "$@"
