#!/usr/bin/env bash
# The factory sounds in Ardour's own preset menu: with the .vstpreset files in a folder Ardour
# reads, Ardour lists every sound, saves and restores a user preset of its own, and in its
# GUI a sound picked from the plug-in window's preset menu is applied: the session saved
# afterwards holds exactly that sound's state, and the editor shows its name (screenshots in
# SHOTS).
#
# usage: ardour_preset_menu_check.sh BUNDLE PRESET_FOLDER SHOTS [SYSTEM]
#   PRESET_FOLDER holds the factory .vstpreset files. They are copied to the user's folder
#   (~/.vst3/presets/...) of a private home; with SYSTEM, BUNDLE and PRESET_FOLDER are taken
#   where they are (an installed package) and only the user's folder is private.
# Exits 77 (skipped) when Ardour, Xvfb, xdotool, xwininfo or ImageMagick is missing.
set -uo pipefail

bundle=$(realpath "$1")
factory=$(realpath "$2")
shots=$3
system=${4:-}
libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=${ARDOUR_VST3_SCANNER:-$libdir/ardour-vst3-scanner}
lua=${ARDOUR_LUA:-ardour7-lua}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/ardour_gui.sh"
# The folder names Ardour makes from the class's vendor and name.
vendor_dir="Orvenne Audio/Corvane"
pick="Dark Hall"  # picked in the GUI
start="Small Room"  # loaded before

for tool in ardour "$lua" Xvfb xdotool xwininfo import python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x "$scanner" ] || skip "$scanner (Debian package ardour) is not installed"
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }
[ -f "$factory/$pick.vstpreset" ] || { echo "FAIL: no $pick.vstpreset in $factory"; exit 1; }

ardour_gui_scratch corvane-ardour-presets
mkdir -p "$shots"
user_presets="$HOME/.vst3/presets/$vendor_dir"
mkdir -p "$user_presets"
if [ -z "$system" ]; then
  # A copy keeps the module's time stamp older than the scan's cache, as Ardour requires.
  cp -a "$bundle" "$HOME/.vst3/Corvane.vst3"
  bundle=$HOME/.vst3/Corvane.vst3
  cp "$factory"/*.vstpreset "$user_presets/"
fi
sounds=()
for file in "$factory"/*.vstpreset; do sounds+=("$(basename "$file" .vstpreset)"); done

echo "-- scan"
LD_LIBRARY_PATH=$libdir timeout 60 "$scanner" -q -f "$bundle" >"$work/scan.log" 2>&1
cache=$(ls "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -1)
[ -n "$cache" ] || { cat "$work/scan.log"; fail "the scanner wrote no cache"; }
# Ardour trusts a cache only when it is newer than the module, in whole seconds.
touch -d "@$(($(stat -L -c %Y "$bundle"/Contents/*/Corvane.*) + 1))" "$cache"

echo "-- Ardour's preset list: ${#sounds[@]} factory sounds and a user preset of its own"
(cd "$work" && timeout 120 "$lua" "$here/editor_session.lua" "$work/session" corvane) >"$work/lua.log" 2>&1 ||
  { tail -20 "$work/lua.log"; fail "ardour7-lua could not make the session"; }
ids=$(sed -n 's/^EDITOR-CHECK: route \([0-9]*\) processor \([0-9]*\)$/\1 \2/p' "$work/lua.log")
[ -n "$ids" ] || fail "no route and processor ids from the session script"
(cd "$work" && timeout 120 "$lua" "$here/preset_menu_session.lua" "$work/session" corvane \
   "$start" "${sounds[@]}") >"$work/lua-presets.log" 2>&1 ||
  { grep -v '^\[' "$work/lua-presets.log" | tail -20; fail "ardour7-lua: the preset checks failed"; }
