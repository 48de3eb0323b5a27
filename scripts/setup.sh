#!/usr/bin/env bash
# Installs, from Debian's packages, what this machine lacks for one job. Quiet and quick when
# everything is there already.
#   scripts/setup.sh main   building the plug-in, installing it and rendering the demo
#   scripts/setup.sh test   all of that and the test bench (sanitizers, Windows under wine, hosts,
#                           the packages and the manual)
set -euo pipefail

job=${1:-test}

main_packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libsndfile1-dev
  libcairo2-dev libfreetype-dev libx11-dev libxext-dev zlib1g-dev
  fonts-roboto-unhinted
  lv2-dev
)
test_packages=(
  googletest libgtest-dev libbenchmark-dev
  libxtst-dev libxdamage-dev libxfixes-dev
  xvfb xauth xdotool x11-utils imagemagick
  g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  ardour sox openbox
  liblilv-dev dragonfly-reverb-lv2 calf-plugins
  sordi lilv-utils jalv jackd2
  valgrind
  dpkg-dev lintian nsis pandoc fakeroot zip
)

case "$job" in
  main) packages=("${main_packages[@]}") ;;
  test) packages=("${main_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh main|test" >&2; exit 2 ;;
esac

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
