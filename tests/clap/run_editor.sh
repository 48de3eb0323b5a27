#!/usr/bin/env bash
# The editor checks of corvane-clap-host with a private home; on Linux on a private X
# server, for a Windows host (HOST ending in .exe) under wine on the display it is given.
#
# usage: run_editor.sh HOST PLUGIN.clap SHOTS
set -u
host=$1 plugin=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-clap-editor.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
case "$host" in
  *.exe)
    HOME=$work WINEPREFIX=$work/wine WINEDEBUG=-all /usr/lib/wine/wine64 "$host" --editor "$plugin" --shots "$shots"
    rc=$?
    # The prefix goes only once its server has written it out and left.
    WINEPREFIX=$work/wine /usr/lib/wine/wineserver64 -w
    [ $rc -eq 3 ] && exit 77
    exit $rc ;;
  *)
    HOME=$work XDG_DATA_HOME=$work/data "$here/../editor/run_with_display.sh" "$host" --editor "$plugin" --shots "$shots" ;;
esac
rc=$?
[ $rc -eq 3 ] && exit 77
exit $rc
