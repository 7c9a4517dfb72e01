#!/usr/bin/env bash
# Installs what is missing, builds the viewer and grelltool (not the tests and benchmarks),
# writes the sample level and starts the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
GRELL_BUILD_TARGETS="grellview grelltool" "$root/scripts/build.sh"
build=${GRELL_BUILD_DIR:-$root/build}
data=${XDG_DATA_HOME:-$HOME/.local/share}/grellview/sample
[ -f "$data/sample-130.swp" ] || "$build/tools/grelltool" sample "$data" >/dev/null
ini=${XDG_CONFIG_HOME:-$HOME/.config}/grellview/grellmoor.ini
if [ ! -f "$ini" ]; then
  mkdir -p "$(dirname "$ini")"
  printf '[Grellmoor]\nInstalled Directory=%s/\n' "$data" >"$ini"
fi
cd "$data"
# The sample level opens straight away, with the default load options; it stays in
# File > Recent Levels.
exec "$build/shell/grellview" --defaults "$data/sample-130.swp"
