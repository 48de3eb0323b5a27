#!/usr/bin/env bash
# Builds the preset fuzzers with clang's libFuzzer and runs each for a bounded time
# (FUZZ_SECONDS, default 30). Fails on any crash, sanitizer report or broken invariant.
# Seeds come from tests/presets/corpus/<target>; new inputs go to build/fuzz/corpus/<target>
# so the committed seeds stay small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
out=build/fuzz
mkdir -p "$out/tmp"
# The targets save and load real files; keep their scratch folders inside the build.
export TMPDIR="$PWD/$out/tmp"

cxx=${FUZZ_CXX:-clang++}
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
store_sources=(core/ParamTable.cpp presets/FactoryPresets.cpp presets/PresetName.cpp
               presets/PresetFile.cpp presets/UserPresetStore.cpp presets/PresetFileLinux.cpp)

status=0
for target in loader name; do
  exe="$out/preset_${target}_fuzz"
  echo "== fuzz: build $exe"
  "$cxx" "${flags[@]}" "tests/presets/fuzz/preset_${target}_fuzz.cpp" "${store_sources[@]}" -o "$exe"

  corpus="$out/corpus/$target"
  artifacts="$out/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz: run $target for ${seconds}s"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$exe" "$corpus" "tests/presets/corpus/$target" \
       -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts" >"$out/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::new_units_added|Done [0-9]+ runs' "$out/$target.log" || true
  else
    echo "fuzz: $target FAILED, see $out/$target.log and $artifacts" >&2
    tail -n 40 "$out/$target.log" >&2
    status=1
  fi
done
exit $status
