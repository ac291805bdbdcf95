#!/usr/bin/env bash
# Builds the Debian package zephyra_<version>_amd64.deb (installing what is missing): a Release
# build of its own in build/package, configured for /usr, hardened with dpkg-buildflags' flags
# (the build does that by itself), packed by cpack. Prints the package's path. Arguments go to
# cmake, e.g. a distributor's -DZEPHYRA_HOMEPAGE=... (see the README).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/deps.sh"
BUILD="$ROOT/build/package"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEPHYRA_BUILD_TESTS=OFF -DZEPHYRA_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD"
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls "$BUILD"/zephyra_*_amd64.deb
