# Ardour's GUI on a private X server with Corvane's window open, for the GUI checks; sourced.

skip() {
  echo "SKIPPED: $1"
  exit 77
}
fail() {
  echo "FAIL: $1"
  exit 1
}

# Makes the scratch folder $work (named after NAME) with Ardour's settings and caches in a
# home of their own, never the user's, and on exit stops whatever the check started
# ($wm_pid, $ardour_pid, $xvfb_pid) and removes the folder.
ardour_gui_scratch() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  xvfb_pid="" ardour_pid="" wm_pid=""
  trap ardour_gui_cleanup EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
  export XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
}
ardour_gui_cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null && sleep 1 && kill -9 "$ardour_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# Makes SESSION open with the plug-in window of ROUTE's processor PROC at X, Y, and writes
# Ardour's settings so that it starts on the Dummy backend without a dialog.
ardour_gui_prepare() {
  local session=$1 route=$2 proc=$3 x=$4 y=$5
  python3 - "$session" "$route" "$proc" "$x" "$y" <<'EOF'
import sys
path, route, proc, x, y = sys.argv[1:]
text = open(path).read()
# The engine the GUI starts (Dummy) is not the one the session tool recorded.
text = "\n".join(l for l in text.split("\n") if "<EngineHints " not in l)
window = ('  <Extra><UI><Window name="P-%s-%s" visible="1" custom-ui="1" x-off="%s" y-off="%s" '
          'x-size="-1" y-size="-1"/></UI></Extra>\n</Session>' % (route, proc, x, y))
text = text.replace("</Session>", window, 1)
open(path, "w").write(text)
EOF
  mkdir -p "$XDG_CONFIG_HOME/ardour7"
  cat >"$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="1766300000"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
}

# Starts Xvfb (SIZE as WxHxD) on the first free display from FIRST to LAST, sets DISPLAY
# and xvfb_pid. False when every display is taken.
ardour_gui_display() {
  local first=$1 last=$2 size=$3 log=$4 n
  DISPLAY=""
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { DISPLAY=:$n; break; }
  done
  [ -n "$DISPLAY" ] || return 1
  Xvfb "$DISPLAY" -screen 0 "$size" -nolisten tcp >"$log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
}

# Opens SESSION in Ardour and waits for Corvane's window: sets ardour_pid, plugwin (the
# plug-in window) and mainwin (Ardour's editor window).
ardour_gui_start() {
  local session=$1 log=$2
  ardour -n -a "$session" >"$log" 2>&1 &
  ardour_pid=$!
  plugwin=""
  for _ in $(seq 60); do
    plugwin=$(xdotool search --onlyvisible --name 'Corvane \(by' 2>/dev/null | head -1)
    [ -n "$plugwin" ] && break
    sleep 0.5
  done
  [ -n "$plugwin" ] || { tail -20 "$log"; fail "Ardour showed no Corvane window"; }
  sleep 2
  mainwin=$(xdotool search --onlyvisible --name ' - Ardour$' 2>/dev/null | head -1)
  [ -n "$mainwin" ] || fail "cannot find Ardour's main window"
}

# Quits Ardour as a user would (ctrl+q), and makes sure it is gone.
ardour_gui_quit() {
  xdotool windowfocus --sync "$mainwin" key ctrl+q
  for _ in $(seq 40); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.25; done
  kill "$ardour_pid" 2>/dev/null
  ardour_pid=""
}

# What a user does in the open editor VIEW (Corvane's own window): the sun dial's ECLIPSE
# label, a DECAY drag upwards and ADVANCED, after which the editor has grown by its drawer.
ardour_gui_edit() {
  local view=$1 size
  xdotool mousemove --window "$view" 339 243 click 1
  sleep 0.5
  xdotool mousemove --window "$view" 450 320 mousedown 1
  for y in 310 295 280 265 250; do sleep 0.1; xdotool mousemove --window "$view" 450 $y; done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.7
  xdotool mousemove --window "$view" 897 525 click 1
  sleep 1.5
  size=$(xwininfo -id "$view" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 1000x760 ] || fail "the drawer left the editor at $size, not 1000x760"
}
