#!/usr/bin/env bash
# Which folder may include which: the framework knows no product, the engine and the preset
# store know no framework, the editor's controls see no window system or backend.
# usage: layering_check.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2

# folder | include prefixes it must not use (extended regex)
rules=(
  "framework|(core|engine|ui|presets|tools|resources)/"
  "engine|(framework|ui|presets|tools)/|<(cairo|windows|X11|d2d1)"
  "presets|(framework|ui|engine|tools)/|<(cairo|windows|X11|d2d1)"
  "ui|framework/(vst3|lv2|clap|graphics/(cairo|d2d|x11|win))/|<(cairo|windows|X11|d2d1)"
)
failed=0
for rule in "${rules[@]}"; do
  folder=${rule%%|*}
  banned=${rule#*|}
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($banned)" \
           --include='*.h' --include='*.cpp' --include='*.c' "$folder" \
         | sed -E 's/^([^:]*:[0-9]+:)[[:space:]]*#[[:space:]]*include[[:space:]]*/\1 /')
  if [ -n "$hits" ]; then
    echo "FAIL: $folder/ includes what it must not know:"
    echo "$hits"
    failed=1
  fi
done
# The framework's build files name no product file either.
if hits=$(grep -rnE '(core|engine|ui|presets)/[A-Za-z]+\.(h|cpp)' --include=CMakeLists.txt \
            --include='*.cmake' framework); then
  echo "FAIL: framework/ build files name product sources:"
  echo "$hits"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "layering: every folder includes only what it may"
exit "$failed"
