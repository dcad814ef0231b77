#!/bin/sh
# The README's two commands as a newcomer meets them:
#   readme_test.sh SOURCE_DIR
# CI runs the test command word for word; the demo command, run in a real terminal (tmux) in a
# fresh copy of the sources where GoogleTest and Google Benchmark cannot be found, builds only the
# program and the demo generator, opens node 1 of the
# demo, ends with status 0 after End and an empty answer, and leaves the shell where it was.
set -eu
src=$1
work=$(mktemp -d)
socket="readme-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/pane.txt" ] && cat "$work/pane.txt" >&2
    exit 1
}

# The first indented line after a heading of the README.
command_under() { awk -v h="$1" '$0 == h { on = 1; next } on && /^    / { sub(/^    /, ""); print; exit }' "$src/README.md"; }

demo=$(command_under "## Try it on a demo node")
tests=$(command_under "## Build and run every test")
[ -n "$demo" ] || fail "the README has no demo command"
[ -n "$tests" ] || fail "the README has no test command"
grep -qxF -- "$tests" "$src/.ci/run" || fail "CI does not run the README's test command: $tests"

# A fresh copy of the sources, without any build, demo or repository of the developer's.
mkdir "$work/src"
tar -C "$src" --exclude='./build*' --exclude=./demo --exclude=./.git -cf - . | tar -C "$work/src" -xf -

# As on a machine without GoogleTest and Google Benchmark: CMake reads this file first (named by
# the environment, so the command stays word for word) and finds neither package.
cat >"$work/without-test-libraries.cmake" <<'CMAKE'
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON CACHE BOOL "")
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON CACHE BOOL "")
CMAKE

# The shell in the pane runs the command, then says where it is and how the command ended.
cat >"$work/run.sh" <<SCRIPT
cd "$work/src"
export TERM=tmux-256color LANG=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL=6
export CMAKE_TOOLCHAIN_FILE="$work/without-test-libraries.cmake"
$demo
echo "readme-status=\$? readme-pwd=\$(pwd)"
exec sleep 600
SCRIPT
tmux -L "$socket" -f /dev/null new-session -d -s readme -x 80 -y 25 "sh $work/run.sh"

# Polls the pane until it shows $1, for as long as a build may take.
wait_for() {
    i=0
    while :; do
        tmux -L "$socket" capture-pane -p -t readme >"$work/pane.txt" 2>/dev/null || true
        grep -qF -- "$1" "$work/pane.txt" && return 0
        i=$((i + 1))
        [ $i -lt 3000 ] || fail "the pane never showed \"$1\""
        sleep 0.1
    done
}

wait_for "[End] = exit"          # node 1 of the demo is open, its key help shown
grep -qF "Node #" "$work/pane.txt" || fail "no detail screen"
tmux -L "$socket" send-keys -t readme End
wait_for "Which NODE event file to edit"
tmux -L "$socket" send-keys -t readme Enter
wait_for "readme-status="
grep -qF "readme-status=0 readme-pwd=$work/src" "$work/pane.txt" ||
    fail "the demo did not end with status 0 in the folder it started from"

# Only the program and the demo generator were built.
[ -x "$work/src/build/kalomer" ] || fail "no build/kalomer"
[ -x "$work/src/build/make-demo-node" ] || fail "no build/make-demo-node"
[ -f "$work/src/demo/EVENT.1" ] || fail "no demo/EVENT.1"
built=$(find "$work/src/build" -type f -perm -u+x ! -name '*.sh' ! -path '*/CMakeFiles/*' | sed "s|$work/src/build/||" | sort | tr '\n' ' ')
[ "$built" = "kalomer make-demo-node " ] || fail "the demo command built more than it needs: $built"
echo "ok"
