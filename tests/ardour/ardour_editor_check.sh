#!/usr/bin/env bash
# Corvane's editor in a real host's window: Ardour's GUI on a private X server opens a
# session whose Corvane editor was left open, the editor is clicked and dragged like a
# user would (the sun dial's ECLIPSE label, the DECAY knob, ADVANCED), the session is saved
# and read back: Mode and Decay changed, and the editor's own record (drawer open) went
# into the project. Then Ardour opens the saved session again and the editor comes back
# with its drawer open. Screenshots are kept in SHOTS.
#
# usage: ardour_editor_check.sh BUNDLE SHOTS
# Exits 77 (skipped) when Ardour, Xvfb, xdotool, xwininfo or ImageMagick is missing.
set -uo pipefail

bundle=$(realpath "$1")
shots=$2
libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=${ARDOUR_VST3_SCANNER:-$libdir/ardour-vst3-scanner}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/ardour_gui.sh"
[ -x "$scanner" ] || skip "$scanner (Debian package ardour) is not installed"
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

ardour_gui_scratch corvane-ardour-editor
mkdir -p "$shots" "$HOME/.vst3"
# A copy keeps the module's time stamp older than the scan's cache, as Ardour requires.
cp -a "$bundle" "$HOME/.vst3/Corvane.vst3"
echo "-- scan"
LD_LIBRARY_PATH=$libdir timeout 60 "$scanner" -q -f "$HOME/.vst3/Corvane.vst3" >"$work/scan.log" 2>&1
ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i >/dev/null 2>&1 || { cat "$work/scan.log"; fail "the scanner wrote no cache"; }

echo "-- session with Corvane on a track"
ardour_gui_make_session
ardour_gui_prepare "$session" "$route" "$proc"
ardour_gui_start_xvfb 60
title='Corvane \(by'

echo "-- Ardour opens the session with the editor"
start_ardour first "$session" "$title" 2
size=$(view_size)
echo "   Corvane's view: $size"
[ "$size" = 1000x550 ] || fail "the editor opened at $size, not 1000x550"
import -window root "$shots/ardour-editor-open.png"

echo "-- ECLIPSE, a DECAY drag and ADVANCED, then save"
edit_like_a_user
import -window root "$shots/ardour-editor-edited.png"
xdotool windowfocus --sync "$mainwin" key ctrl+s
sleep 2
quit_ardour

python3 - "$session" "$proc" <<'EOF' || fail "the saved session does not hold the edits"
import base64, re, struct, sys
import xml.etree.ElementTree as ET
path, proc = sys.argv[1:]
root = ET.parse(path).getroot()
node = next(p for p in root.iter("Processor") if p.get("id") == proc)
ports = {p.get("id"): float(p.get("value")) for p in node.iter("Port")}
print("   saved: Mode %g, Decay %g s" % (ports["0"], ports["3"]))
ok = True
if ports["0"] != 2:
    print("   Mode is not Eclipse (2)"); ok = False
if not ports["3"] > 1.9:
    print("   Decay did not grow from 1.8 s"); ok = False
# The controller's chunk holds the editor's record: tag, version 1, 1000 x 760, flags.
chunks = [base64.b64decode(c.text) for c in node.iter("chunk") if c.text]
record = None
for c in chunks:
    i = c.find(b"CVED")
    if i >= 0 and len(c) >= i + 24:
        record = struct.unpack("<4siiifI", c[i:i + 24])
if not record:
    print("   no editor record in the plug-in's chunk"); ok = False
else:
    print("   editor record: %d x %d, scale %g, flags %d" % record[2:])
    if record[2:4] != (1000, 760) or not record[5] & 1:
        print("   the record does not say the drawer is open"); ok = False
sys.exit(0 if ok else 1)
EOF

echo "-- Ardour opens the saved session: the editor comes back with its drawer open"
start_ardour second "$session" "$title" 2
size=$(view_size)
echo "   Corvane's view: $size"
import -window root "$shots/ardour-editor-reopened.png"
[ "$size" = 1000x760 ] || fail "the editor reopened at $size, not 1000x760"
quit_ardour
echo "PASS: Ardour hosts Corvane's editor; edits and the editor's state reach the project"
