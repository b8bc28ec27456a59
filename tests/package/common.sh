# Sourced by the package tests: SRC is the source tree, SCRATCH the test's
# own tree, made anew.
set -eu
SRC=$1
SCRATCH=$2
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The top Makefile, clear of the make that runs the tests (its jobserver,
# and SANITIZE=1 or BUILD= given to it, which make also exports into the
# environment).
# A test installs no package (LWSETUP_NO_APT): make test has installed
# them all before it starts, and two tests running apt-get at once would
# fight over dpkg's lock.
top_make() {
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u SANITIZE -u BUILD LWSETUP_NO_APT=1 \
        make --no-print-directory -C "$SRC" "$@"
}

# The installed program asked for its version, never left waiting for a
# key: no terminal on its input, and a time limit.
check_version() {
    out=$(timeout 10 "$1" --version </dev/null 2>&1) || fail "$1 --version: exit $?: $out"
    [ "${out%%
*}" = "lwsetup 1.1" ] || fail "$1 --version printed: $out"
}

# The regular files under a directory, relative to it, sorted.
files_under() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# The program holds no name of a setting only the tests and the build
# use: the fault settings it once read, and every LWSETUP_ name the tests
# and scripts give that the manual's ENVIRONMENT does not (its drives are
# LWSETUP_DRIVE_A to _Z).
no_test_settings() {
    [ -f "$1" ] || fail "no program at $1"
    mandoc -Tascii -O width=1000 "$SRC/lwsetup.1" | sed 's/.\x08//g' |
        sed -n '/^ENVIRONMENT/,/^[A-Z]/p' | grep -oE 'LWSETUP_[A-Z0-9_]+' | LC_ALL=C sort -u >"$SCRATCH/settings.documented"
    names=$({ echo LWSETUP_KILL_AT LWSETUP_FAIL_AT LWSETUP_FAIL_WRITE | tr ' ' '\n'
              grep -rhoE 'LWSETUP_[A-Z][A-Z0-9_]*' "$SRC/tests" "$SRC/fuzz" "$SRC/bench" "$SRC/scripts" "$SRC/debian" |
                  grep -vE '^LWSETUP_DRIVE(_[A-Z]?)?$'; } | LC_ALL=C sort -u | grep -vxF -f "$SCRATCH/settings.documented")
    for name in $names; do
        if LC_ALL=C grep -aqF "$name" "$1"; then fail "$1 holds $name, a name of the tests"; fi
    done
    echo "$names"
}
