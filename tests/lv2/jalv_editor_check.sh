#!/usr/bin/env bash
# Corvane.lv2's editor in a second real host: jalv.gtk3 on a dummy JACK server, on the X
# display this runs on (tests/editor/run_with_display.sh gives a private one). The editor
# shows embedded at its own size, a click on the sun dial's ECLIPSE label reaches the DSP
# (with Freeze on, the freeze_held output turns 1), jalv's Presets menu lists the twenty
# factory sounds and picking one reaches the DSP too (every factory sound has Freeze off)
# and the editor follows it. Screenshots are kept in SHOTS.
#
# usage: jalv_editor_check.sh BUNDLE URI CORVANE_RENDER SHOTS
# Exits 77 (skipped) when jalv, jackd, xdotool or ImageMagick is missing.
set -uo pipefail
bundle=$(realpath "$1") uri=$2 render=$3 shots=$4
for tool in jalv jalv.gtk3 jackd xdotool xwininfo import compare; do
  command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "SKIPPED: no X display"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-jalv.XXXXXX")
jack_pid="" jalv_pid=""
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
  sleep 0.3
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  [ -f "$work/jalv.log" ] && tail -5 "$work/jalv.log"
  exit 1
}
mkdir -p "$shots"

# The host's settings and its LV2 folder in the scratch folder, never the user's.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME/.lv2" "$XDG_CONFIG_HOME"
cp -a "$bundle" "$HOME/.lv2/"
export LV2_PATH=$HOME/.lv2:/usr/lib/lv2
# A server of our own, by name, so tests side by side never share one.
export JACK_DEFAULT_SERVER=corvane-jalv-$$
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 1024 > "$work/jack.log" 2>&1 &
jack_pid=$!
for _ in $(seq 50); do
  grep -q "dummy\|Acquire\|started" "$work/jack.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5

echo "-- jalv's own list of presets"
factory=$("$render" --help | sed -n 's/^Presets: //p' | tr ',' '\n' | sed 's/^ *//' | grep -vx INIT | sort)
listed=$({ sleep 2; echo presets; sleep 1; } | timeout 20 jalv "$uri" 2> "$work/console.err" |
         sed -n 's/^\(> \)\?[^ ]*#preset-[^ ]* (\(.*\))$/\2/p' | sort)
[ "$(echo "$factory" | wc -l)" -eq 20 ] || fail "corvane-render lists no twenty factory sounds"
[ "$listed" = "$factory" ] || fail "jalv lists other presets: $(echo "$listed" | tr '\n' ',')"

echo "-- the editor in jalv.gtk3"
jalv.gtk3 -c freeze=1 --print-controls "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
win=""
for _ in $(seq 100); do
  win=$(xdotool search --name '^Corvane$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "jalv.gtk3 showed no Corvane window"
grep -q 'UI:.*#ui' "$work/jalv.log" || fail "jalv.gtk3 did not take Corvane's own UI"
sleep 1.5
read -r w h < <(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
# The editor's 1000 x 550 under jalv's menu bar.
[ "$w" -ge 1000 ] && [ "$h" -ge 550 ] || fail "the window is ${w}x${h}, smaller than the editor"
menu=$((h - 550))
import -window "$win" "$shots/jalv-editor.png"

# What the plug-in last reported (jalv prints the outputs every cycle; a line may be cut).
held() { grep -o 'freeze_held = [01]' "$work/jalv.log" | tail -1 | cut -d' ' -f3; }
wait_held() {
  for _ in $(seq 40); do [ "$(held)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
wait_held 0 || fail "Freeze is held before Eclipse was chosen"
xdotool mousemove --window "$win" 337 $((menu + 266)) click 1
wait_held 1 || fail "the click on ECLIPSE did not reach the plug-in"
sleep 0.5
import -window "$win" "$shots/jalv-eclipse.png"

xdotool mousemove --window "$win" 55 $((menu / 2)) click 1
sleep 1
import -window root -crop "${w}x$((h + 60))+0+0" "$shots/jalv-presets-menu.png"
# The menu holds two commands, a separator, then the presets one row each: the fifth
# preset's row, well inside the list.
xdotool mousemove --window "$win" 100 $((menu + 62 + 4 * 25 + 12)) click 1
wait_held 0 || fail "the preset from jalv's menu did not reach the plug-in"
sleep 0.7
import -window "$win" "$shots/jalv-preset.png"
diff=$(compare -metric AE "$shots/jalv-eclipse.png" "$shots/jalv-preset.png" null: 2>&1 | cut -d' ' -f1)
[ "${diff%%.*}" -gt 1000 ] || fail "the editor did not follow the preset ($diff pixels changed)"
echo "jalv: editor shown, a click and a preset from the host's menu reach the plug-in; shots in $shots"
