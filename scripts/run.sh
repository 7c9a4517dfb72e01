#!/usr/bin/env bash
# Installs what is missing, builds, writes the sample level and starts the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${GRELL_BUILD_DIR:-$root/build}
data=${XDG_DATA_HOME:-$HOME/.local/share}/grellview/sample
if "$build/tools/grelltool" sample --help >/dev/null 2>&1; then
  [ -f "$data/sample-130.swp" ] || "$build/tools/grelltool" sample "$data"
  ini=${XDG_CONFIG_HOME:-$HOME/.config}/grellview/grellmoor.ini
  if [ ! -f "$ini" ]; then
    mkdir -p "$(dirname "$ini")"
    printf '[Grellmoor]\nInstalled Directory=%s/\n' "$data" >"$ini"
  fi
fi
if [ -x "$build/shell/grellview" ]; then
  cd "$data" 2>/dev/null || cd "$root"
  # The sample level opens straight away (with the default load options).
  if [ -f "$data/sample-130.swp" ]; then
    exec "$build/shell/grellview" --defaults "$data/sample-130.swp"
  fi
  exec "$build/shell/grellview"
fi
exec "$build/tools/grelltool" --help
