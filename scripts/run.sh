#!/usr/bin/env bash
# The main job: build, install the plug-in for this user, render a demo sound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/tools/corvane-params
