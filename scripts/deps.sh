#!/usr/bin/env bash
# Installs the Debian 12 packages Zephyra needs to build, run and test, when they are missing.
# Safe to run again; quick when everything is there. Uses sudo when not root.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libxkbcommon-dev libxcb1-dev
  librtmidi-dev libjack-jackd2-dev jackd2
  pipewire pipewire-jack wireplumber dbus
  # the built-in voice on PulseAudio and ALSA (libpulse, libasound), and its tests on PipeWire's
  # PulseAudio server (pipewire-pulse, pactl)
  libpulse-dev libasound2-dev pipewire-pulse pulseaudio-utils
  libsndfile1-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-dejavu-core
  # the icons drawn from the SVG, the Debian package (cpack with dpkg-shlibdeps and `file`) and
  # its checks (lintian)
  librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info groff-base lintian
  # the fuzz targets, which the test command runs briefly over their seeds (clang with libFuzzer)
  clang libclang-rt-14-dev
  # the LV2 plug-in: its headers, and lilv, jalv and sord_validate for its tests
  lv2-dev liblilv-dev lilv-utils jalv sordi
  # the collection database, PipeWire's own stream API
  libsqlite3-dev sqlite3 libpipewire-0.3-dev
  # Wayland: Qt's platform plug-in, and for the activation test a headless compositor (sway) and
  # the client library and protocols its token helper is built with
  qt6-wayland sway libwayland-dev wayland-protocols
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
