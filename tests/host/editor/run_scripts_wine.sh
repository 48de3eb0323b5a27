#!/usr/bin/env bash
# Plays the editor scripts through the Windows corvane-host under wine, in a wine prefix of
# its own (wine sets APPDATA from the prefix, so the preset folder starts fresh there),
# holding one damaged preset file as the Linux runner does. Needs an X display.
#
# usage: run_scripts_wine.sh HOST.exe BUNDLE SHOTS SCRIPT...
set -u
host=$1 bundle=$2 shots=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine.XXXXXX")
trap '/usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
export WINEDEBUG=-all
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1  # creates the prefix
mkdir -p "$shots"
failed=0
for script in "$@"; do
  presets=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | head -1)/OrvenneAudio/Corvane/Presets
  rm -rf "$presets"
  mkdir -p "$presets"
  printf '{"name": "Broken", "parameters": [1, 2' >"$presets/user_Broken.corvane"
  echo "-- corvane-host.exe --editor $(basename "$script")"
  if ! /usr/lib/wine/wine64 "$host" --editor "$bundle" --script "$here/$script" --shots "$shots"; then
    failed=1
  fi
done
exit $failed
