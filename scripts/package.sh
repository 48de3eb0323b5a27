#!/usr/bin/env bash
# Builds Corvane as musicians receive it, into build/packages/:
#   corvane_<version>_amd64.deb                   /usr/lib/<format>/, presets, manual
#   Corvane-<version>-linux-x86_64.tar.gz         the bundles, presets, manual, install.sh
#   Corvane-<version>-windows-x64-setup.exe       NSIS installer
#   Corvane-<version>-windows-x64.zip             the Windows bundles alone
# Two runs on the same commit give the same bytes for the archives and the Debian package:
# times come from SOURCE_DATE_EPOCH (the commit's), file lists are sorted, owners fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh test

# The plug-in formats Corvane ships, one line each:
#   format | bundle in the build tree | Debian folder | folder below $HOME (install.sh) |
#   Windows folder (NSIS), empty for none
# A bundle the build does not make is left out of every package.
bundle_table=(
  'vst3|Corvane.vst3|/usr/lib/vst3|.vst3|$COMMONFILES64\VST3'
  'clap|Corvane.clap|/usr/lib/clap|.clap|$COMMONFILES64\CLAP'
  'lv2|Corvane.lv2|/usr/lib/lv2|.lv2|'
)

jobs=${CORVANE_JOBS:-6}
linux=build/release
windows=build/windows
out=build/packages
stage=build/package-stage

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
export TZ=UTC LC_ALL=C.UTF-8

echo "== package: building the release and Windows bundles"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target Corvane corvane_vst3_presets corvane_manual
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target Corvane

