#!/usr/bin/env bash
# Installs the Debian packages GrellView builds and tests with (skipping what is there).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation2 libgl1-mesa-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libcli11-dev libmspack-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth locales openbox x11-utils x11-xkb-utils libxcb-xtest0-dev
  lib3ds-dev assimp-utils imagemagick mscompress python3-pil
)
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
