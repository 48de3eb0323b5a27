#!/usr/bin/env bash
# Instructions per stereo frame of the whole host-block path, per case, under callgrind.
# Usage: tools/cost/measure-cost.sh [build/release/tools/cost/corvane-cost] [CASE ...]
# COST_SSE2=1 measures the four-wide baseline path even on a CPU with AVX2;
# COST_SECONDS=N measures N seconds instead of 0.5 (for perf record).
# CORVANE_SIMD=sse2|avx2|avx2fma measures that path (valgrind cannot run AVX-512 code).
set -euo pipefail
bin=${1:-build/release/tools/cost/corvane-cost}
shift || true
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(fullsun eclipse cloudy cloudy-bloom100 fullsun-dh eclipse-dh cloudy-dh heavy crossfade idle)
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-16s %12s  %s\n' case 'instr/frame' path
for c in "${cases[@]}"; do
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/$c.out" \
    "$bin" "$c" ${COST_SSE2:+--sse2} >"$tmp/$c.txt" 2>"$tmp/$c.err"
  frames=$(awk '{print $2}' "$tmp/$c.txt")
  instr=$(awk '/^totals:/ {print $2}' "$tmp/$c.out")
  path=$(sed -n 's/.*(\(.*\))$/\1/p' "$tmp/$c.txt")
  awk -v c="$c" -v i="$instr" -v f="$frames" -v p="$path" 'BEGIN { printf "%-16s %12.1f  %s\n", c, i / f, p }'
done
