#!/bin/sh
# The installed tree and the packages, as a system operator gets them:
#   install_test.sh tree BUILD_DIR VERSION SOURCE_DIR
#       cmake --install into a fresh prefix: the program; its manual page, gzipped, rendered by
#       man -l and checked by mandoc -Tlint without a word, every option of --help in it; the
#       licence in the copyright file, as LICENSE and --version have it; the changelog; and the
#       bash completion, loaded from the prefix by bash-completion as bash loads it, completing
#       an option and a node number
#   install_test.sh packages BUILD_DIR VERSION SOURCE_DIR
#       cpack: a .tar.gz and a .deb holding the same tree, the .deb without an error or a
#       warning of lintian; and the source package, holding nothing the repository ignores
set -eu
what=$1 build=$2 version=$3 src=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files every installed tree holds, relative to its prefix.
tree_files="bin/kalomer share/man/man1/kalomer.1.gz share/bash-completion/completions/kalomer
share/doc/kalomer/README.md share/doc/kalomer/changelog.gz share/doc/kalomer/copyright"

check_tree() {
    prefix=$1
    for f in $tree_files; do [ -f "$prefix/$f" ] || fail "$f is not installed under $prefix"; done
    [ -x "$prefix/bin/kalomer" ] || fail "bin/kalomer is not executable"
    [ "$("$prefix/bin/kalomer" --version | head -1)" = "kalomer $version" ] || fail "the installed program is not version $version"
}

# The licence: the copyright file in Debian's machine-readable form, with the copyright line that
# --version prints and the terms of LICENSE, word for word.
check_licence() {
    prefix=$1 copyright=$1/share/doc/kalomer/copyright
    head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
        fail "the copyright file is not in the machine-readable format: $(head -1 "$copyright")"
    holder=$("$prefix/bin/kalomer" --version | sed -n 's/^Copyright (C) //p')
    [ -n "$holder" ] || fail "--version has no copyright line"
    grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not say \"Copyright: $holder\""
    grep -qxF "Copyright (c) $holder" "$src/LICENSE" || fail "LICENSE does not say \"Copyright (c) $holder\""
    grep -qx "License: Expat" "$copyright" || fail "the copyright file names no MIT (Expat) licence"
    sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | sed '/^$/d' >"$work/terms.txt"
    sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; /^\.$/d' >"$work/packaged-terms.txt"
    [ -s "$work/terms.txt" ] || fail "LICENSE holds no terms"
    cmp -s "$work/terms.txt" "$work/packaged-terms.txt" || fail "the copyright file's terms are not LICENSE's"
}

# The completion, found by bash-completion's own loader in PREFIX/share as bash finds it, run the
# way bash runs it: the words so far in COMP_WORDS, the completions out in COMPREPLY.
check_completion() {
    prefix=$1 loader=/usr/share/bash-completion/bash_completion
    [ -f "$loader" ] || fail "bash-completion is not installed (tools/install-deps --tests installs it)"
    mkdir "$work/node" "$work/node/EVENT.3" && touch "$work/node/EVENT.5" "$work/node/event.12" "$work/node/EVENT.1.kalomer-1"
    cat >"$work/complete.sh" <<'SH'
. /usr/share/bash-completion/bash_completion
__load_completion kalomer || { echo "not loaded"; exit 1; }
# Outside a completion bash has no compopt: the stand-in shows the options each completion sets.
compopt() { printf '[%s] ' "$*"; }
complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kalomer; echo "${COMPREPLY[*]}"; }
complete_words kalomer --vers
complete_words kalomer --all
complete_words kalomer --dry
complete_words kalomer --delete ""
complete_words kalomer --dir "$1" 1
complete_words kalomer --dir = "$1" ""
cd "$1" && complete_words kalomer ""
complete_words kalomer --dir =
complete_words kalomer --import = ev
complete_words kalomer --check=ev
complete_words kalomer --append ev
complete_words kalomer --li
complete_words kalomer --list ""
SH
    env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" XDG_DATA_DIRS="$prefix/share" \
        bash --norc --noprofile "$work/complete.sh" "$work/node" >"$work/completed.txt" 2>&1 ||
        fail "bash could not load the completion from $prefix: $(cat "$work/completed.txt")"
    printf '%s\n' "--version" "--allow-empty" "--dry-run" "" "[-o nosort] 12" "[-o nosort] 5 12" "[-o nosort] 5 12" \
        "[-o filenames] EVENT.3" "[-o filenames] event.12" "[-o filenames] --check=event.12" \
        "[-o filenames] event.12" "--list" "[-o nosort] 5 12" >"$work/expected.txt"
    cmp -s "$work/expected.txt" "$work/completed.txt" ||
        fail "the completion gave \"$(tr '\n' '|' <"$work/completed.txt")\", not \"$(tr '\n' '|' <"$work/expected.txt")\""
}

