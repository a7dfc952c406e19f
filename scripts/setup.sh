#!/usr/bin/env bash
# Installs what is missing (Debian 12) and builds into build/. Sourced by run.sh and test.sh;
# builds the targets named in BUILD_TARGETS (all of them when it is empty).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
          qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
          libsqlite3-dev sqlite3 libxlsxwriter-dev pxlib-dev
          xvfb xauth fonts-dejavu-core qt6-translations-l10n
          openbox x11-utils
          python3-openpyxl python3-xlrd python3-pandas poppler-utils
          cups printer-driver-cups-pdf)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando paquetes que faltan: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD" --parallel "$(nproc)" "${targets[@]}"
