#!/bin/sh
# A configure on a machine that lacks a package stops (or, for the benchmarks, warns) with a
# message that names the package to install:
#   missing_packages_test.sh SOURCE_DIR
# Each case is a fresh configure of the sources in which CMake is told not to find one package;
# ninja is hidden by a PATH without it.
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake=$(command -v cmake)

# configure NAME PATH ARGUMENTS...: a fresh configure; its status and its output (one line).
configure() {
    name=$1 path=$2
    shift 2
    status=0
    env PATH="$path" "$cmake" -S "$src" -B "$work/$name" -G Ninja "$@" >"$work/$name.log" 2>&1 || status=$?
    said=$(tr -s ' \n' '  ' <"$work/$name.log")
}

while read -r package option kind script; do
    configure "$package" "$PATH" -D$option
    case $kind in
    error) [ "$status" -ne 0 ] || fail "$package: the configure did not stop" ;;
    warning) [ "$status" -eq 0 ] || fail "$package: the configure stopped: $said" ;;
    esac
    echo "$said" | grep -qF "install the package $package (sudo apt-get install $package on Debian or Ubuntu), or run $script" ||
        fail "$package: the message does not name it: $said"
done <<'CASES'
libboost-json1.81-dev CMAKE_DISABLE_FIND_PACKAGE_boost_json=ON error tools/install-deps
nlohmann-json3-dev CMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON error tools/install-deps --tests
libncurses-dev CMAKE_DISABLE_FIND_PACKAGE_Terminfo=ON error tools/install-deps
libgtest-dev CMAKE_DISABLE_FIND_PACKAGE_GTest=ON error tools/install-deps --tests
libbenchmark-dev CMAKE_DISABLE_FIND_PACKAGE_benchmark=ON warning tools/install-deps --tests
CASES

mkdir "$work/empty"
configure ninja "$work/empty"
[ "$status" -ne 0 ] || fail "ninja: the configure did not stop"
echo "$said" | grep -qF "install the package ninja-build" || fail "ninja: the message does not name ninja-build: $said"
echo "ok"
