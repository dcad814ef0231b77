#!/bin/sh
# The installed tree and the packages, as a system operator gets them:
#   install_test.sh tree BUILD_DIR VERSION      cmake --install into a fresh prefix: the program,
#                                               its manual page (rendered by man -l without a
#                                               warning, every option of --help in it) and the README
#   install_test.sh packages BUILD_DIR VERSION  cpack: a .tar.gz and a .deb holding the same tree
set -eu
what=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files every installed tree holds, relative to its prefix.
tree_files="bin/kalomer share/man/man1/kalomer.1 share/doc/kalomer/README.md"

check_tree() {
    prefix=$1
    for f in $tree_files; do [ -f "$prefix/$f" ] || fail "$f is not installed under $prefix"; done
    [ -x "$prefix/bin/kalomer" ] || fail "bin/kalomer is not executable"
    [ "$("$prefix/bin/kalomer" --version | head -1)" = "kalomer $version" ] || fail "the installed program is not version $version"
}

case $what in
tree)
    cmake --install "$build" --prefix "$work/p" >/dev/null
    check_tree "$work/p"
    page=$work/p/share/man/man1/kalomer.1
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
        fail "man -l could not render the page: $(cat "$work/warnings.txt")"
    [ ! -s "$work/warnings.txt" ] || fail "man -l warns: $(cat "$work/warnings.txt")"
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "HOW THE FILE IS FOUND" "KEYS ON EVERY SCREEN" "THE NODE PROMPT" \
        "THE MAIN SCREEN" "THE REVIEW TABLE" "THE FIELD MENU" "THE FIELD EDITORS" "EXIT STATUS" \
        ENVIRONMENT FILES; do
        grep -q "^$heading\$" "$work/page.txt" || fail "the page has no section $heading"
    done
    head -1 "$work/page.txt" | grep -q '^KALOMER(1)' || fail "the page is not kalomer(1)"
    tail -1 "$work/page.txt" | grep -q "kalomer $version" || fail "the page does not carry version $version"
    # Every option that --help lists is described in the page.
    "$work/p/bin/kalomer" --help | grep -o -- '--[a-z][a-z-]*' | sort -u >"$work/options.txt"
    [ -s "$work/options.txt" ] || fail "--help lists no options"
    while read -r option; do
        grep -q -- "$option" "$work/page.txt" || fail "the page does not describe $option"
    done <"$work/options.txt"
    for variable in PATH TERM NO_COLOR ESCDELAY LANG; do
        grep -q "^       $variable" "$work/page.txt" || fail "ENVIRONMENT does not describe $variable"
    done
    ;;
packages)
    cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    tgz=$(ls "$work/out"/kalomer-"$version"-*.tar.gz 2>/dev/null | head -1)
    deb=$(ls "$work/out"/kalomer_"$version"_*.deb 2>/dev/null | head -1)
    [ -n "$tgz" ] || fail "no .tar.gz: $(ls "$work/out")"
    [ -n "$deb" ] || fail "no .deb: $(ls "$work/out")"
    mkdir "$work/tgz" && tar -xzf "$tgz" -C "$work/tgz"
    check_tree "$(echo "$work"/tgz/kalomer-"$version"-*)"
    mkdir "$work/deb" && dpkg-deb -x "$deb" "$work/deb"
    check_tree "$work/deb/usr"
    [ "$(dpkg-deb -f "$deb" Package)" = kalomer ] || fail "the .deb is not named kalomer"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb is not version $version"
    dpkg-deb -f "$deb" Depends | grep -q tinfo || fail "the .deb does not depend on the terminfo library: $(dpkg-deb -f "$deb" Depends)"
    ;;
*)
    fail "unknown check $what"
    ;;
esac
echo "ok: $what"
