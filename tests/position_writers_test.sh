#!/bin/sh
# The position changes only through its writers (board/position.h): everything
# else reads it through constant names, so only the writers' files may name
# the instance itself. Prints every other file that does and fails when there
# is one.
# Usage: position_writers_test.sh SOURCE_DIR
set -eu
cd "$1"
writers="board/position.h board/position.cpp board/makemove.cpp board/setup.cpp"
found=0
checked=0
for folder in base board table eval search frontend tools bench; do
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        checked=$((checked + 1))
        case " $writers " in *" $file "*) continue ;; esac
        if grep -n 'mutablePosition' "$file"; then
            echo "$file: changes the position outside its writers"
            found=1
        fi
    done
done
if [ "$checked" -eq 0 ]; then
    echo "no engine sources found under $1"
    exit 1
fi
exit $found
