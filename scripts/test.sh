#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: headless, and
# the window-manager tests on their own virtual display with openbox (tests/app/con-openbox.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_TARGETS=""
source "$ROOT/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)" "$@"
