#!/usr/bin/env bash
# The editor's idle cost, measured in corvane-host on a private X server: timer ticks,
# frames the editor drew (the server's damage reports) and the UI thread's processor time
# over 10 s for each case of editor-idle.script.
#
# usage: tools/bench/editor-idle.sh [BUILD_DIR]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
exec "$root/tests/editor/run_with_display.sh" "$build/tools/host/corvane-host" \
  --editor "$build/Corvane.vst3" --script "$root/tools/bench/editor-idle.script"
