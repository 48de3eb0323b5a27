#!/usr/bin/env bash
# Corvane.lv2 in a real DAW, headless: the shared VST 3 session check, adapted to LV2 (the
# bundle goes into the scratch home's ~/.lv2, where Ardour finds it through lilv with no
# scanner; the plug-in is inserted by its URI). Ardour hosts it, renders through it, saves,
# and the reopened session brings the values back; the saved session keys the ports by
# symbol and holds the plug-in's state:interface data. A disabled instance passes the
# audio through untouched.
#
# usage: ardour_lv2_check.sh BUNDLE.lv2 URI HOST_CHECK
# Exits 77 (skipped) when Ardour or sox is not installed.
set -uo pipefail
bundle=$(realpath "$1") uri=$2 host_check=$3
lua=${ARDOUR_LUA:-ardour7-lua}
skip() {
  echo "SKIPPED: $1"
  exit 77
}
command -v "$lua" >/dev/null || skip "$lua (Debian package ardour) is not installed"
command -v sox >/dev/null || skip "sox is not installed"
[ -x "$host_check" ] && [ -r "$host_check.lua" ] || skip "$host_check is missing"
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-ardour-lv2.XXXXXX")
kept=()
cleanup() { rm -rf "$work" "${kept[@]}"; }
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $1"
  failed=1
}

# The check, rewritten for LV2. Each rewrite must find its line: a changed original fails
# here, loudly, instead of testing something else.
adapt() {  # file, sed expression, what must be there afterwards
  sed -i "$2" "$1"
  grep -qF -- "$3" "$1" || { echo "FAIL: cannot adapt $(basename "$1") ($3)"; exit 1; }
}
driver=$work/lv2-host-check lua_script=$work/lv2-host-check.lua
cp "$host_check" "$driver"
cp "$host_check.lua" "$lua_script"
adapt "$driver" 's|^\[ -x "\$ARDOUR_VST3_SCANNER" \].*$|: no scanner for LV2|' ': no scanner for LV2'
adapt "$driver" 's|^\[\[ \$BNAME == \*\.vst3 \]\].*$|[[ $BNAME == *.lv2 ]] \|\| die $E_PREREQ "not an LV2 bundle"|' '*.lv2 ]]'
adapt "$driver" 's|^MODULE_REL=.*$|MODULE_REL="${BNAME%.lv2}.so"|' 'MODULE_REL="${BNAME%.lv2}.so"'
adapt "$driver" 's|^export VST3_PATH=.*$|mkdir -p "$HOME/.lv2"; unset LV2_PATH|' 'unset LV2_PATH'
adapt "$driver" 's|^ln -s "\$BUNDLE_ABS" "\$WORK/vst3/\$BNAME"$|ln -s "$BUNDLE_ABS" "$HOME/.lv2/$BNAME"|' '"$HOME/.lv2/$BNAME"'
adapt "$driver" 's|^BUNDLE_LINK=.*$|BUNDLE_LINK="$HOME/.lv2/$BNAME"|' 'BUNDLE_LINK="$HOME/.lv2/$BNAME"'
# Step 1 (the VST 3 scan) goes: lilv reads the bundle when Ardour starts.
adapt "$driver" '/^# --- 1. scan/,/^# --- input audio/{/^# --- input audio/!d}' '# --- input audio'
adapt "$lua_script" 's/ARDOUR\.PluginType\.VST3/ARDOUR.PluginType.LV2/g' 'ARDOUR.PluginType.LV2'
adapt "$lua_script" "s/type=\"vst3\"/type=\"lv2\"/g" 'type="lv2"'
# Ardour's Lua numbers an LV2 plug-in's parameters by control (what get_ and
# set_processor_param take) but labels and describes them by port: translate.
adapt "$lua_script" '/^local function describe (plug, i)$/i\
local function port_of (plug, i)\
\tlocal p, t = plug:nth_parameter (i, false)\
\treturn t[2] and p or 100000\
end\
local function control_count (plug)\
\tlocal n = 0\
\twhile true do\
\t\tlocal _, t = plug:nth_parameter (n, false)\
\t\tif not t[2] then return n end\
\t\tn = n + 1\
\tend\
end' 'local function control_count (plug)'
adapt "$lua_script" 's/get_parameter_descriptor (i,/get_parameter_descriptor (port_of (plug, i),/' 'get_parameter_descriptor (port_of (plug, i),'
adapt "$lua_script" 's/plug:parameter_label (i)/plug:parameter_label (port_of (plug, i))/g' 'parameter_label (port_of (plug, i))'
adapt "$lua_script" 's/plug:parameter_is_input (i)/plug:parameter_is_input (port_of (plug, i))/g' 'parameter_is_input (port_of (plug, i))'
adapt "$lua_script" 's/plug:parameter_count ()/control_count (plug)/g' 'control_count (plug)'
adapt "$lua_script" 's/type=VST3", plug/type=LV2", plug/' 'type=LV2", plug'
chmod +x "$driver"

sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" \
  synth 0.5 sine 440 sine 660 vol 0.5 pad 0.05 0 || fail "sox could not write the input"

# Ardour's parameter indices follow the control ports: 0 Mode, 3 Decay, 6 Mix; 24 Enabled.
run_check() {  # log, args...
  local log=$1
  shift
  HOST_CHECK_LUA=$lua_script "$driver" "$bundle" "$uri" "$work/in.wav" "$@" --keep --no-strict-state >"$log" 2>&1
  local rc=$?
  grep -E "^(==|--|   [a-z(]|ardour-host-check)" "$log" | grep -v "^        param" | sed "s/^/   /"
  local k
  k=$(sed -n 's/.*kept temporary folder: //p' "$log")
  [ -n "$k" ] && kept+=("$k") && echo "$k" >"$log.kept"
  return $rc
}

echo "-- hosted: Eclipse, Decay 4.5 s, Mix 45 %, rendered with a 3 s tail"
if run_check "$work/changed.log" "$work/out.wav" --param 0=2 --param 3=4.5 --param 6=45 --tail 3; then
  session=$(ls "$(cat "$work/changed.log.kept")"/session/host-check/host-check.ardour)
  for port in 'symbol="mode" value="2"' 'symbol="decay" value="4.5"' 'symbol="mix" value="45"'; do
    grep -qF "<Port $port/>" "$session" || fail "the saved session holds no <Port $port/>"
  done
  grep -q 'type="lv2" unique-id="'"$uri"'"' "$session" || fail "the session holds no LV2 processor $uri"
  state=$(find "$(dirname "$session")/plugins" -name state.ttl 2>/dev/null | head -1)
  [ -n "$state" ] && grep -q "$uri#editor" "$state" ||
    fail "the session's plugins/ folder holds no state:interface record"
else
  fail "the LV2 session check exited $? for the changed sound"
fi

echo "-- hosted, disabled: the output is the input"
run_check "$work/bypassed.log" "$work/bypassed.wav" --param 24=0 --param 3=12 --expect same --tail 1 ||
  fail "the LV2 session check exited $? for the disabled instance"

[ $failed = 0 ] && echo "PASS: Ardour hosts, renders, saves and restores Corvane.lv2"
exit $failed
