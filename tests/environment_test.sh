#!/bin/sh
# The environment is read once, in main, and handed down: no library folder reads a variable of
# its own, so that what a run does follows from main's arguments alone.
#   environment_test.sh SOURCE_DIR
# Fails naming each file and line that reads the environment below main.
set -eu
cd "$1"
folders="base batch browser detail editor event files program screen terminal"
for folder in $folders; do
    # A folder that has gone from the list would be searched no more.
    [ -d "$folder" ] || { echo "no folder $folder: the list of library folders is out of date"; exit 1; }
done
# shellcheck disable=SC2086
found=$(grep -rnwE 'getenv|secure_getenv|environ' $folders --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' || true)
if [ -n "$found" ]; then
    echo "the environment is read below main (read it in app/main.cpp and pass it down):"
    echo "$found"
    exit 1
fi
echo "no library folder reads the environment"
