#!/usr/bin/env bash
# Corvane.vst3 in a real DAW: Ardour's own scanner must accept it as a stereo effect, and
# Ardour must host it, render through it, and bring a changed sound back when the saved
# session is reopened (also from the plug-in's state alone). A bypassed instance must pass
# the audio through untouched.
#
# usage: ardour_check.sh BUNDLE HOST_CHECK
# Exits 77 (skipped) when Ardour or sox is not installed.
set -uo pipefail

bundle=$(realpath "$1")
host_check=$2
libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=${ARDOUR_VST3_SCANNER:-$libdir/ardour-vst3-scanner}
lua=${ARDOUR_LUA:-ardour7-lua}

skip() {
  echo "SKIPPED: $1"
  exit 77
}
command -v "$lua" >/dev/null || skip "$lua (Debian package ardour) is not installed"
[ -x "$scanner" ] || skip "$scanner (Debian package ardour) is not installed"
command -v sox >/dev/null || skip "sox is not installed"
[ -x "$host_check" ] || skip "$host_check is missing"
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $1"
  failed=1
}

echo "-- Ardour's scanner"
# It writes its cache under the home folders and exits 0 even when it fails: judge by what
# it prints and writes, in a private home.
mkdir -p "$work/home" "$work/cache"
HOME=$work/home XDG_CACHE_HOME=$work/cache LD_LIBRARY_PATH=$libdir \
  timeout 60 "$scanner" -f -v "$bundle" >"$work/scan.log" 2>&1
sed 's/^/   /' "$work/scan.log"
grep -q "Found Plugin: Corvane" "$work/scan.log" || fail "the scanner did not find Corvane"
info=$(grep -o '<VST3Info [^>]*>' "$work/scan.log")
for attr in 'name="Corvane"' 'vendor="Orvenne Audio"' 'category="Fx|Reverb"' 'n_inputs="2"' \
            'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' \
            'n_midi_outputs="0"'; do
  grep -qF "$attr" <<<"$info" || fail "scanned class lacks $attr"
done
ls "$work"/cache/ardour7/vst/*.v3i >/dev/null 2>&1 || fail "the scanner wrote no cache file"

# Half a second of a two-tone chord after a short silence, stereo, 48 kHz float.
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" \
  synth 0.5 sine 440 sine 660 vol 0.5 pad 0.05 0 || fail "sox could not write the input"

echo "-- hosted: Eclipse, Decay 4.5 s, Mix 45 %, rendered with a 3 s tail"
if "$host_check" "$bundle" Corvane "$work/in.wav" "$work/out.wav" \
     --param 0=2 --param 3=4.5 --param 6=45 --tail 3; then :; else
  fail "ardour-host-check exited $? for the changed sound"
fi

echo "-- hosted, bypassed: the output is the input"
if "$host_check" "$bundle" Corvane "$work/in.wav" "$work/bypassed.wav" \
     --param 24=1 --param 3=12 --expect same --tail 1; then :; else
  fail "ardour-host-check exited $? for the bypassed instance"
fi

[ $failed = 0 ] && echo "PASS: Ardour scans, hosts, renders and restores Corvane"
exit $failed
