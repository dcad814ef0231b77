#!/bin/sh
# The README's two commands as a newcomer meets them, each run whole in a fresh copy of the
# sources (no build, no demo, no repository), each beginning with tools/install-deps:
#   readme_test.sh SOURCE_DIR
# - the demo command, in a real terminal (tmux), where GoogleTest and Google Benchmark cannot be
#   found: it builds only the program and the demo generator, opens node 1 of the demo, ends with
#   status 0 after End and an empty answer, and leaves the shell where it was;
# - the test command, which CI runs word for word: it builds and runs every test but the README's
#   own, which have a test preset of their own (should this one run inside it anyway, it skips
#   itself).
# Both run as the user of the test, on a machine where every package is already installed.
set -eu
src=$1
if [ -n "${KALOMER_README_TEST:-}" ]; then
    echo "skipped: already inside the README test's own run of the test command"
    exit 77
fi
work=$(mktemp -d)
chmod 755 "$work"  # as a checkout is: tests that run the program as another user must reach it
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
for command in "$demo" "$tests"; do
    case $command in
    "tools/install-deps "*) ;;
    *) fail "a README command does not begin with tools/install-deps: $command" ;;
    esac
done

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

# Only the program and the demo generator were built, in a folder of their own.
[ -f "$work/src/demo/EVENT.1" ] || fail "no demo/EVENT.1"
built=$(find "$work/src/build" -type f -perm -u+x ! -name '*.sh' ! -path '*/CMakeFiles/*' | sed "s|$work/src/build/||" | sort | tr '\n' ' ')
[ "$built" = "demo/kalomer demo/make-demo-node " ] || fail "the demo command built other than it needs: $built"

# The test command, word for word, on the same copy: it must not disturb the demo's build. The
# environment only says how many jobs build and test at once.
rm -f "$work/pane.txt"
status=0
(cd "$work/src" && KALOMER_README_TEST=1 CMAKE_BUILD_PARALLEL_LEVEL=6 CTEST_PARALLEL_LEVEL=8 sh -c "$tests") >"$work/tests.log" 2>&1 || status=$?
[ $status -eq 0 ] || { tail -60 "$work/tests.log" >&2; fail "the test command ended with status $status"; }
grep -q "^100% tests passed" "$work/tests.log" || { tail -30 "$work/tests.log" >&2; fail "the test command did not pass every test"; }
grep -q "install-deps: every package needed is installed" "$work/tests.log" || fail "the test command did not begin with the install script"
[ -x "$work/src/build/demo/kalomer" ] || fail "the test command's build disturbed the demo's"
echo "ok"
