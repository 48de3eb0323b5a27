#!/usr/bin/env bash
# Builds and runs every test: sanitizer build, Windows build under wine, release build.
# Ends with CTest's summary of the release run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
# Each stage's heading says how far into the run it starts, to keep the whole run short.
stage() { echo "== $* (from $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

stage "sanitizer build (address, undefined)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -L 'engine|presets|plug|core|vst3|clap|lv2|graphics|ui|editor' -LE slow

stage "sanitizer build by clang (address, undefined): engine, plug-in, VST 3 and CLAP wrappers"
cmake --preset asan-clang >/dev/null
cmake --build --preset asan-clang -j "$jobs" --target corvane_engine_tests corvane_plug_tests \
  corvane_core_tests corvane_vst3_tests corvane_clap_tests Corvane_clap corvane-clap-host corvane-render
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan-clang -j "$jobs" -L 'engine|plug|core|vst3|clap' -LE slow

stage "thread sanitizer: the editor while the audio thread runs, the CLAP module in its host"
cmake --preset tsan >/dev/null
# One build for both checks, so their compiles overlap.
cmake --build --preset tsan -j "$jobs" --target corvane_editor_tests Corvane_clap corvane-clap-host
TSAN_OPTIONS=halt_on_error=1 tests/editor/run_with_display.sh build/tsan/tests/corvane_editor_tests ||
  { rc=$?; [ "$rc" -eq 77 ] || exit "$rc"; }
# The CLAP module in its host: state, values and presets on the main thread while processing.
TSAN_OPTIONS=halt_on_error=1 tests/clap/run_checks.sh build/tsan/tools/clap-host/corvane-clap-host \
  build/tsan/Corvane.clap

stage "Windows build, tests under wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
export WINEDEBUG=-all
# The test programs run in a wine prefix of their own, never the user's.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine-tests.XXXXXX")
export WINEPREFIX
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# wine's Direct2D needs an X display even off-screen: one virtual display for the run.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  for exe in build/windows/tests/*.exe; do
    [ -e "$exe" ] || continue
    echo "-- $exe"
    filter="*"
    # wine 8 ignores Direct2D stroke styles (caps stay flat, joins mitred); the Linux run
    # covers that test, and the backend asks for the styles as Windows draws them.
    case "$exe" in *corvane_graphics_tests.exe) filter="-Primitives.CapsAndJoinsChangeTheStrokeEnds" ;; esac
    GTEST_FILTER="$filter" /usr/lib/wine/wine64 "$exe"
  done'
# The editor in a window under wine, driven by the scripts the Linux host plays.
xvfb-run -a -s "-screen 0 2600x1800x24" tests/host/editor/run_scripts_wine.sh \
  build/windows/tools/host/corvane-host.exe build/windows/Corvane.vst3 \
  build/windows/editor-shots drawer.script knob.script modes.script presets.script
echo "-- corvane-host.exe build/windows/Corvane.vst3"
/usr/lib/wine/wine64 build/windows/tools/host/corvane-host.exe build/windows/Corvane.vst3
scripts/check-windows-exports.sh build/windows/Corvane.vst3
echo "-- corvane-clap-host.exe build/windows/Corvane.clap"
tests/clap/run_checks.sh build/windows/tools/clap-host/corvane-clap-host.exe build/windows/Corvane.clap
xvfb-run -a -s "-screen 0 2600x1800x24" tests/clap/run_editor.sh \
  build/windows/tools/clap-host/corvane-clap-host.exe build/windows/Corvane.clap build/windows/clap-shots
EXPORTS=clap_entry scripts/check-windows-exports.sh build/windows/Corvane.clap

stage "preset fuzzers (bounded time)"
scripts/fuzz.sh

stage "release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
# Each package made, installed, checked and removed as a user would (about a minute).
scripts/test-packages.sh
ctest --preset release -j "$jobs"
