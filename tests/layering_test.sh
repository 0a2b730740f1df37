#!/bin/sh
# The engine's folders are layers (docs/design.md): a file may include headers
# of its own folder and of the folders below it, never of one above. Prints
# every include that points up and fails when there is one.
# Usage: layering_test.sh SOURCE_DIR
set -eu
cd "$1"
layers="base board table eval search frontend"
rank() {
    r=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $r; return; }
        r=$((r + 1))
    done
    echo -1
}
found=0
checked=0
for folder in $layers; do
    own=$(rank "$folder")
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        checked=$((checked + 1))
        for target in $(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)/.*|\1|p' "$file"); do
            other=$(rank "$target")
            if [ "$other" -lt 0 ]; then
                echo "$file: includes from '$target/', which is no engine layer"
                found=1
            elif [ "$other" -gt "$own" ]; then
                echo "$file: includes from '$target/', a layer above '$folder/'"
                found=1
            fi
        done
    done
done
if [ "$checked" -eq 0 ]; then
    echo "no engine sources found under $1"
    exit 1
fi
exit $found
