#!/bin/sh
# Usage: run.sh BUILD
# Builds (or refreshes) a demo BBS tree under BUILD/demo/drive_c, mapped as
# drive C:, and runs BUILD/lwsetup from the root of that drive.  Files the
# utility wrote on earlier runs stay, so a second run shows the .BAK copies.
set -u

build=${1:-build}
if [ ! -x "$build/lwsetup" ]; then
    echo "run.sh: $build/lwsetup is not built (run make first)" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
for prog in EPPPDD.EXE TERMIN.COM; do
    if [ ! -x "$build/demo/$prog" ]; then
        echo "run.sh: $build/demo/$prog is not built (run make first)" >&2
        exit 1
    fi
done

drive="$build/demo/drive_c"
bbs="$drive/BBS"
mkdir -p "$bbs" || exit 1
[ -f "$bbs/NETWORK.EXE" ] || printf 'Demo stand-in for the WWIV network package.\r\n' >"$bbs/NETWORK.EXE"
[ -f "$bbs/CONFIG.DAT" ] || printf 'Demo stand-in for the WWIV configuration.\r\n' >"$bbs/CONFIG.DAT"
# The stand-ins are refreshed every time, so a rebuilt one is what runs.
cp -f "$build/demo/EPPPDD.EXE" "$build/demo/TERMIN.COM" "$bbs/" || exit 1

# The utility hands its first 20 environment strings to the stand-ins, so
# it gets a short, known environment; LWDEMO_PACE makes the driver dial at
# the speed of a real call.
set -- LWSETUP_DRIVE_C="$drive" LWDEMO_PACE=1 HOME="${HOME:-/}" PATH="${PATH:-/usr/bin:/bin}"
for name in TERM COLORTERM TERMINFO TERMINFO_DIRS LANG LC_ALL LC_CTYPE NO_COLOR LWSETUP_SPEAKER_WAV; do
    eval "isset=\${$name+x} value=\${$name-}"
    [ -n "$isset" ] && set -- "$@" "$name=$value"
done

cd "$drive" || exit 1
env -i "$@" "$build/lwsetup"
rc=$?

echo
echo "Demo BBS directory C:\\BBS is $bbs:"
(cd "$bbs" && ls -l PPPDRC.CFG PPPDRC.BAK SCRIPT.INI SCRIPT.BAK 2>/dev/null | sed 's/^/    /')
echo "lwsetup exit code: $rc"
echo "(Run make demo again to meet the .BAK copies; remove $drive to start afresh.)"
exit 0
