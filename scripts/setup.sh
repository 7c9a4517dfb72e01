#!/usr/bin/env bash
# Installs the Debian packages GrellView builds and tests with (skipping what is there).
# With --list it only prints the package names, one a line (scripts/check_packages.sh reads
# them): keep the list below a plain array of names.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation2 libgl1-mesa-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libcli11-dev libmspack-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales openbox x11-utils x11-xkb-utils libxcb-xtest0-dev
  lib3ds-dev assimp-utils imagemagick mscompress python3-pil
  desktop-file-utils groff-base zsh
  nlohmann-json3-dev nodejs blender python3-numpy f3d
)
# npm comes with some builds of nodejs; Debian's own nodejs needs the separate package.
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests check number formatting under a German locale too.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ -f /etc/locale.gen ]; then
    $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  fi
fi
# The glTF export is checked by the Khronos validator, the npm package gltf-validator, from
# the npm registry into a folder of the project's own (tests/export/gltf_validator/
# node_modules), at the version locked there.
validator="$(cd "$(dirname "$0")/.." && pwd)/tests/export/gltf_validator"
if [ ! -f "$validator/node_modules/gltf-validator/package.json" ]; then
  (cd "$validator" && npm ci --no-audit --no-fund --loglevel=error)
fi
