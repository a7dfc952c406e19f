#!/usr/bin/env bash
# Runs one program on a virtual 1366x768 display managed by openbox, as on a
# user's desktop: with a real window manager, frames, stacking and iconifying.
#   con-openbox.sh PROGRAM [ARGS...]
# Exits 77 (ctest's "skipped") when Xvfb, openbox or xprop is missing.
set -u

for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: falta $tool; las pruebas con gestor de ventanas no se ejecutan"
    exit 77
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number on fd 3: tests may run in parallel.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb no arrancó:"; cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# The display accepts clients once a query of its root window answers.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTED >/dev/null 2>&1 && break
  sleep 0.05
done

# openbox with its default settings, not the user's; started again if it
# could not take the display (a busy machine).
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
ready=""
for _ in 1 2 3; do
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # Ready once it announces itself on the root window.
  for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then ready=1; break; fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$ready" ] && break
  kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null
  wm_pid=""
done
if [ -z "$ready" ]; then
  echo "openbox no arrancó:"; cat "$work/openbox.log"
  exit 1
fi

export QT_QPA_PLATFORM=xcb
"$@"
