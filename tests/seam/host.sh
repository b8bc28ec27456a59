#!/bin/sh
# The seam suite on the host, in the tree seam.cpp asks for: C: and D:
# mapped to directories of SCRATCH, its keys through a pipe whose first
# byte comes only once the suite has said it is about to wait for it.
#   host.sh SEAM_SUITE SCRATCH
set -eu
suite=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/c/T/SUB" "$scratch/d/X"
rc=0
(
    tries=0
    while [ ! -e "$scratch/c/WAITING.TXT" ] && [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    sleep 0.2
    printf '\141\000\110\015\033\003\177'
) | (cd "$scratch/c" && env -i LWSETUP_DRIVE_C="$scratch/c" LWSETUP_DRIVE_D="$scratch/d" SEAM=1 LANG=C \
        "$suite" >"$scratch/page" 2>"$scratch/err") || rc=$?
result=$(tr -d '\r' <"$scratch/c/SEAM.TXT" 2>/dev/null || echo "no SEAM.TXT")
echo "$result" | grep -v '^ok '
[ "$(echo "$result" | tail -1)" = PASSED ] || exit 1
[ $rc = 2 ] || { echo "exit $rc once the keys ran out, want 2"; cat "$scratch/err"; exit 1; }
echo "$(echo "$result" | grep -c '^ok ') seam cases pass"
