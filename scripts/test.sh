#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (the window tests under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" ${GRELL_CMAKE_ARGS:-}
build=${GRELL_BUILD_DIR:-$root/build}
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:77
  sleep 1
fi
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
