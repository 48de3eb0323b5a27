#!/usr/bin/env bash
# Renders the editor with corvane-snapshot on Linux (Cairo) and under wine (Direct2D) in
# the same states and prints, per state, the mean absolute difference of each channel and
# the share of pixels within 8 levels. Needs build/release and build/windows built.
#
# usage: scripts/compare-windows-editor.sh [OUT-FOLDER] [SCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/editor-compare}
scale=${2:-1}
mkdir -p "$out"
linux=build/release/tools/snapshot/corvane-snapshot
windows=build/windows/tools/snapshot/corvane-snapshot.exe
states=()
for mode in Cloudy "Full Sun" Eclipse; do
  states+=("$mode|--drawer open" "$mode|--presets factory")
done
export WINEDEBUG=-all
# One virtual display for all the wine runs; an empty preset folder for both builds.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for state in "${states[@]}"; do
  mode=${state%%|*}
  opts=${state#*|}
  name=$(echo "$mode $opts" | tr -c 'A-Za-z0-9\n' '_' | tr -s _)
  # shellcheck disable=SC2086
  XDG_DATA_HOME=$data "$linux" "$out/${name}linux.png" --scale "$scale" --set "Mode=$mode" $opts >/dev/null
  echo "$name|$mode|$opts"
done >"$out/states.txt"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  while IFS="|" read -r name mode opts; do
    APPDATA="Z:'"$data"'" /usr/lib/wine/wine64 '"$windows"' "'"$out"'/${name}windows.png" --scale '"$scale"' --set "Mode=$mode" $opts >/dev/null
  done <"'"$out"'/states.txt"'
while IFS="|" read -r name mode opts; do
  printf '%-32s ' "$mode $opts"
  scripts/image-diff.py "$out/${name}linux.png" "$out/${name}windows.png" --diff "$out/${name}diff.png"
done <"$out/states.txt"