version=$(sed -n 's/^#define CORVANE_VERSION_TEXT "\(.*\)"$/\1/p' "$linux/generated/core/Version.h")
[ -n "$version" ] || { echo "package: no version in $linux/generated/core/Version.h" >&2; exit 1; }
preset_root="$linux/vst3-presets"
preset_folder=$(cd "$preset_root" && echo */*)
manual="$linux/manual"

rm -rf "$stage" "$out"
mkdir -p "$stage" "$out"

# Files as the packages hold them: fixed modes and times, whatever the build left.
normalise() {
  find "$@" -type d -exec chmod 0755 {} +
  find "$@" -type f -exec chmod 0644 {} +
  find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# A reproducible tar.gz of the folder $2 inside $1.
make_tar() {
  tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
      --format=gnu -cf - "$2" | gzip -n -9 >"$3"
}

# A reproducible zip of the folder $2 inside $1: sorted names, no extra fields.
make_zip() {
  (cd "$1" && find "$2" -print | sort | zip -q -X -D -9 -@ "$3")
}

# Regular files below $1 whose first bytes are $2 (a binary format's magic), NUL-separated.
binaries_in() {
  local f
  while IFS= read -r -d '' f; do
    [ "$(head -c "${#2}" "$f")" = "$2" ] && printf '%s\0' "$f"
  done < <(find "$1" -type f -print0 | sort -z)
  return 0
}

# Bundles present in a build tree: "format bundle deb_dir home_dir win_dir" per line.
bundles_in() {
  local tree=$1 row format bundle deb home win
  for row in "${bundle_table[@]}"; do
    IFS='|' read -r format bundle deb home win <<<"$row"
    [ -e "$tree/$bundle" ] && printf '%s|%s|%s|%s|%s\n' "$format" "$bundle" "$deb" "$home" "$win"
  done
  return 0
}
mapfile -t linux_bundles < <(bundles_in "$linux")
mapfile -t windows_bundles < <(bundles_in "$windows")
((${#linux_bundles[@]})) || { echo "package: no bundle in $linux" >&2; exit 1; }
((${#windows_bundles[@]})) || { echo "package: no bundle in $windows" >&2; exit 1; }

# ---- Debian package
echo "== package: corvane_${version}_amd64.deb"
deb="$stage/deb"
doc="$deb/usr/share/doc/corvane"
mkdir -p "$deb/DEBIAN" "$doc" "$deb/usr/share/vst3/presets"
shlib_args=()
for row in "${linux_bundles[@]}"; do
  IFS='|' read -r format bundle deb_dir home win <<<"$row"
  mkdir -p "$deb$deb_dir"
  cp -R "$linux/$bundle" "$deb$deb_dir/"
  while IFS= read -r -d '' so; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$so"
    shlib_args+=("-e$so")
  done < <(binaries_in "$deb$deb_dir/$bundle" $'\x7fELF')
done
cp -R "$preset_root/." "$deb/usr/share/vst3/presets/"
cp -R "$manual/." "$doc/"
cp packaging/copyright "$doc/copyright"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/" \
    packaging/changelog | gzip -n -9 >"$doc/changelog.gz"
# dpkg-shlibdeps reads the package's name from a debian/control of its own.
shlibs="$stage/shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: corvane\n\nPackage: corvane\nArchitecture: amd64\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${shlib_args[@]/#-e/-e$root/}" 2>/dev/null |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
normalise "$deb"
size=$(du -sk --apparent-size "$deb" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    packaging/control.in >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"
normalise "$deb/DEBIAN"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/corvane_${version}_amd64.deb" >/dev/null

# ---- Linux archive
name="Corvane-$version-linux-x86_64"
echo "== package: $name.tar.gz"
tree="$stage/$name"
mkdir -p "$tree/presets"
lines=""
for row in "${linux_bundles[@]}"; do
  IFS='|' read -r format bundle deb_dir home win <<<"$row"
  cp -R "$deb$deb_dir/$bundle" "$tree/"  # the stripped copy
  lines+="$bundle $home"$'\n'
done
cp "$preset_root/$preset_folder/"*.vstpreset "$tree/presets/"
cp -R "$manual" "$tree/manual"
BUNDLES="${lines%$'\n'}" PRESET_FOLDER="$preset_folder" \
  perl -pe 's/\@BUNDLES\@/$ENV{BUNDLES}/; s/\@PRESET_FOLDER\@/$ENV{PRESET_FOLDER}/' \
  packaging/install.sh >"$tree/install.sh"
normalise "$tree"
chmod 0755 "$tree/install.sh"
make_tar "$stage" "$name" "$out/$name.tar.gz"

# ---- Windows: the bundles alone, and the installer
name="Corvane-$version-windows-x64"
echo "== package: $name.zip, $name-setup.exe"
win_stage="$stage/windows"
mkdir -p "$win_stage/zip/$name" "$win_stage/presets"
nsis_files="$win_stage/files.nsh"
install_bundles="" remove_bundles=""
for row in "${windows_bundles[@]}"; do
  IFS='|' read -r format bundle deb_dir home win <<<"$row"
  [ -n "$win" ] || continue
  cp -R "$windows/$bundle" "$win_stage/zip/$name/"
  while IFS= read -r -d '' dll; do
    x86_64-w64-mingw32-strip --strip-unneeded "$dll"
  done < <(binaries_in "$win_stage/zip/$name/$bundle" MZ)
  if [ -d "$windows/$bundle" ]; then  # a folder bundle, replaced whole
    install_bundles+="  RMDir /r \"$win\\$bundle\""$'\n'
    install_bundles+="  SetOutPath \"$win\\$bundle\""$'\n'
    install_bundles+="  File /r \"$root/$win_stage/zip/$name/$bundle/*\""$'\n'
    remove_bundles+="  RMDir /r \"$win\\$bundle\""$'\n'
  else  # a single-file module
    install_bundles+="  SetOutPath \"$win\""$'\n'
    install_bundles+="  File \"$root/$win_stage/zip/$name/$bundle\""$'\n'
    remove_bundles+="  Delete \"$win\\$bundle\""$'\n'
  fi
done
win_presets="\$APPDATA\\VST3 Presets\\${preset_folder//\//\\}"
install_presets="  SetOutPath \"$win_presets\""$'\n'
remove_presets=""
for file in "$preset_root/$preset_folder/"*.vstpreset; do
  base=$(basename "$file")
  install_presets+="  File \"$root/$file\""$'\n'
  remove_presets+="  Delete \"$win_presets\\$base\""$'\n'
done
remove_presets+="  RMDir \"$win_presets\""$'\n'"  RMDir \"$win_presets\\..\""$'\n'
remove_presets+="  RMDir \"$win_presets\\..\\..\""$'\n'
{
  printf 'Function InstallBundles\n%sFunctionEnd\n' "$install_bundles"
  printf 'Function un.RemoveBundles\n%sFunctionEnd\n' "$remove_bundles"
  printf 'Function InstallFactorySounds\n%sFunctionEnd\n' "$install_presets"
  printf 'Function un.RemoveFactorySounds\n%sFunctionEnd\n' "$remove_presets"
} >"$nsis_files"
cp -R "$manual" "$win_stage/manual"
normalise "$win_stage"
make_zip "$win_stage/zip" "$name" "$root/$out/$name.zip"
win_size=$(du -sk --apparent-size "$win_stage/zip" "$win_stage/manual" | awk '{s += $1} END {print s}')
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DOUTFILE="$root/$out/$name-setup.exe" \
  -DSTAGE="$root/$win_stage" -DFILES="$root/$nsis_files" -DSIZE_KB="$win_size" \
  packaging/corvane.nsi

echo "== package: written"
(cd "$out" && ls -l --time-style=+ | sed 1d | awk '{print "  " $5 "\t" $6}')
