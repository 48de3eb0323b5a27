#!/bin/sh
# Installs Corvane for you alone (no administrator rights needed), or removes it:
#   ./install.sh              copy the plug-in and its factory sounds into your home folder
#   ./install.sh --uninstall  remove them again; your own presets stay
set -eu
here=$(cd "$(dirname "$0")" && pwd)
presets_dir="$HOME/.vst3/presets/@PRESET_FOLDER@"

# Each line: the bundle in this folder, then the folder below $HOME it goes to.
bundles='@BUNDLES@'

case "${1:-}" in
  "" | --install) mode=install ;;
  --uninstall) mode=uninstall ;;
  -h | --help)
    sed -n '2,4s/^# \{0,1\}//p' "$0"
    exit 0 ;;
  *)
    echo "install.sh: unknown option '$1' (use --uninstall to remove Corvane)" >&2
    exit 2 ;;
esac

echo "$bundles" | while read -r bundle folder; do
  [ -n "$bundle" ] || continue
  target="$HOME/$folder/$bundle"
  if [ "$mode" = install ]; then
    mkdir -p "$HOME/$folder"
    # Replace an older version whole, so no file of it stays behind.
    rm -rf "$target.new"
    cp -R "$here/$bundle" "$target.new"
    rm -rf "$target"
    mv "$target.new" "$target"
    echo "installed $target"
  elif [ -e "$target" ]; then
    rm -rf "$target"
    echo "removed $target"
  fi
done

if [ "$mode" = install ]; then
  mkdir -p "$presets_dir"
  cp "$here/presets/"*.vstpreset "$presets_dir/"
  echo "installed the factory sounds in $presets_dir"
else
  # A factory file goes only while it is the one we installed: hosts save the user's own
  # presets in the same folder.
  for shipped in "$here/presets/"*.vstpreset; do
    installed="$presets_dir/$(basename "$shipped")"
    if [ -f "$installed" ] && cmp -s "$shipped" "$installed"; then rm -f "$installed"; fi
  done
  rmdir "$presets_dir" "$(dirname "$presets_dir")" 2>/dev/null || true
  echo "removed the factory sounds from $presets_dir"
fi
