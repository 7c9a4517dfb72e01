#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (the window tests under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" ${GRELL_CMAKE_ARGS:-}
build=${GRELL_BUILD_DIR:-$root/build}
# The window tests need an X server: start a private Xvfb on a free display when there is
# none (and always under CI, whose DISPLAY may name a server that is not there).
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; rm -f "$fdfile"' EXIT
  for _ in $(seq 50); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
