# Ardour's GUI for the editor checks, sourced by them: settings, a private X server, starting
# Ardour on a session whose plug-in editor is open and finding the editor's windows.
xvfb_pid="" ardour_pid="" wm_pid="" work=""
here_gui=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lua=${ARDOUR_LUA:-ardour7-lua}

skip() {
  echo "SKIPPED: $1"
  exit 77
}
fail() {
  echo "FAIL: $1"
  exit 1
}
for tool in ardour "$lua" Xvfb xdotool xwininfo import python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

ardour_gui_cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null && sleep 1 && kill -9 "$ardour_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$work" ] && rm -rf "$work"
}

# NAME: the scratch folder $work, gone at the end with Ardour and the X server, holding the
# home, settings and caches Ardour uses (never the user's).
ardour_gui_scratch() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap ardour_gui_cleanup EXIT
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
  export XDG_DATA_HOME=$work/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
}

# [TYPE PLUGIN]: a session $work/session/corvane.ardour with the plug-in on a stereo track
# (editor_session.lua); sets $session, $route and $proc.
ardour_gui_make_session() {
  (cd "$work" && timeout 120 "$lua" "$here_gui/editor_session.lua" "$work/session" corvane "$@") \
    >"$work/lua.log" 2>&1 || { tail -20 "$work/lua.log"; fail "ardour7-lua could not make the session"; }
  local ids
  ids=$(sed -n 's/^EDITOR-CHECK: route \([0-9]*\) processor \([0-9]*\)$/\1 \2/p' "$work/lua.log")
  [ -n "$ids" ] || fail "no route and processor ids from the session script"
  read -r route proc <<<"$ids"
  session=$work/session/corvane.ardour
}

# SESSION ROUTE_ID PROCESSOR_ID: the session opens with that processor's editor shown, and
# Ardour (settings in $XDG_CONFIG_HOME/ardour7) starts the Dummy backend by itself at
# 48 kHz and 1024 frames, with no plug-in discovery and no first-run dialog.
ardour_gui_prepare() {
  python3 "$here_gui/open_editor_in_session.py" "$1" "$2" "$3" || fail "cannot mark the editor open in $1"
  cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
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
XML
  touch "$XDG_CONFIG_HOME/ardour7/.a7"
}

# FIRST [openbox]: an X server on the first display number of FIRST .. FIRST+9 that nobody
# holds, with the openbox window manager when asked.
ardour_gui_start_xvfb() {
  local display="" n
  for n in $(seq "$1" $(($1 + 9))); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
  done
  [ -n "$display" ] || { echo "SKIPPED: no free X display in :$1 .. :$(($1 + 9))"; exit 77; }
  Xvfb "$display" -screen 0 1600x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  if [ "${2:-}" = openbox ]; then
    openbox --config-file /dev/null >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
  fi
}

# LOG SESSION TITLE_REGEX DEPTH: starts Ardour on the session, waits for the plug-in's window
# (its title matching TITLE_REGEX) and sets $plugwin, $view (the editor's own window, DEPTH
# levels below the plug-in window) and $mainwin (Ardour's editor window).
start_ardour() {
  ardour -n -a "$2" >"$work/ardour-$1.log" 2>&1 &
  ardour_pid=$!
  plugwin=""
  for _ in $(seq 60); do
    plugwin=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1)
    [ -n "$plugwin" ] && break
    sleep 0.5
  done
  [ -n "$plugwin" ] || { tail -20 "$work/ardour-$1.log"; fail "Ardour showed no window '$3'"; }
  sleep 2
  # xwininfo indents each level of the tree by three more spaces.
  local indent
  indent=$(printf '%*s' $((2 + 3 * $4)) '')
  view=$(xwininfo -tree -id "$plugwin" | awk -v p="^${indent}0x" '$0 ~ p {print $1; exit}')
  mainwin=$(xdotool search --onlyvisible --name ' - Ardour$' 2>/dev/null | head -1)
  [ -n "$view" ] && [ -n "$mainwin" ] || fail "cannot find the editor's view or Ardour's main window"
}
view_size() { xwininfo -id "$view" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
quit_ardour() {
  xdotool windowfocus --sync "$mainwin" key ctrl+q
  for _ in $(seq 40); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.25; done
  kill "$ardour_pid" 2>/dev/null
  ardour_pid=""
}

# What a user does in the open editor: the sun dial's ECLIPSE label, a DECAY drag upwards
# and ADVANCED, after which the editor must have grown by its drawer.
edit_like_a_user() {
  xdotool mousemove --window "$view" 339 243 click 1
  sleep 0.5
  xdotool mousemove --window "$view" 450 320 mousedown 1
  for y in 310 295 280 265 250; do sleep 0.1; xdotool mousemove --window "$view" 450 $y; done
  sleep 0.1
  xdotool mouseup 1
  sleep 0.7
  xdotool mousemove --window "$view" 897 525 click 1
  sleep 1.5
  local size
  size=$(view_size)
  [ "$size" = 1000x760 ] || fail "the drawer left the editor at $size, not 1000x760"
}
