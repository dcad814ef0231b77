#!/bin/sh
# tools/install-deps decides alone what to install and how: dpkg-query, apt-get and sudo are
# stand-ins here that say which packages are missing and record every call, and PATH holds
# nothing else but the few tools the script uses, so no real package is ever installed.
#   install_deps_test.sh SOURCE_DIR
# The cases of an ordinary user run as nobody when the test runs as root, and as the test's own
# user otherwise; the case of root is skipped (status 77) without root. The script runs from a
# copy, since nobody may not reach the sources.
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/tools" "$work/fakes" "$work/fakes-sudo"
cp "$src/tools/install-deps" "$work/install-deps"
for tool in bash env grep sed id; do ln -s "$(command -v $tool)" "$work/tools/$tool"; done
cat >"$work/fakes/dpkg-query" <<'SH'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE: installed unless named in $FAKE_MISSING.
for p in $FAKE_MISSING; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
SH
cat >"$work/fakes/apt-get" <<'SH'
#!/bin/sh
echo "apt-get $* (uid $(id -u))" >>"$FAKE_LOG"
SH
cat >"$work/fakes-sudo/sudo" <<'SH'
#!/bin/sh
echo "sudo" >>"$FAKE_LOG"
exec "$@"
SH
chmod 755 "$work"/fakes/* "$work"/fakes-sudo/* "$work/install-deps"

if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
else
    as_user() { "$@"; }
fi
as_root() { "$@"; }

# run WHO SUDO MISSING ARGUMENTS...: the script's status, its output and the calls it made.
run() {
    who=$1 sudo=$2 missing=$3
    shift 3
    : >"$work/log" && chmod 666 "$work/log"
    path="$work/fakes:$work/tools"
    [ "$sudo" = sudo ] && path="$work/fakes-sudo:$path"
    status=0
    $who env -i PATH="$path" FAKE_MISSING="$missing" FAKE_LOG="$work/log" \
        "$work/install-deps" "$@" >"$work/out" 2>&1 || status=$?
    out=$(cat "$work/out")
    calls=$(cat "$work/log")
}

expect() {  # expect WHAT STATUS OUTPUT CALLS: the last run gave exactly these
    [ "$status" = "$2" ] || fail "$1: status $status, not $2 ($out)"
    [ "$out" = "$3" ] || fail "$1: said \"$out\", not \"$3\""
    [ "$calls" = "$4" ] || fail "$1: called \"$calls\", not \"$4\""
}

uid=$(as_user id -u)
update="apt-get update -qq (uid $uid)"
install() { echo "apt-get install -y -qq $* (uid $uid)"; }

run as_user sudo ""
expect "nothing missing, an ordinary user" 0 "install-deps: every package needed is installed" ""

run as_user sudo "libgtest-dev lintian"
expect "nothing missing without --tests" 0 "install-deps: every package needed is installed" ""

run as_user sudo "ninja-build lintian locales" --tests
expect "missing, an ordinary user with sudo" 0 "install-deps: installing ninja-build locales lintian" \
    "$(printf 'sudo\n%s\nsudo\n%s' "$update" "$(install ninja-build locales lintian)")"

run as_user nosudo "ninja-build"
expect "missing, an ordinary user without sudo" 1 \
    "install-deps: missing: ninja-build; run as root: apt-get install ninja-build" ""

run as_user sudo "dpkg-dev clang" --tests --check
expect "--check, clang not asked for" 1 "install-deps: missing: dpkg-dev" ""
run as_user sudo "dpkg-dev clang" --tests --fuzz --check
expect "--check" 1 "install-deps: missing: dpkg-dev clang" ""

run as_user sudo "dpkg-dev" --package --tests
expect "a package asked for twice" 0 "install-deps: installing dpkg-dev" \
    "$(printf 'sudo\n%s\nsudo\n%s' "$update" "$(install dpkg-dev)")"

run as_user sudo "" --fast
[ "$status" = 2 ] || fail "an unknown argument: status $status, not 2"
echo "$out" | grep -q "unknown argument '--fast'" || fail "an unknown argument is not named: $out"

[ "$(id -u)" -eq 0 ] || { echo "skipped: the case of root needs root"; exit 77; }
uid=0 update="apt-get update -qq (uid 0)"
run as_root sudo "clang libclang-rt-dev" --fuzz
expect "missing, root" 0 "install-deps: installing clang libclang-rt-dev" \
    "$(printf '%s\n%s' "$update" "$(install clang libclang-rt-dev)")"
echo "ok"
