#!/usr/bin/env bash
# The key files of make test-dos given to the real host program, as an
# operator would: build/lwsetup < KEYS > PAGE in the scenario's tree.  Each
# must end with the scenario's exit code and write the same files, byte
# for byte, as the headless host run on the same keys, and the files the
# scenario expects; no DOSBox needed.
#   keyfiles.sh BUILD
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
host=$build/tests/dos
here=$(cd "$(dirname "$0")" && pwd)
. "$here/trees.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lwsetup-keys.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The environment both runs give the children, and the sanitizers'.
child_env=('PATH=Z:\' 'COMSPEC=Z:\COMMAND.COM')
san_env=()
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && san_env+=("$name=${!name}")
done

# scenario NAME START KEYS EXIT [OPTION], as scenarios.sh calls it.
scenario() {
    scenario=$1
    scenario_failed=0
    local start=$2 keys=$3 exit_want=$4 option=${5:-}
    if [ "$option" = fat ] && ! command -v setfattr >/dev/null; then
        echo "skip $scenario: setfattr is not installed"
        expect= prepare= where=BBS keys_in= more_env= refusal=
        return
    fi
    local base=$work/$scenario
    local tree_option=
    [ "$option" = nostandins ] && tree_option=nostandins
    make_tree "$base/headless" host $tree_option
    make_tree "$base/real" host $tree_option
    [ -n "${prepare:-}" ] && { $prepare "$base/headless" host; $prepare "$base/real" host; }
    printf '%b' "$keys" > "$base/keys"
    local keys_file=$base/keys
    [ "${keys_in:-}" = NUL ] && keys_file=/dev/null
    # The children see the real program's whole environment here, so what
    # CHILD.COM's twin writes down is not DOS's.
    expect=$(printf '%s\n' "${expect:-}" | grep -v '^CHILD.TXT ' || true)

    local got_headless got_real=0
    got_headless=$("$host/dos_host_run" "$base/headless" "$start" "$base/keys" "${child_env[@]}" 2>/dev/null | tail -1)
    (cd "$base/real/${start//\\//}" &&
        timeout 60 env -i "LWSETUP_DRIVE_C=$base/real" LANG=C "${child_env[@]}" "${san_env[@]}" \
            "$build/lwsetup" < "$keys_file" > "$base/page" 2> "$base/errors") || got_real=$?

    [ "$got_headless" = "exit $exit_want" ] || fail "headless: $got_headless, want exit $exit_want"
    [ "$got_real" = "$exit_want" ] || fail "lwsetup < keys: exit $got_real, want exit $exit_want"
    local note='lwsetup: no more keys in the redirected input'
    if [ -n "${refusal:-}" ]; then
        # Refused at start-up: one line on standard error, no page.
        [ "$(wc -l < "$base/errors")" = 1 ] && grep -q "^lwsetup: .*$refusal" "$base/errors" ||
            fail "lwsetup < keys did not refuse in one line: $(head -3 "$base/errors")"
    else
        # Standard error has the connection test's lines and, last, the
        # host's own line when the keys ran out; the page has neither.
        [ "$(wc -l < "$base/page")" = 25 ] || fail "the page printed is not 25 lines"
        grep -q "^lwsetup:" "$base/page" && fail "the page holds a line of the host's: $(grep '^lwsetup:' "$base/page")"
        if [ "$exit_want" = 2 ]; then
            [ "$(tail -1 "$base/errors")" = "$note" ] || fail "standard error does not end saying the keys ran out"
        else
            grep -q "^lwsetup:" "$base/errors" && fail "lwsetup < keys: $(grep '^lwsetup:' "$base/errors")"
        fi
    fi
    same_files "$base/headless/$where" headless "$base/real/$where" "lwsetup < keys"
    as_expected "$base/real/$where"
    done_scenario
    expect=
    prepare=
    where=BBS
    keys_in=
    more_env=
    refusal=
}
where=BBS

. "$here/scenarios.sh"

echo "$passed passed, $failures failed"
exit $failed
