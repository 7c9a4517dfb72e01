#!/usr/bin/env bash
# Runs one window test on an X server of its own, so that what it does to the server (a
# keyboard layout, a window manager's focus, a screen of another size) reaches no other test:
#   private_display.sh [--screen WxH] [--wm PROGRAM] -- COMMAND ARGS...
# Xvfb takes the first free display; with --wm the command starts once the window manager
# has announced itself on the root window.
set -euo pipefail
screen=1280x1024
wm=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --wm) wm=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

fdfile=$(mktemp)
xvfb=""
wmpid=""
cleanup() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$fdfile"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
[ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"

wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
if [ -n "$wm" ]; then
  wmlog=$(mktemp)
  "$wm" >"$wmlog" 2>&1 &
  wmpid=$!
  # A window manager that follows the desktop conventions names its check window on the root;
  # on a loaded machine that can take a while.
  for _ in $(seq 400); do
    wm_ready && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.05
  done
  if ! wm_ready; then
    echo "$wm did not start on $DISPLAY:" >&2
    cat "$wmlog" >&2
    rm -f "$wmlog"
    exit 1
  fi
  rm -f "$wmlog"
fi

"$@"
