#!/bin/sh
# Every command block of the README but the first two (tests/readme_test.sh runs those), run as
# it is written:
#   readme_blocks_test.sh SOURCE_DIR
# - the blocks that begin with tools/install-deps (the install and the .deb), each in a fresh copy
#   of the sources, twice: as root on a machine without sudo, and as an ordinary user with sudo.
#   cmake --install puts the tree under DESTDIR and apt-get is a stand-in that checks the package
#   it is given, so nothing reaches the machine's own /usr;
# - every other block of commands in a fresh demo folder, with the kalomer just installed first
#   on PATH: each line must end with status 0, and a block of "$ command" and its output must
#   print that output.
# Indented blocks that are no commands (the layout's listing) are skipped, and said so.
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's indented blocks, one file each, in order: block-1, block-2, ...
mkdir "$work/blocks"
awk -v dir="$work/blocks" '
    /^    / { if (!on) { n++; on = 1 } sub(/^    /, ""); print > (dir "/block-" n); next }
    { on = 0 }' "$src/README.md"
count=$(ls "$work/blocks" | wc -l)
[ "$count" -ge 3 ] || fail "the README has only $count blocks"

# The stand-ins: apt-get checks and records the packages it is given; sudo records and runs.
mkdir "$work/fakes" "$work/nosudo" "$work/home"
cat >"$work/fakes/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $*" >>"$README_LOG"
for a in "$@"; do
    case $a in
    *.deb) [ "$(dpkg-deb -f "$a" Package)" = kalomer ] || { echo "apt-get: $a is no kalomer package" >&2; exit 1; } ;;
    esac
done
SH
cat >"$work/nosudo/sudo" <<'SH'
#!/bin/sh
echo "sudo called on a machine without sudo: $*" >>"$README_LOG"
exit 127
SH
cat >"$work/fakes/sudo" <<'SH'
#!/bin/sh
echo "sudo $*" >>"$README_LOG"
exec "$@"
SH
chmod 755 "$work"/fakes/* "$work"/nosudo/* && chmod 777 "$work/home"

# install_blocks WHO: the install blocks, as WHO (root or user), in a fresh copy of the sources.
install_blocks() {
    who=$1 copy=$work/src-$1
    mkdir "$copy"
    tar -C "$src" --exclude='./build*' --exclude=./demo --exclude=./.git -cf - . | tar -C "$copy" -xf -
    log=$work/log-$who && : >"$log" && chmod 666 "$log"
    if [ "$who" = root ]; then
        path="$work/nosudo:$work/fakes-apt:$PATH" run=""
        mkdir -p "$work/fakes-apt" && cp "$work/fakes/apt-get" "$work/fakes-apt/"
    else
        path="$work/fakes:$PATH" run=""
        if [ "$(id -u)" -eq 0 ]; then
            mkdir "$work/root-$who" && chown -R nobody "$copy" "$work/root-$who" && run="setpriv --reuid=nobody --regid=nogroup --clear-groups"
        fi
    fi
    for block in "$work"/blocks/*; do
        case $(basename "$block") in block-1 | block-2) continue ;; esac
        case $(head -1 "$block") in tools/install-deps*) ;; *) continue ;; esac
        while IFS= read -r line; do
            echo "readme: as $who: $line"
            (cd "$copy" && $run env PATH="$path" HOME="$work/home" README_LOG="$log" DESTDIR="$work/root-$who" \
                CMAKE_BUILD_PARALLEL_LEVEL=6 sh -c "$line") >"$work/out" 2>&1 ||
                { tail -30 "$work/out" >&2; fail "as $who, the README command failed: $line"; }
        done <"$block"
    done
    ! grep -q "on a machine without sudo" "$log" || fail "as root, a command called sudo: $(cat "$log")"
    grep -q "^apt-get install -y .*kalomer_.*\.deb" "$log" || fail "as $who, no .deb reached apt-get: $(cat "$log")"
    if [ "$who" = user ] && [ "$(id -u)" -eq 0 ]; then
        grep -q "^sudo cmake --install" "$log" || fail "as a user, the install did not go through sudo: $(cat "$log")"
    fi
    [ -x "$work/root-$who/usr/local/bin/kalomer" ] || fail "as $who, nothing was installed under DESTDIR"
}

if [ "$(id -u)" -eq 0 ]; then install_blocks root; else echo "not root: the case of root is not tried"; fi
install_blocks user
bin=$(ls -d "$work"/root-*/usr/local/bin | head -1)
demo=$(ls "$work"/src-*/build/release/make-demo-node | head -1)

# Every other block of commands, each in a fresh demo folder.
for block in "$work"/blocks/*; do
    case $(basename "$block") in block-1 | block-2) continue ;; esac
    first=$(head -1 "$block")
    case $first in
    tools/install-deps*) continue ;;
    kalomer* | '$ '*) ;;
    *) echo "readme: not a block of commands: $first"; continue ;;
    esac
    name=$(basename "$block")
    rm -rf "$work/demo" && "$demo" "$work/demo" >/dev/null
    if [ "${first#\$ }" != "$first" ]; then
        command=${first#\$ }
        tail -n +2 "$block" >"$work/expected"
        echo "readme: $command"
        (cd "$work/demo" && PATH="$bin:$PATH" sh -c "$command") >"$work/printed" 2>&1 ||
            fail "the README command failed: $command: $(cat "$work/printed")"
        cmp -s "$work/expected" "$work/printed" ||
            fail "the README says $command prints \"$(cat "$work/expected")\", it prints \"$(cat "$work/printed")\""
        continue
    fi
    while IFS= read -r line; do
        echo "readme: $line"
        (cd "$work/demo" && PATH="$bin:$PATH" sh -c "$line") >"$work/out" 2>&1 ||
            fail "the README command failed in $name: $line: $(cat "$work/out")"
    done <"$block"
done
echo "ok"
