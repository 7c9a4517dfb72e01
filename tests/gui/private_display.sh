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
serverlog=$(mktemp)
wmlog=$(mktemp)
xvfb=""
wmpid=""
stop_all() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  wmpid=""
  xvfb=""
}
cleanup() {
  stop_all
  rm -f "$fdfile" "$serverlog" "$wmlog"
}
trap cleanup EXIT

# The display number comes back once the server listens; the server must then answer.
start_server() {
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fdfile" >"$serverlog" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  [ -s "$fdfile" ] || return 1
  export DISPLAY=":$(head -n1 "$fdfile")"
  for _ in $(seq 40); do
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# A window manager that follows the desktop conventions names its check window on the root;
# on a loaded machine that can take a while.
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
start_wm() {
  [ -n "$wm" ] || return 0
  "$wm" >"$wmlog" 2>&1 &
  wmpid=$!
  for _ in $(seq 400); do
    wm_ready && return 0
    kill -0 "$wmpid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Seen when many servers start and stop at once: a server, or its window manager, that cannot
# be reached. Then the pair is started again.
ready=""
for attempt in 1 2 3; do
  if start_server && start_wm; then
    ready=1
    break
  fi
  echo "attempt $attempt: no usable display ${DISPLAY:-}" >&2
  cat "$serverlog" "$wmlog" >&2
  stop_all
done
[ -n "$ready" ] || { echo "no X server of its own could be started" >&2; exit 1; }

"$@"
