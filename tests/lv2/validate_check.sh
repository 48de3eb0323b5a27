#!/usr/bin/env bash
# The bundle's Turtle as the LV2 tools read it: lv2_validate (sord_validate over the
# LV2 vocabularies installed by Debian and our files) finds no error and no warning, and lilv loads the plug-in
# whole (lv2_validate does not see two ports on one index, lilv does) with its name, maker,
# class, UI and the twenty presets.
# usage: validate_check.sh BUNDLE_DIR URI
set -uo pipefail
bundle=$1 uri=$2
for tool in lv2_validate sord_validate lv2info; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
failed=0
fail() { echo "FAIL: $*"; failed=1; }

out=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$out" | grep -v '^Skipping file' | tail -1
echo "$out" | grep -q '^Found 0 errors' || fail "lv2_validate: $(echo "$out" | grep -i error | head -5)"
warnings=$(echo "$out" | grep -i 'warn' || true)
[ -z "$warnings" ] || fail "lv2_validate warns: $warnings"

path=$(mktemp -d)
trap 'rm -rf "$path"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$path/"
info=$(LV2_PATH="$path:/usr/lib/lv2" lv2info "$uri" 2>&1)
if echo "$info" | grep -qi 'error\|missing\|not found'; then
  fail "lv2info: $(echo "$info" | grep -i 'error\|missing\|not found' | head -5)"
fi
expect() {  # pattern, what
  echo "$info" | grep -qE "$1" || fail "lv2info shows no $2"
}
expect '^[[:space:]]*Name:[[:space:]]+Corvane$' 'name "Corvane"'
expect '^[[:space:]]*Class:[[:space:]]+Reverb Plugin$' 'reverb class'
expect '^[[:space:]]*Author:[[:space:]]+Orvenne Audio$' 'maker "Orvenne Audio"'
expect 'ui#X11UI' 'X11 UI'
expect 'Extension Data:.*state#interface' 'state:interface'
presets=$(echo "$info" | sed -n '/Presets:/,/^$/p' | grep -v 'Presets:' | grep -cE '^[[:space:]]+[A-Z]')
[ "$presets" -eq 20 ] || fail "lv2info lists $presets presets, not 20"
ls_out=$(LV2_PATH="$path:/usr/lib/lv2" lv2ls 2>&1)
echo "$ls_out" | grep -qx "$uri" || fail "lv2ls does not list $uri"
[ "$failed" -eq 0 ] && echo "lv2 bundle: validates clean, lilv reads it whole"
exit "$failed"
