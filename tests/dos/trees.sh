# What run.sh and keyfiles.sh share: the BBS trees the scenarios run in,
# and the checks of the files the runs leave there.  The caller sets
# $dos and $host (where the build put the DOS and host stand-ins).

failed=0
passed=0
failures=0

# Ends a scenario: "ok NAME", or counted as failed (its FAIL lines said why).
done_scenario() {
    if [ "$scenario_failed" = 0 ]; then
        echo "ok $scenario"
        passed=$((passed + 1))
    else
        failures=$((failures + 1))
    fi
}

fail() {
    echo "FAIL $scenario: $*"
    failed=1
    scenario_failed=1
}


# The golden run's files and keys (golden_keys, golden_lines, whole_run...).
golden=$here/../golden/every_default
. "$here/../golden/golden.sh"

# A BBS tree: C:\BBS with the WWIV files and the stand-ins of the given
# side (dos or host), unless told otherwise.
#   make_tree DIR SIDE [nostandins]
make_tree() {
    mkdir -p "$1/BBS"
    printf 'network' > "$1/BBS/NETWORK.EXE"
    printf 'config' > "$1/BBS/CONFIG.DAT"
    [ "${3:-}" = nostandins ] && return
    if [ "$2" = dos ]; then
        cp "$dos/EPPPDD.EXE" "$dos/TERMIN.COM" "$1/BBS/"
    else
        cp "$host/dos_host_epppdd" "$1/BBS/EPPPDD.EXE"
        cp "$host/dos_host_termin" "$1/BBS/TERMIN.COM"
    fi
}

# The file of a directory whatever the case of its name, or nothing.
file_in() { find "$1" -maxdepth 1 -iname "$2" -type f | head -1; }

# The files a run writes must be the same in both directories, or absent
# from both: the program's, the terminator's log, and those named in
# $compared_too.
#   same_files DIR_A NAME_A DIR_B NAME_B
same_files() {
    local name a b
    for name in PPPDRC.CFG PPPDRC.BAK SCRIPT.INI SCRIPT.BAK PPPDRC.TMP PPPDRC.NEW SCRIPT.NEW TERMIN.LOG ${compared_too:-}; do
        a=$(file_in "$1" "$name")
        b=$(file_in "$3" "$name")
        if [ -z "$a" ] && [ -z "$b" ]; then continue; fi
        if [ -z "$a" ] || [ -z "$b" ]; then
            fail "$name only on the ${a:+$2}${b:+$4} side"
        elif ! cmp -s "$a" "$b"; then
            fail "$name differs"
            diff <(od -c "$a") <(od -c "$b") | head -10 || true
        fi
    done
}

# The files of DIR against $expect: lines of "FILE BYTES", BYTES a printf
# text the file must equal, or "absent".
#   as_expected DIR
as_expected() {
    local line name want a
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        name=${line%% *}
        want=${line#* }
        a=$(file_in "$1" "$name")
        if [ "$want" = absent ]; then
            [ -z "$a" ] || fail "$name should not exist"
        elif [ -z "$a" ]; then
            fail "$name missing"
        elif ! cmp -s "$a" <(printf '%b' "$want"); then
            fail "$name is not as expected"
            diff <(od -c "$a") <(printf '%b' "$want" | od -c) | head -10 || true
        fi
    done <<< "${expect:-}"
}
