#!/usr/bin/env bash
# Asserts that the Windows module exports exactly GetPluginFactory, InitDll and ExitDll (or the
# names in EXPORTS, e.g. EXPORTS=clap_entry for Corvane.clap): by name, with no other named or
# ordinal-only entry. Usage: [EXPORTS="A B"] check-windows-exports.sh [BUNDLE.vst3|MODULE]
set -euo pipefail
target=${1:-build/windows/Corvane.vst3}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
want=${EXPORTS:-"ExitDll GetPluginFactory InitDll"}

if [ -d "$target" ]; then
  name=$(basename "${target%/}" .vst3)
  module="${target%/}/Contents/x86_64-win/$name.vst3"
else
  module=$target
fi
fail() { echo "check-windows-exports: $module: $*" >&2; exit 1; }
command -v "$objdump" >/dev/null || { echo "check-windows-exports: $objdump not found" >&2; exit 3; }
[ -f "$module" ] || fail "no such file"

dump=$("$objdump" -p "$module") || fail "not readable by $objdump"
grep -q 'file format pei-x86-64' <<<"$dump" || fail "not a 64-bit Windows module"
sed -n '/^Characteristics/,/^$/p' <<<"$dump" | grep -qx $'\tDLL' || fail "not a DLL"

# "[   0] Name" rows of the name table, and the number of entries in the address table.
names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort | tr '\n' ' ')
names=${names% }
entries=$(sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9A-Fa-f]*\)$/\1/p' <<<"$dump" | head -n1)

[ -n "$names" ] || fail "exports nothing"
[ "$names" = "$want" ] || fail "exports \"$names\", want \"$want\""
count=$(wc -w <<<"$want")
[ "$((16#${entries:-0}))" -eq "$count" ] || fail "$((16#${entries:-0})) address-table entries, want $count"
echo "check-windows-exports: $module exports exactly $want"
