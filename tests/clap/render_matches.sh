#!/usr/bin/env bash
# The plug-in in a CLAP host sounds as corvane-render, bit for bit, for the same settings,
# block size and changes at block starts.
#
# usage: render_matches.sh HOST PLUGIN.clap RENDER
set -u
host=$1 plugin=$2 render=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-clap-render.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data
"$host" --noise "$work/in.wav" || exit 1
fail=0
# block | corvane-render settings | the same through the host (--at in frames: the first
# block start at or after the time)
while IFS='|' read -r block theirs ours; do
  [ -z "$block" ] && continue
  # shellcheck disable=SC2086
  "$render" "$work/in.wav" "$work/render.wav" --block "$block" --tail 1 $theirs >/dev/null || { fail=1; continue; }
  # shellcheck disable=SC2086
  "$host" --render "$plugin" "$work/in.wav" "$work/clap.wav" --block "$block" --tail 1 $ours || { fail=1; continue; }
  echo "-- block $block: $ours"
  "$host" --same "$work/render.wav" "$work/clap.wav" || fail=1
done <<'CASES'
512|--set decay=1.8|--set Decay=1.8
333|--set mode=2 --set decay=4.2 --set dual_horizon=35 --at 0.5:mix=80|--set Mode=2 --set Decay=4.2 --set Dual_Horizon=35 --at 24309:Mix=80
1|--set mode=0 --set bloom=65 --set drift=32|--set Mode=0 --set Bloom=65 --set Drift=32
4096|--set mode=2 --set freeze=1 --at 1.0:freeze=0|--set Mode=2 --set Freeze=on --at 49152:Freeze=off
77|--set ozari_wind=40 --set gravity=50 --at 0.2:flare=1|--set Ozari_Wind=40 --set Gravity=50 --at 9625:Flare=on
CASES
exit $fail