case $what in
tree)
    cmake --install "$build" --prefix "$work/p" >/dev/null
    check_tree "$work/p"
    page=$work/p/share/man/man1/kalomer.1.gz
    gzip -t "$page" || fail "the manual page is not gzipped"
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
        fail "man -l could not render the page: $(cat "$work/warnings.txt")"
    [ ! -s "$work/warnings.txt" ] || fail "man -l warns: $(cat "$work/warnings.txt")"
    gzip -dc "$page" >"$work/kalomer.1"
    command -v mandoc >/dev/null || fail "mandoc is not installed (tools/install-deps --tests installs it)"
    mandoc -Tlint "$work/kalomer.1" >"$work/lint.txt" 2>&1 || true
    [ ! -s "$work/lint.txt" ] || fail "mandoc -Tlint: $(cat "$work/lint.txt")"
    for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "HOW THE FILE IS FOUND" "KEYS ON EVERY SCREEN" "THE NODE PROMPT" \
        "THE MAIN SCREEN" "THE REVIEW TABLE" "THE FIELD MENU" "THE FIELD EDITORS" "STORED CODES" "EXIT STATUS" \
        ENVIRONMENT FILES "REPORTING BUGS" COPYRIGHT; do
        grep -q "^$heading\$" "$work/page.txt" || fail "the page has no section $heading"
    done
    head -1 "$work/page.txt" | grep -q '^KALOMER(1)' || fail "the page is not kalomer(1)"
    tail -1 "$work/page.txt" | grep -q "kalomer $version" || fail "the page does not carry version $version"
    tail -1 "$work/page.txt" | grep -q "20[0-9][0-9]-[01][0-9]-[0-3][0-9]" || fail "the page has no date: $(tail -1 "$work/page.txt")"
    # Every option that --help lists is described in the page.
    "$work/p/bin/kalomer" --help | grep -o -- '--[a-z][a-z-]*' | sort -u >"$work/options.txt"
    [ -s "$work/options.txt" ] || fail "--help lists no options"
    while read -r option; do
        grep -q -- "$option" "$work/page.txt" || fail "the page does not describe $option"
    done <"$work/options.txt"
    for variable in PATH TERM NO_COLOR ESCDELAY LANG; do
        grep -q "^       $variable" "$work/page.txt" || fail "ENVIRONMENT does not describe $variable"
    done
    check_licence "$work/p"
    gzip -dc "$work/p/share/doc/kalomer/changelog.gz" | head -1 | grep -q "^kalomer ($version) " ||
        fail "the changelog does not begin with version $version"
    check_completion "$work/p"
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
    # lintian, as a distribution runs it: any error or warning fails (information is shown).
    command -v lintian >/dev/null || fail "lintian is not installed (tools/install-deps --tests installs it)"
    lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 ||
        fail "lintian: $(grep -v '^running with root privileges' "$work/lintian.txt")"
    grep -v '^running with root privileges' "$work/lintian.txt" || true

    # The source package: the sources, nothing of a build, a demo or the repository.
    cpack --config "$build/CPackSourceConfig.cmake" -B "$work/source" >"$work/cpack-source.log" 2>&1 ||
        fail "the source package failed: $(cat "$work/cpack-source.log")"
    sources=$(ls "$work/source"/kalomer-"$version"-Source.tar.gz 2>/dev/null) || fail "no source package: $(ls "$work/source")"
    tar -tzf "$sources" | sed "s|^kalomer-$version-Source/||; /^$/d; /\/$/d" | sort >"$work/packed.txt"
    for f in CMakeLists.txt CMakePresets.json LICENSE CHANGELOG.md README.md tools/install-deps doc/kalomer.1.in; do
        grep -qxF "$f" "$work/packed.txt" || fail "the source package has no $f"
    done
    ! grep -E '^(build|build-[^/]*|demo|\.git)(/|$)' "$work/packed.txt" >"$work/stray.txt" ||
        fail "the source package holds $(head -3 "$work/stray.txt" | tr '\n' ' ')"
    if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$src" && git check-ignore --stdin <"$work/packed.txt") >"$work/ignored.txt" || true
        [ ! -s "$work/ignored.txt" ] || fail "the source package holds what the repository ignores: $(head -3 "$work/ignored.txt" | tr '\n' ' ')"
        (cd "$src" && git ls-files) | sort >"$work/tracked.txt"
        comm -23 "$work/tracked.txt" "$work/packed.txt" >"$work/left-out.txt"
        [ ! -s "$work/left-out.txt" ] || fail "the source package leaves out $(head -3 "$work/left-out.txt" | tr '\n' ' ')"
    fi
    ;;
*)
    fail "unknown check $what"
    ;;
esac
echo "ok: $what"
