#!/usr/bin/env bash
# Corvane.lv2 through our lilv host against corvane-render: the demo phrase through every
# factory sound, the defaults, parameter changes mid-render and several block sizes, each
# bit for bit the same file.
# usage: render_parity_check.sh CORVANE_RENDER CORVANE_LV2_RENDER BUNDLE_DIR
set -uo pipefail
render=$1 lv2render=$2 bundle=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH=/usr/lib/lv2  # the LV2 vocabularies only: the bundle is named

presets=()
while IFS= read -r line; do presets+=("$line"); done < <(
  "$render" --help | sed -n 's/^Presets: //p' | tr ',' '\n' | sed 's/^ *//' | grep -vx INIT)
if [ "${#presets[@]}" -ne 20 ]; then
  echo "FAIL: expected the 20 factory sounds in corvane-render --help, read ${#presets[@]}"
  exit 1
fi

cases=()
for p in "${presets[@]}"; do cases+=("--preset|$p|--block|512"); done
cases+=("--block|64" "--block|4096" "--block|1000|--rate|44100")
cases+=("--preset|Nebula|--set|decay=7.25|--set|mix=55|--block|256")
cases+=("--block|128|--at|0.5:mode=eclipse|--at|0.9:freeze=on|--at|1.4:decay=12|--at|1.7:mode=cloudy")
cases+=("--block|333|--at|0.3:flare=on|--at|1.2:flare=off|--at|0.6:pre-delay=140")

failed=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r -a args <<< "$c"
  n=$((n + 1))
  if ! "$render" --demo 2 "$work/a.wav" --tail 1.5 "${args[@]}" > /dev/null 2> "$work/err"; then
    echo "FAIL: corvane-render ${args[*]}: $(cat "$work/err")"; failed=1; continue
  fi
  if ! "$lv2render" --bundle "$bundle" --demo 2 "$work/b.wav" --tail 1.5 "${args[@]}" > /dev/null 2> "$work/err"; then
    echo "FAIL: corvane-lv2-render ${args[*]}: $(cat "$work/err")"; failed=1; continue
  fi
  if ! cmp -s "$work/a.wav" "$work/b.wav"; then
    echo "FAIL: the LV2 render differs: ${args[*]}"; failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "lv2 render parity: $n renders bit-identical"
exit "$failed"
