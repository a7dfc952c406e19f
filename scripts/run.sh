#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo database if there is none or
# it was made on an earlier day (its courses run up to the day it is made),
# puts velt.ini beside the program and starts it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Only what this script runs: the program and the demo database generator.
BUILD_TARGETS="cribanel make-demo-db"
source "$ROOT/scripts/setup.sh"

DEMO="$BUILD/demo-db"
TODAY="$(date +%F)"
if [ ! -f "$DEMO/.complete" ] || [ "$(cat "$DEMO/.complete")" != "$TODAY" ]; then
  echo "Generando la base de datos de demostración en $DEMO (datos hasta el $TODAY) ..."
  rm -rf "$DEMO"
  "$BUILD/bin/make-demo-db" "$DEMO" --today "$TODAY"
  echo "$TODAY" > "$DEMO/.complete"
fi
if [ ! -f "$BUILD/bin/velt.ini" ]; then
  printf '[conf11]\r\npathdbServidor=%s/\r\nclavecorta=UVHG\r\n' "$DEMO" > "$BUILD/bin/velt.ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla (DISPLAY vacío). Para usar el programa sin pantalla:"
  echo "  CRIBANEL_TABLE_PASSWORD=\$(cat $DEMO/.password) xvfb-run -a -s '-screen 0 1366x768x24' $BUILD/bin/cribanel"
  echo "No display found: the program is built and the demo database is ready; start it"
  echo "under a virtual display as shown above."
  exit 0
fi
# The table password of the demo database, unless the user set one.
export CRIBANEL_TABLE_PASSWORD="${CRIBANEL_TABLE_PASSWORD:-$(cat "$DEMO/.password" 2>/dev/null || true)}"
exec "$BUILD/bin/cribanel"