grep '^PRESET-CHECK: ' "$work/lua-presets.log" | sed 's/^PRESET-CHECK:/  /'
read -r route proc <<<"$ids"
[ -f "$user_presets/My Sound.vstpreset" ] || fail "Ardour saved the user preset elsewhere"

session=$work/session/corvane.ardour
ardour_gui_prepare "$session" "$route" "$proc" 300 60
ardour_gui_display 70 79 1600x1200x24 "$work/xvfb.log" || skip "no free X display in :70 .. :79"

echo "-- Ardour's GUI: pick \"$pick\" from the plug-in window's preset menu"
ardour_gui_start "$session" "$work/ardour.log"
import -window root "$shots/ardour-presets-before.png"

# Ardour's preset button sits in the plug-in window's toolbar, right of the middle; its menu
# lists the presets sorted by name. Home selects the first entry, each Down the next.
read -r px py pw < <(xwininfo -id "$plugwin" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width/ {w=$2} END {print x, y, w}')
mapfile -t menu < <(printf '%s\n' "${sounds[@]}" "My Sound" | LC_ALL=C sort -u)
index_of() { local i; for i in "${!menu[@]}"; do [ "${menu[$i]}" = "$1" ] && echo "$i"; done; }
xdotool mousemove $((px + pw * 733 / 1000)) $((py + 16)) click 1
sleep 1
import -window root "$shots/ardour-presets-menu.png"
xdotool key Home
for _ in $(seq "$(index_of "$pick")"); do sleep 0.05; xdotool key Down; done
sleep 0.3
xdotool key Return
sleep 2
import -window root "$shots/ardour-presets-picked.png"
xdotool windowfocus --sync "$mainwin" key ctrl+s
sleep 2
import -window root "$shots/ardour-presets-saved.png"
ardour_gui_quit

python3 - "$session" "$proc" "$pick" "$factory/$pick.vstpreset" <<'EOF' || fail "the session does not hold the sound picked"
import base64, struct, sys
import xml.etree.ElementTree as ET
path, proc, pick, preset = sys.argv[1:]

def chunks(data):
    """The chunks of a .vstpreset container, by id."""
    if data[:4] != b"VST3":
        return {}
    at = struct.unpack("<q", data[40:48])[0]
    count = struct.unpack("<i", data[at + 4:at + 8])[0]
    out = {}
    for i in range(count):
        e = data[at + 8 + 20 * i:at + 28 + 20 * i]
        offset, size = struct.unpack("<qq", e[4:])
        out[e[:4]] = data[offset:offset + size]
    return out

node = next(p for p in ET.parse(path).getroot().iter("Processor") if p.get("id") == proc)
label = next((p.get("last-preset-label") for p in node.iter() if p.get("last-preset-label")), None)
print("   Ardour's last preset: %s" % label)
saved = [chunks(base64.b64decode(c.text)) for c in node.iter("chunk") if c.text]
state = next((c[b"Comp"] for c in saved if b"Comp" in c), None)
want = chunks(open(preset, "rb").read())[b"Comp"]
ok = label == pick
if state is None or len(state) != len(want):
    print("   no component state of %d bytes in the session" % len(want)); ok = False
else:
    # Ardour hands the controller its single-precision copies of the values while it saves.
    n = (len(want) - 4) // 8
    got, exp = struct.unpack("<%dd" % n, state[:8 * n]), struct.unpack("<%dd" % n, want[:8 * n])
    off = [i for i in range(n) if abs(got[i] - exp[i]) > 1e-5 * max(1.0, abs(exp[i]))]
    exact = sum(1 for i in range(n) if got[i] == exp[i])
    if off or state[8 * n:] != want[8 * n:]:
        print("   the saved state is not %s's (parameters %s)" % (pick, off)); ok = False
    else:
        print("   the saved state is %s's (%d of %d values exact)" % (pick, exact, n))
sys.exit(0 if ok else 1)
EOF
echo "PASS: Ardour's preset menu lists Corvane's factory sounds and applies the one picked"
