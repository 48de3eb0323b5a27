#!/usr/bin/env bash
# Runs corvane-clap-host's checks with a private home whose preset folder holds one user
# preset and one damaged file. Under wine (HOST ending in .exe) the prefix is private too.
#
# usage: run_checks.sh HOST PLUGIN.clap
set -u
host=$1 plugin=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-clap.XXXXXX")
trap 'rm -rf "$work"' EXIT
presets=$work/data/OrvenneAudio/Corvane/Presets
mkdir -p "$presets"
cp "$here/fixtures/user_Night Hall.corvane" "$presets/"
printf '{"name": "Broken", "parameters": [1, 2' >"$presets/user_Broken.corvane"
case "$host" in
  *.exe)
    # The Windows preset folder lives in the prefix: only the built-in sounds are listed.
    HOME=$work WINEPREFIX=$work/wine WINEDEBUG=-all /usr/lib/wine/wine64 "$host" "$plugin"
    rc=$?
    # The prefix goes only once its server has written it out and left.
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver64 -w
    (exit $rc) ;;
  *)
    HOME=$work XDG_DATA_HOME=$work/data "$host" "$plugin" --user-presets "$presets" ;;
esac
