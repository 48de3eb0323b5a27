#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and this machine
# lacks. Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev
  nlohmann-json3-dev libsndfile1-dev
  libcairo2-dev libfreetype-dev libx11-dev libxext-dev libxtst-dev libxdamage-dev libxfixes-dev zlib1g-dev
  fonts-roboto-unhinted xvfb xauth xdotool x11-utils imagemagick
  g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  ardour sox openbox
  liblilv-dev dragonfly-reverb-lv2 calf-plugins
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
