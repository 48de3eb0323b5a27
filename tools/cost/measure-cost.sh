#!/usr/bin/env bash
# Instructions per stereo frame of the whole host-block path, per case, under callgrind.
# Usage: tools/cost/measure-cost.sh [build/release/tools/cost/corvane-cost] [CASE ...]
# COST_SSE2=1 measures the four-wide baseline path even on a CPU with AVX2.
set -euo pipefail
bin=${1:-build/release/tools/cost/corvane-cost}
shift || true
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(fullsun eclipse cloudy cloudy-bloom100 fullsun-dh eclipse-dh cloudy-dh heavy crossfade idle)
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-16s %12s\n' case 'instr/frame'
for c in "${cases[@]}"; do
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/$c.out" \
    "$bin" "$c" ${COST_SSE2:+--sse2} >"$tmp/$c.txt" 2>"$tmp/$c.err"
  frames=$(awk '{print $2}' "$tmp/$c.txt")
  instr=$(awk '/^totals:/ {print $2}' "$tmp/$c.out")
  awk -v c="$c" -v i="$instr" -v f="$frames" 'BEGIN { printf "%-16s %12.1f\n", c, i / f }'
done
