#!/usr/bin/env bash
# Configures and builds GrellView into build/ (or $GRELL_BUILD_DIR); only the targets named
# in $GRELL_BUILD_TARGETS when it is set (the run command builds the two programs alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRELL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
targets=()
for t in ${GRELL_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
