#!/usr/bin/env bash
# Corvane's editor in a real host's window: Ardour's GUI on a private X server opens a
# session whose Corvane editor was left open, the editor is clicked and dragged like a
# user would (the sun dial's ECLIPSE label, the DECAY knob, ADVANCED), the session is saved
# and read back: Mode and Decay changed, and the editor's own record (drawer open) went
# into the project. Then Ardour opens the saved session again and the editor comes back
# with its drawer open. Its window is closed and shown again from the mixer strip, and the
# first click on DECAY's value opens the text box that the typing goes into. A factory sound
# recalled from the editor keeps its name in the header through Ardour's echoes of every
# value, and a user preset saved right after holds exactly the factory values. A window
# manager (openbox) runs as on a desktop: the focus moves it and the toolkit make are part of
# what is checked. Screenshots are kept in SHOTS.
#
# usage: ardour_editor_check.sh BUNDLE SHOTS
# Exits 77 (skipped) when Ardour, Xvfb, openbox, xdotool, xwininfo or ImageMagick is missing.
set -uo pipefail

bundle=$(realpath "$1")
shots=$2
libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=${ARDOUR_VST3_SCANNER:-$libdir/ardour-vst3-scanner}
lua=${ARDOUR_LUA:-ardour7-lua}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_gui.sh"

for tool in ardour "$lua" Xvfb openbox xdotool xwininfo import compare python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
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
(cd "$work" && timeout 120 "$lua" "$here/editor_session.lua" "$work/session" corvane) >"$work/lua.log" 2>&1 ||
  { tail -20 "$work/lua.log"; fail "ardour7-lua could not make the session"; }
ids=$(sed -n 's/^EDITOR-CHECK: route \([0-9]*\) processor \([0-9]*\)$/\1 \2/p' "$work/lua.log")
[ -n "$ids" ] || fail "no route and processor ids from the session script"
read -r route proc <<<"$ids"
session=$work/session/corvane.ardour
ardour_gui_prepare "$session" "$route" "$proc" 600 120
ardour_gui_display 60 69 1600x1100x24 "$work/xvfb.log" || skip "no free X display in :60 .. :69"
openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

# Waits for the plug-in's window and sets $plugwin, $view (Corvane's own window) and
# $mainwin (Ardour's editor window).
start_ardour() {
  ardour_gui_start "$session" "$work/ardour-$1.log"
  # The view is the grandchild of the plug-in window.
  view=$(xwininfo -tree -id "$plugwin" | awk '/^        0x/ {print $1; exit}')
  [ -n "$view" ] || fail "cannot find Corvane's view"
}
view_size() { xwininfo -id "$view" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
quit_ardour() { ardour_gui_quit; }

echo "-- Ardour opens the session with the editor"
start_ardour first
size=$(view_size)
echo "   Corvane's view: $size"
[ "$size" = 1000x550 ] || fail "the editor opened at $size, not 1000x550"
import -window root "$shots/ardour-editor-open.png"

echo "-- ECLIPSE, a DECAY drag and ADVANCED, then save"
ardour_gui_edit "$view"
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
start_ardour second
size=$(view_size)
echo "   Corvane's view: $size"
import -window root "$shots/ardour-editor-reopened.png"
[ "$size" = 1000x760 ] || fail "the editor reopened at $size, not 1000x760"

plugin_shown() { xdotool search --onlyvisible --name 'Corvane \(by' >/dev/null 2>&1; }
echo "-- close Corvane's window, show it again from the mixer strip"
xdotool windowactivate --sync "$plugwin" key alt+F4
for _ in $(seq 20); do plugin_shown || break; sleep 0.25; done
plugin_shown && fail "Corvane's window did not close"
xdotool windowactivate --sync "$mainwin" key alt+m
sleep 1.5
# Corvane's entry in the track's processor box (a double click opens its window).
xdotool mousemove --window "$mainwin" 330 207 click --repeat 2 --delay 120 1
for _ in $(seq 20); do plugin_shown && break; sleep 0.25; done
plugin_shown || { import -window root "$shots/ardour-mixer.png"; fail "the mixer strip did not show Corvane's window again"; }
sleep 1

echo "-- one click on DECAY's value, type 4.5, Enter"
xdotool mousemove --window "$view" 450 414 click 1
sleep 0.4
xdotool key 4 period 5
sleep 0.2
import -window root "$shots/ardour-editor-first-click.png"
xdotool key Return
sleep 0.5
import -window root "$shots/ardour-editor-entered.png"
xdotool windowactivate --sync "$mainwin" key ctrl+s
sleep 2
python3 - "$session" "$proc" <<'EOF' || fail "the first click after reopening did not open DECAY's text box"
import sys
import xml.etree.ElementTree as ET
path, proc = sys.argv[1:]
node = next(p for p in ET.parse(path).getroot().iter("Processor") if p.get("id") == proc)
decay = next(float(p.get("value")) for p in node.iter("Port") if p.get("id") == "3")
print("   saved Decay: %g s" % decay)
sys.exit(0 if abs(decay - 4.5) < 1e-4 else 1)
EOF

# The header's sound name as the screen shows it.
read -r vx vy < <(xwininfo -id "$view" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
header() { import -window root -crop "273x19+$((vx + 695))+$((vy + 28))" +repage "$1"; }
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" != 0 ]; }
echo "-- PRESETS, FACTORY, Small Room: the header keeps its name through Ardour's echoes"
xdotool windowactivate --sync "$plugwin"
xdotool mousemove --window "$view" 100 500
sleep 0.5
header "$work/custom.png"
xdotool mousemove --window "$view" 600 44 click 1
sleep 0.7
xdotool mousemove --window "$view" 600 253 click 1
xdotool mousemove --window "$view" 100 500
sleep 0.3
header "$work/recalled-soon.png"
sleep 1.5
header "$work/recalled.png"
import -window root "$shots/ardour-editor-recalled.png"
cp "$work/recalled.png" "$shots/ardour-header-recalled.png"
differs "$work/custom.png" "$work/recalled.png" || fail "after the recall the header reads as before (CUSTOM SOUND)"
differs "$work/recalled-soon.png" "$work/recalled.png" && fail "the header changed after the recall (an echo renamed the sound)"

echo "-- SAVE NEW right after: the user preset holds the factory values exactly"
xdotool mousemove --window "$view" 600 44 click 1
sleep 0.7
xdotool mousemove --window "$view" 870 160 click 1
sleep 1
import -window root "$shots/ardour-editor-saved.png"
python3 - "$XDG_DATA_HOME/OrvenneAudio/Corvane/Presets/user_Small Room copy.corvane" <<'EOF' || fail "the saved preset does not hold Small Room's values"
import json, sys
small_room = [1.0, 6.0, 18.0, 0.45, 58.0, 90.0, 18.0, 0.0, 40.0, 30.0, 8.0, 85.0, 40.0, 0.0,
              0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0]
try:
    doc = json.load(open(sys.argv[1]))
except OSError as e:
    print("   no preset file: %s" % e)
    sys.exit(1)
print("   saved %r: %s" % (doc["name"], doc["parameters"]))
sys.exit(0 if doc["name"] == "Small Room copy" and doc["parameters"] == small_room else 1)
EOF
quit_ardour
echo "PASS: Ardour hosts Corvane's editor; edits, a recalled sound and the editor's state reach the project"
