#!/usr/bin/env bash
# Corvane.lv2's editor in Ardour's GUI on a private X server: a session whose Corvane editor
# was left open is opened, a factory sound is picked from Ardour's own preset menu, the
# editor is clicked and dragged like a user would (the sun dial's ECLIPSE label, the DECAY
# knob, ADVANCED), the session is saved and read back: the ports hold the edits by symbol,
# Ardour names the preset they started from, and the plug-in's state:interface data holds
# the editor's record (drawer open). Then Ardour opens the saved session again and the
# editor comes back with its drawer open. Screenshots are kept in SHOTS.
#
# usage: ardour_lv2_editor_check.sh BUNDLE.lv2 URI SHOTS
# Exits 77 (skipped) when Ardour, Xvfb, xdotool, xwininfo or ImageMagick is missing.
set -uo pipefail

bundle=$(realpath "$1") uri=$2 shots=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/ardour_gui.sh"
lua=${ARDOUR_LUA:-ardour7-lua}
for tool in ardour "$lua" Xvfb xdotool xwininfo import python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -d "$bundle" ] || fail "no bundle at $bundle"

ardour_gui_scratch corvane-ardour-lv2-editor
mkdir -p "$shots"
# Ardour finds LV2 bundles in ~/.lv2 through lilv, with no scanner.
mkdir -p "$HOME/.lv2"
cp -a "$bundle" "$HOME/.lv2/"
unset LV2_PATH

echo "-- session with Corvane.lv2 on a track"
(cd "$work" && timeout 120 "$lua" "$here/editor_session.lua" "$work/session" corvane LV2 "$uri") \
  >"$work/lua.log" 2>&1 || { tail -20 "$work/lua.log"; fail "ardour7-lua could not make the session"; }
ids=$(sed -n 's/^EDITOR-CHECK: route \([0-9]*\) processor \([0-9]*\)$/\1 \2/p' "$work/lua.log")
[ -n "$ids" ] || fail "no route and processor ids from the session script"
read -r route proc <<<"$ids"
session=$work/session/corvane.ardour
ardour_gui_prepare "$session" "$route" "$proc" 600 120
ardour_gui_display 70 79 1600x1100x24 "$work/xvfb.log" || skip "no free X display in :70 .. :79"

# Waits for the plug-in's window and sets $plugwin, $mainwin and $view, Corvane's own window
# three levels down (Ardour's child, suil's socket, ours).
start_ardour() {
  ardour_gui_start "$session" "$work/ardour-$1.log"
  xdotool search --onlyvisible --name 'Corvane \(by Orvenne Audio\) \[LV2\]' >/dev/null ||
    fail "the plug-in window is not the LV2 one"
  view=$(xwininfo -tree -id "$plugwin" | awk '/^           0x/ {print $1; exit}')
  [ -n "$view" ] || fail "cannot find Corvane's view"
}
view_size() { xwininfo -id "$view" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

echo "-- Ardour opens the session with the editor"
start_ardour first
size=$(view_size)
echo "   Corvane's view: $size"
[ "$size" = 1000x550 ] || fail "the editor opened at $size, not 1000x550"
import -window root "$shots/ardour-lv2-editor-open.png"

echo "-- Dawn Bloom from Ardour's preset menu"
# The preset combo in the window's toolbar; the menu lists the presets by name, one row of
# 18 pixels each: Big Room, Comet Trail, Dark Hall, Dawn Bloom, ...
xdotool mousemove --window "$plugwin" 750 16 click 1
sleep 1
import -window root "$shots/ardour-lv2-preset-menu.png"
xdotool mousemove --window "$plugwin" 760 93 click 1
sleep 1.5
import -window root "$shots/ardour-lv2-dawn-bloom.png"

echo "-- ECLIPSE, a DECAY drag and ADVANCED, then save"
ardour_gui_edit "$view"
import -window root "$shots/ardour-lv2-editor-edited.png"
xdotool windowfocus --sync "$mainwin" key ctrl+s
sleep 2
ardour_gui_quit

python3 - "$session" "$proc" "$uri" <<'PY' || fail "the saved session does not hold the edits"
import base64, glob, os, re, struct, sys
import xml.etree.ElementTree as ET
path, proc, uri = sys.argv[1:]
root = ET.parse(path).getroot()
node = next(p for p in root.iter("Processor") if p.get("id") == proc)
lv2 = node.find("lv2")
ports = {p.get("symbol"): float(p.get("value")) for p in lv2.iter("Port")}
print("   saved: Mode %g, Decay %g s, Size %g %%, preset '%s'" % (
    ports["mode"], ports["decay"], ports["size"], lv2.get("last-preset-label")))
ok = True
if ports["mode"] != 2:
    print("   Mode is not Eclipse (2)"); ok = False
if not ports["decay"] > 3.5:
    print("   Decay did not grow from Dawn Bloom's 3.4 s"); ok = False
if ports["size"] != 70 or ports["bloom"] != 65:
    print("   the values are not Dawn Bloom's"); ok = False
if lv2.get("last-preset-label") != "Dawn Bloom" or lv2.get("parameter-changed-since-last-preset") != "1":
    print("   Ardour does not name Dawn Bloom as the changed preset"); ok = False
# The state:interface data: the editor's record in the newest stateN/state.ttl.
states = sorted(glob.glob(os.path.join(os.path.dirname(path), "plugins", proc, "state*", "state.ttl")),
                key=lambda f: int(re.sub(r"\D", "", os.path.basename(os.path.dirname(f)))))
record = None
if states:
    text = open(states[-1]).read()
    m = re.search(r"<%s#editor>\s*\"([^\"]*)\"\^\^xsd:base64Binary" % re.escape(uri), text)
    if m:
        raw = base64.b64decode(m.group(1))
        if len(raw) >= 24 and raw[:4] == b"CVED":
            record = struct.unpack("<4siiifI", raw[:24])
if not record:
    print("   no editor record in the plug-in's state (%s)" % (states[-1] if states else "no state.ttl")); ok = False
else:
    print("   editor record: %d x %d, scale %g, flags %d" % record[2:])
    if record[2:4] != (1000, 760) or not record[5] & 1:
        print("   the record does not say the drawer is open"); ok = False
sys.exit(0 if ok else 1)
PY

echo "-- Ardour opens the saved session: the editor comes back with its drawer open"
start_ardour second
size=$(view_size)
echo "   Corvane's view: $size"
import -window root "$shots/ardour-lv2-editor-reopened.png"
[ "$size" = 1000x760 ] || fail "the editor reopened at $size, not 1000x760"
ardour_gui_quit
echo "PASS: Ardour hosts Corvane.lv2's editor; its preset menu, edits and the editor's state reach the project"
