#!/bin/sh
# Runs every libFuzzer target of a fuzz build for SECONDS seconds each, all
# at once, and fails on any finding.  Usage: run.sh BUILD_DIR [SECONDS]
#
# New inputs go to BUILD_DIR/fuzz/work/<name>/, the committed seeds in
# fuzz/corpus/<name>/ are only read; a finding is written to
# BUILD_DIR/fuzz/findings/<name>/ and the log of each run to
# BUILD_DIR/fuzz/logs/<name>.log.
set -u
build=$1
seconds=${2:-60}
src=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$build" && pwd)/fuzz
mkdir -p "$out/logs"

pids=""
names=""
for bin in "$out"/fuzz_*; do
    [ -x "$bin" ] || continue
    name=${bin##*/fuzz_}
    mkdir -p "$out/work/$name" "$out/findings/$name" "$out/tmp/$name"
    dict=""
    [ -f "$src/$name.dict" ] && dict="-dict=$src/$name.dict"
    # libFuzzer may end a target without running its destructors, so each
    # makes its scratch drive under a TMPDIR of its own, removed at the end.
    # shellcheck disable=SC2086
    TMPDIR="$out/tmp/$name" "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/findings/$name/" $dict "$out/work/$name" "$src/corpus/$name" \
        >"$out/logs/$name.log" 2>&1 </dev/null &
    pids="$pids $!"
    names="$names $name"
done
[ -n "$names" ] || { echo "run.sh: no fuzz targets in $out" >&2; exit 1; }

status=0
set -- $names
for pid in $pids; do
    name=$1
    shift
    if wait "$pid"; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log")
        rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/logs/$name.log")
        echo "fuzz $name: ok, $execs runs, $rate/s"
    else
        status=1
        echo "fuzz $name: FINDING (log $out/logs/$name.log)" >&2
        tail -n 60 "$out/logs/$name.log" >&2
        ls "$out/findings/$name" >&2
    fi
done
rm -rf "$out/tmp"
exit $status
