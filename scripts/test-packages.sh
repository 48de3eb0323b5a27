#!/usr/bin/env bash
# Makes every package twice and uses each as a user would: the Debian package installed with
# dpkg and removed again (root only, and only on a machine without Corvane installed), the
# archive's install.sh in a private home, the Windows installer under wine in a private
# prefix. Checks that two runs give the same bytes, that lintian finds no error, that the
# installed plug-in loads, and that removing leaves nothing of ours and a user's presets as
# they were. The system is put back even when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build/packages
folder="Orvenne Audio/Corvane"  # below a VST 3 preset root

scratch=$(mktemp -d /tmp/corvane-packages.XXXXXX)
deb_installed=""
wine_prefix="$scratch/wine"
cleanup() {
  if [ -n "$deb_installed" ]; then
    echo "-- restoring the system: dpkg --purge corvane"
    dpkg --purge corvane >/dev/null 2>&1 || true
  fi
  if [ -d "$wine_prefix" ]; then WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# A user's own presets: a host preset in the plug-in's preset folder and a sound of
# Corvane's library. Prints one checksum line per file, to compare after removal.
make_user_presets() {
  local host_dir=$1 library_dir=$2
  mkdir -p "$host_dir" "$library_dir"
  cp "$scratch/first/factory/Dark Hall.vstpreset" "$host_dir/My Hall.vstpreset"
  printf '{"format":"corvane-preset","version":1,"name":"Mine"}\n' >"$library_dir/user_Mine.corvane"
}
sums_of() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

echo "== packages: two runs of scripts/package.sh"
# The test hosts that load what was installed.
cmake --preset release -DCORVANE_TESTS=ON >/dev/null
cmake --build --preset release -j "${CORVANE_JOBS:-6}" --target corvane-host corvane-clap-host >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${CORVANE_JOBS:-6}" --target corvane-host corvane-clap-host >/dev/null
scripts/package.sh >"$scratch/package-1.log" 2>&1 || { tail -30 "$scratch/package-1.log"; fail "package.sh"; }
mkdir -p "$scratch/first"
cp -R "$out/." "$scratch/first/"
cp -R "build/release/vst3-presets/$folder" "$scratch/first/factory"
version=$(sed -n 's/^#define CORVANE_VERSION_TEXT "\(.*\)"$/\1/p' build/release/generated/core/Version.h)
deb=corvane_${version}_amd64.deb
tarball=Corvane-$version-linux-x86_64.tar.gz
zip=Corvane-$version-windows-x64.zip
setup=Corvane-$version-windows-x64-setup.exe
for f in "$deb" "$tarball" "$zip" "$setup"; do
  [ -s "$out/$f" ] || fail "package.sh wrote no $f"
done
sleep 1  # a second run in another second shows that no clock time gets in
scripts/package.sh >"$scratch/package-2.log" 2>&1 || { tail -30 "$scratch/package-2.log"; fail "package.sh, second run"; }
for f in "$deb" "$tarball" "$zip"; do
  cmp -s "$out/$f" "$scratch/first/$f" || fail "$f differs between two runs on one commit"
  echo "   $f: $(stat -c %s "$out/$f") bytes, the same in both runs"
done
if cmp -s "$out/$setup" "$scratch/first/$setup"; then
  echo "   $setup: $(stat -c %s "$out/$setup") bytes, the same in both runs"
else
  echo "   $setup: $(stat -c %s "$out/$setup") bytes, differs between runs (makensis)"
fi

echo "== lintian $deb"
lintian_rc=0
lintian --fail-on error "$out/$deb" >"$scratch/lintian.log" 2>&1 || lintian_rc=$?
grep -v "running with root privileges" "$scratch/lintian.log" | sed 's/^/   /' || true
[ "$lintian_rc" -eq 0 ] || fail "lintian reports an error"
echo "   no error"

echo "== Debian package: dpkg -i, check, dpkg -r"
if [ "$(id -u)" -ne 0 ]; then
  echo "   skipped: not root"
elif dpkg-query -W -f='${Status}' corvane 2>/dev/null | grep -q "installed" ||
     [ -e /usr/lib/vst3/Corvane.vst3 ] || [ -e "/usr/share/vst3/presets/$folder" ]; then
  echo "   skipped: Corvane is installed on this machine already; not touching it"
else
  home=$scratch/deb-home
  make_user_presets "$home/.vst3/presets/$folder" "$home/.local/share/OrvenneAudio/Corvane/Presets"
  before=$(sums_of "$home")
  mapfile -t files < <(dpkg-deb --fsys-tarfile "$out/$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/*$')
  deb_installed=1
  dpkg -i "$out/$deb" >/dev/null
  [ -f /usr/lib/vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so ] || fail "no module in /usr/lib/vst3"
  count=$(find "/usr/share/vst3/presets/$folder" -name '*.vstpreset' | wc -l)
  [ "$count" -eq 20 ] || fail "$count factory sounds in /usr/share/vst3/presets/$folder, not 20"
  [ -f /usr/share/doc/corvane/manual.html ] || fail "no manual in /usr/share/doc/corvane"
  [ -f /usr/lib/lv2/Corvane.lv2/Corvane.so ] && [ -f /usr/lib/lv2/Corvane.lv2/manifest.ttl ] ||
    fail "no Corvane.lv2 in /usr/lib/lv2"
  if command -v lv2info >/dev/null; then
    info=$(LV2_PATH=/usr/lib/lv2 lv2info https://orvenne.audio/plugins/corvane 2>&1)
    grep -q 'Name: *Corvane$' <<<"$info" || fail "lilv does not find the installed Corvane.lv2: $info"
  fi
  [ -f /usr/lib/clap/Corvane.clap ] || fail "no Corvane.clap in /usr/lib/clap"
  echo "   installed: /usr/lib/vst3/Corvane.vst3, /usr/lib/lv2/Corvane.lv2, /usr/lib/clap/Corvane.clap, $count presets, the manual"
  HOME=$home build/release/tools/host/corvane-host /usr/lib/vst3/Corvane.vst3 >"$scratch/host-deb.log" ||
    { tail -20 "$scratch/host-deb.log"; fail "corvane-host fails on the installed bundle"; }
  echo "   corvane-host: $(tail -1 "$scratch/host-deb.log")"
  tests/clap/run_checks.sh build/release/tools/clap-host/corvane-clap-host /usr/lib/clap/Corvane.clap \
    >"$scratch/clap-deb.log" 2>&1 ||
    { tail -20 "$scratch/clap-deb.log"; fail "corvane-clap-host fails on the installed Corvane.clap"; }
  echo "   corvane-clap-host: $(tail -1 "$scratch/clap-deb.log")"
  if [ -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    HOME=$home XDG_CACHE_HOME=$scratch/deb-cache LD_LIBRARY_PATH=/usr/lib/ardour7 \
      timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f /usr/lib/vst3/Corvane.vst3 >"$scratch/scan.log" 2>&1 || true
    grep -q "Found Plugin: Corvane" "$scratch/scan.log" || { cat "$scratch/scan.log"; fail "Ardour's scanner did not find Corvane in /usr/lib/vst3"; }
    echo "   Ardour's scanner: Found Plugin: Corvane in /usr/lib/vst3"
    # Ardour's own menu, from the system preset folder the package fills.
    tests/ardour/ardour_preset_menu_check.sh /usr/lib/vst3/Corvane.vst3 \
      "/usr/share/vst3/presets/$folder" build/release/tests/ardour/ardour-shots/deb system |
      sed 's/^/   /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "Ardour's preset menu with the installed package"
  fi
  dpkg -r corvane >/dev/null
  status=$(dpkg-query -W -f='${Status}' corvane 2>/dev/null || true)
  case "$status" in "" | *not-installed) ;; *) fail "dpkg -r left corvane in dpkg's database: $status" ;; esac
  deb_installed=""
  for f in "${files[@]}"; do
    # The LV2 folder is shared with every other LV2 package: it stays.
    case "$f" in /usr | /usr/lib | /usr/share | /usr/share/doc | /usr/share/vst3 | /usr/share/vst3/presets | /usr/lib/vst3 | /usr/lib/lv2) continue ;; esac
    [ ! -e "$f" ] || fail "dpkg -r left $f"
  done
  [ "$(sums_of "$home")" = "$before" ] || fail "the user's presets changed"
  echo "   removed: none of the package's ${#files[@]} paths is left; the user's presets are as they were"
fi

echo "== Linux archive: install.sh, check, install.sh --uninstall"
home=$scratch/tar-home
tar -C "$scratch" -xzf "$out/$tarball"
installer="$scratch/Corvane-$version-linux-x86_64/install.sh"
make_user_presets "$home/.vst3/presets/$folder" "$home/.local/share/OrvenneAudio/Corvane/Presets"
# A factory file the user changed is theirs now.
printf 'changed' >"$home/.vst3/presets/$folder/Nebula.vstpreset"
before=$(sums_of "$home")
HOME=$home "$installer" >/dev/null
HOME=$home "$installer" | sed 's/^/   /'  # again: an upgrade in place
[ -f "$home/.vst3/Corvane.vst3/Contents/x86_64-linux/Corvane.so" ] || fail "install.sh put no module in ~/.vst3"
[ -f "$home/.lv2/Corvane.lv2/Corvane_ui.so" ] || fail "install.sh put no Corvane.lv2 in ~/.lv2"
cmp -s "$home/.vst3/presets/$folder/Nebula.vstpreset" "$scratch/first/factory/Nebula.vstpreset" ||
  fail "install.sh did not install the factory sounds"
HOME=$home build/release/tools/host/corvane-host "$home/.vst3/Corvane.vst3" >"$scratch/host-tar.log" ||
  { tail -20 "$scratch/host-tar.log"; fail "corvane-host fails on the bundle install.sh installed"; }
echo "   corvane-host: $(tail -1 "$scratch/host-tar.log")"
tests/clap/run_checks.sh build/release/tools/clap-host/corvane-clap-host "$home/.clap/Corvane.clap" \
  >"$scratch/clap-tar.log" 2>&1 ||
  { tail -20 "$scratch/clap-tar.log"; fail "corvane-clap-host fails on the Corvane.clap install.sh installed"; }
echo "   corvane-clap-host: $(tail -1 "$scratch/clap-tar.log")"
# What a host would save in the meantime stays too.
cp "$scratch/first/factory/Orbit.vstpreset" "$home/.vst3/presets/$folder/Saved In Ardour.vstpreset"
HOME=$home "$installer" --uninstall | sed 's/^/   /'
[ ! -e "$home/.vst3/Corvane.vst3" ] || fail "install.sh --uninstall left the bundle"
[ ! -e "$home/.lv2/Corvane.lv2" ] || fail "install.sh --uninstall left Corvane.lv2"
[ ! -e "$home/.clap/Corvane.clap" ] || fail "install.sh --uninstall left Corvane.clap"
left=$(cd "$home/.vst3/presets/$folder" && ls)
[ "$left" = $'My Hall.vstpreset\nSaved In Ardour.vstpreset' ] || fail "after --uninstall the preset folder holds: $left"
rm "$home/.vst3/presets/$folder/Saved In Ardour.vstpreset"
printf 'changed' >"$home/.vst3/presets/$folder/Nebula.vstpreset"  # overwritten by the install
[ "$(sums_of "$home")" = "$before" ] || fail "the user's presets changed"
HOME=$home "$installer" --bogus >/dev/null 2>&1 && fail "install.sh accepted an unknown option"
echo "   removed: the bundle and the factory sounds; the user's presets are as they were"

echo "== Windows installer under wine: silent install, check, upgrade, silent uninstall"
export WINEDEBUG=-all WINEPREFIX=$wine_prefix
wine=/usr/lib/wine/wine64
c=$wine_prefix/drive_c
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$wine" "$setup" "$out" "$folder" "$scratch" "$c" <<'WINE'
set -euo pipefail
wine=$1 setup=$2 out=$3 folder=$4 scratch=$5 c=$6
fail() { echo "FAIL: $*"; exit 1; }
wineserver() { /usr/lib/wine/wineserver "$@"; }
sums_of() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvenne Audio Corvane'
"$wine" wineboot -i >/dev/null 2>&1
user_dir=$c/users/$(id -un)
mkdir -p "$user_dir/Documents/VST3 Presets/$folder" "$user_dir/AppData/Roaming/OrvenneAudio/Corvane/Presets"
cp "$scratch/first/factory/Dark Hall.vstpreset" "$user_dir/Documents/VST3 Presets/$folder/My Hall.vstpreset"
printf '{"name":"Mine"}\n' >"$user_dir/AppData/Roaming/OrvenneAudio/Corvane/Presets/user_Mine.corvane"
before=$(sums_of "$user_dir")

"$wine" "$out/$setup" /S
wineserver -w
bundle="$c/Program Files/Common Files/VST3/Corvane.vst3"
[ -f "$bundle/Contents/x86_64-win/Corvane.vst3" ] || fail "no module in Common Files\\VST3"
count=$(find "$c/ProgramData/VST3 Presets/$folder" -name '*.vstpreset' | wc -l)
[ "$count" -eq 20 ] || fail "$count factory sounds in ProgramData\\VST3 Presets, not 20"
[ -f "$c/Program Files/Orvenne Audio/Corvane/manual/manual.html" ] || fail "no manual beside the uninstaller"
[ -f "$c/Program Files/Common Files/CLAP/Corvane.clap" ] || fail "no Corvane.clap in Common Files\\CLAP"
echo "   installed: Common Files\\VST3\\Corvane.vst3, Common Files\\CLAP\\Corvane.clap, $count presets, the manual and Uninstall.exe"
"$wine" build/windows/tools/host/corvane-host.exe 'C:\Program Files\Common Files\VST3\Corvane.vst3' \
  >"$scratch/host-wine.log" 2>&1 || { tail -20 "$scratch/host-wine.log"; fail "corvane-host.exe fails on the installed bundle"; }
echo "   corvane-host.exe: $(tr -d '\r' <"$scratch/host-wine.log" | tail -1)"
"$wine" build/windows/tools/clap-host/corvane-clap-host.exe 'C:\Program Files\Common Files\CLAP\Corvane.clap' \
  >"$scratch/clap-wine.log" 2>&1 || { tail -20 "$scratch/clap-wine.log"; fail "corvane-clap-host.exe fails on the installed Corvane.clap"; }
echo "   corvane-clap-host.exe: $(tr -d '\r' <"$scratch/clap-wine.log" | tail -1)"
"$wine" reg query "$key" >"$scratch/reg.txt" 2>&1 || fail "no uninstall entry in the registry"
for value in "DisplayName.*Corvane" "DisplayVersion.*$(basename "$setup" | sed 's/Corvane-\([^-]*\)-.*/\1/')" \
             "Publisher.*Orvenne Audio" "EstimatedSize.*0x" 'UninstallString.*Uninstall.exe'; do
  grep -q "$value" "$scratch/reg.txt" || { cat "$scratch/reg.txt"; fail "the uninstall entry lacks $value"; }
done
echo "   Apps & Features entry: $(tr -d '\r' <"$scratch/reg.txt" | grep -E 'DisplayName|DisplayVersion|Publisher' | awk '{print $3, $4}' | paste -sd ' ')"

"$wine" "$out/$setup" /S  # the same version again: an upgrade in place
wineserver -w
[ "$(find "$c/Program Files" -name Uninstall.exe | wc -l)" -eq 1 ] || fail "a second installation beside the first"
[ -f "$bundle/Contents/x86_64-win/Corvane.vst3" ] || fail "the upgrade lost the module"
echo "   upgrade in place: one installation"

"$wine" 'C:\Program Files\Orvenne Audio\Corvane\Uninstall.exe' /S
wineserver -w
sleep 3  # the uninstaller finishes in a copy of itself
wineserver -w
for path in "$bundle" "$c/Program Files/Orvenne Audio" "$c/ProgramData/VST3 Presets/Orvenne Audio"; do
  [ ! -e "$path" ] || fail "the uninstaller left ${path#$c/}"
done
! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is still in the registry"
[ "$(sums_of "$user_dir")" = "$before" ] || fail "the user's presets changed"
echo "   uninstalled: no file of ours, no registry entry; the user's presets are as they were"
WINE

echo "== packages: all checks passed"
(cd "$out" && for f in *; do printf '   %-45s %9d bytes\n' "$f" "$(stat -c %s "$f")"; done)
