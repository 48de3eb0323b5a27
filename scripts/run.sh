#!/usr/bin/env bash
# The main job: build, install the plug-in (VST 3 and CLAP) and its factory sounds (for the
# DAW's own preset menu) for this user, render a demo sound through a factory preset with the
# plug-in's own block driver.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh main
# The tests and their hosts are not needed here (scripts/test.sh builds them).
cmake --preset release -DCORVANE_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target install-vst3 install-vst3-presets \
  install-clap install-lv2 corvane-render
preset=${CORVANE_DEMO_PRESET:-Dawn Bloom}
out=${CORVANE_DEMO_OUT:-build/release/corvane-demo.wav}
build/release/tools/render/corvane-render --demo 6 "$out" --preset "$preset"
echo "demo: $out (preset \"$preset\")"
