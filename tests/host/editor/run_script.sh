#!/usr/bin/env bash
# Plays an editor script through corvane-host on a private X server, with a fresh user
# preset folder (holding one damaged preset file) or, with "unavailable", none at all.
#
# usage: run_script.sh HOST BUNDLE SCRIPT SHOTS fresh|unavailable [FILE-THAT-MUST-EXIST]
set -u
host=$1 bundle=$2 script=$3 shots=$4 folder=$5 must=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-editor.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
presets=$work/data/OrvenneAudio/Corvane/Presets
mkdir -p "$presets"
printf '{"name": "Broken", "parameters": [1, 2' >"$presets/user_Broken.corvane"
if [ "$folder" = unavailable ]; then
  env -u HOME -u XDG_DATA_HOME "$here/../../editor/run_with_display.sh" \
    "$host" --editor "$bundle" --script "$script" --shots "$shots"
else
  XDG_DATA_HOME=$work/data "$here/../../editor/run_with_display.sh" \
    "$host" --editor "$bundle" --script "$script" --shots "$shots"
fi
rc=$?
[ $rc -ne 0 ] && exit $rc
if [ -n "$must" ] && [ ! -f "$presets/$must" ]; then
  echo "FAIL: no $must in the preset folder"
  ls -la "$presets"
  exit 1
fi
exit 0
