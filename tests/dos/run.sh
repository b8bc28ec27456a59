#!/usr/bin/env bash
# make test-dos: the DOS build under DOSBox.  First the checks of the
# runtime and platform, then each scenario twice, LWSETUP.COM under DOSBox
# and the host build headless, with the same keys on the same BBS tree:
# the exit codes and the files written must be the same, byte for byte,
# and must show what the scenario is about.
#   run.sh BUILD [NAME...]   only the scenarios NAME... when given
set -euo pipefail

build=${1:-build}
shift || true
only=" $* "
dos=$build/dos
host=$build/tests/dos
here=$(cd "$(dirname "$0")" && pwd)
. "$here/trees.sh"
# What CHILD.COM, a driver of some scenarios, writes down: the same on both
# sides here, where the children get the same environment.
compared_too=CHILD.TXT
work=$(mktemp -d "${TMPDIR:-/tmp}/lwsetup-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A FAT floppy image holding DIR; the files marked hidden in DIR (by a
# user.DOSATTRIB of "0x22") hidden in it.
export MTOOLS_SKIP_CHECK=1
to_image() { # DIR IMAGE
    rm -f "$2"
    mformat -C -f 1440 -i "$2" ::
    (cd "$1" && find . -mindepth 1 | sort) | while read -r p; do
        p=${p#./}
        if [ -d "$1/$p" ]; then
            mmd -i "$2" "::/$p"
        else
            mcopy -i "$2" "$1/$p" "::/$p"
            if getfattr --only-values -n user.DOSATTRIB "$1/$p" 2>/dev/null | grep -q 0x22; then
                mattrib -i "$2" +h "::/$p"
            fi
        fi
    done
}

from_image() { # IMAGE DIR: the image's files back into DIR
    rm -rf "$2"
    mkdir -p "$2"
    mcopy -s -n -i "$1" "::/*" "$2/"
}

# The program run is $lwsetup (the build's LWSETUP.COM unless set),
# started by $launch (a command line; LWSETUP.COM itself unless set, or
# ENVRUN.COM, which gives it an environment of its own making), its
# standard input $keys_in (D:\KEYS.TXT, the keys, unless set), with the
# strings of $more_env (one a line) added to the environment, on a
# cleared screen.  D:\CWD.TXT says where it left DOS.
run_dos() { # TREE TOOLS START KEYS
    cp "${lwsetup:-$dos/LWSETUP.COM}" "$2/LWSETUP.COM"
    cp "$dos/tests/screen.COM" "$dos/tests/envrun.COM" "$2/"
    printf '%b' "$4" > "$2/KEYS.TXT"
    {
        echo '@echo off'
        [ -n "${more_env:-}" ] && printf 'SET %s\n' $more_env
        echo "cd \\$3"
        echo 'CLS'
        echo "D:\\${launch:-LWSETUP.COM} < ${keys_in:-D:\\KEYS.TXT}"
        for n in 3 2 1; do echo "IF ERRORLEVEL $n GOTO e$n"; done
        echo 'ECHO exit 0> D:\RC.TXT'
        echo 'GOTO end'
        echo ':e3'
        echo 'ECHO exit 3 or more> D:\RC.TXT'
        echo 'GOTO end'
        for n in 2 1; do
            echo ":e$n"
            echo "ECHO exit $n> D:\\RC.TXT"
            echo 'GOTO end'
        done
        echo ':end'
        echo 'CD > D:\CWD.TXT'
        echo 'D:\SCREEN.COM'
    } > "$2/batch.txt"
    sh "$here/dosbox.sh" "$1" "$2" "$2/batch.txt" || true
    tr -d '\r' < "$2/RC.TXT" 2>/dev/null || echo "no exit code"
}

run_host() { # TREE START KEYS SCREEN DIR
    printf '%b' "$3" > "$work/host-keys"
    "$host/dos_host_run" --mode "${host_mode:-3}" --screen "$4" --dir "$5" "$1" "$2" "$work/host-keys" \
        'PATH=Z:\' 'COMSPEC=Z:\COMMAND.COM' ${more_env:-} 2>/dev/null | tail -1
}

# What DOSBox logged beyond its start-up lines: a program that makes it
# complain (an illegal read or write, say) does something wrong.
dosbox_noise() { # LOG
    grep -a -v -E '^(DOSBox version|Copyright|---|CONFIG:|Your fullscreen|Please edit|MIXER:|MIDI:|SHELL:Redirect|Mounted FAT volume)' "$1" 2>/dev/null | grep -v '^ *$' | head -5 || true
}

# The lines of two screen dumps that differ.
show_screens() {
    diff <(tr -d '\r' < "$1" 2>/dev/null || echo "no screen") <(tr -d '\r' < "$2") | head -24 || true
}

# scenario NAME START KEYS EXIT [OPTION]: OPTION nostandins (a tree
# without them), fat (C: a FAT image, which keeps the hidden attribute) or
# mono (a monochrome display); with $prepare (a function
# given the tree and the side) run on both trees first, $where the
# directory whose files are compared (BBS unless set), and expectations in
# $expect: lines of "FILE BYTES" (BYTES a printf text the file must equal,
# or "absent") checked on the DOS side; $refusal a text the line that
# refuses to start says, $keys_in, $more_env and $launch as run_dos takes
# them (the host run gets $more_env too).
# Whether the scenario NAME is to run: all of them unless some were named.
chosen() { [ "$only" = "  " ] || [[ $only == *" $1 "* ]]; }

scenario() {
    scenario=$1
    scenario_failed=0
    if ! chosen "$scenario"; then
        expect= prepare= where=BBS keys_in= more_env= launch= refusal=
        return
    fi
    local start=$2 keys=$3 exit_want=$4 option=${5:-}
    if [ "$option" = fat ] && ! command -v mformat >/dev/null; then
        echo "skip $scenario: mtools is not installed"
        expect= prepare= where=BBS keys_in= more_env= launch= refusal=
        return
    fi
    local base=$work/$scenario
    mkdir -p "$base/dos" "$base/host" "$base/tools"
    local tree_option=$option
    [ "$option" = nostandins ] || tree_option=
    make_tree "$base/dos" dos "$tree_option"
    make_tree "$base/host" host "$tree_option"
    [ -n "${prepare:-}" ] && { $prepare "$base/dos" dos; $prepare "$base/host" host; }
    local got_dos got_host
    if [ "$option" = fat ]; then
        to_image "$base/dos" "$base/c.img"
        got_dos=$(run_dos "$base/c.img" "$base/tools" "$start" "$keys")
        from_image "$base/c.img" "$base/dos"
    elif [ "$option" = mono ]; then
        got_dos=$(DOSBOX_MACHINE=hercules run_dos "$base/dos" "$base/tools" "$start" "$keys")
    else
        got_dos=$(run_dos "$base/dos" "$base/tools" "$start" "$keys")
    fi
    got_host=$(host_mode=$([ "$option" = mono ] && echo 7 || echo 3) run_host "$base/host" "$start" "$keys" "$base/host-screen" "$base/host-dir")
    if ! cmp -s "$base/tools/SCREEN.DMP" "$base/host-screen"; then
        fail "the screens differ at the end"
        show_screens "$base/tools/SCREEN.DMP" "$base/host-screen"
    fi
    local noise dir_dos dir_host
    noise=$(dosbox_noise "$base/tools/dosbox.log")
    [ -z "$noise" ] || fail "DOSBox logged: $noise"
    # Where each left DOS; the host cannot read a directory too long for
    # the program, which must then be the start directory.
    dir_dos=$(tr -d '\r' < "$base/tools/CWD.TXT" 2>/dev/null || echo "no CWD.TXT")
    dir_host=$(cat "$base/host-dir" 2>/dev/null || echo "C:\\$start")
    [ "$dir_dos" = "$dir_host" ] || fail "left in $dir_dos on DOS, $dir_host on the host"
    if [ -n "${refusal:-}" ] && ! grep -a -q "^00 text lwsetup: .*$refusal" "$base/tools/SCREEN.DMP"; then
        fail "no line at the top saying: $refusal"
    fi
    [ "$got_dos" = "exit $exit_want" ] || fail "DOS: $got_dos, want exit $exit_want"
    [ "$got_host" = "exit $exit_want" ] || fail "host: $got_host, want exit $exit_want"
    same_files "$base/dos/$where" DOS "$base/host/$where" host
    as_expected "$base/dos/$where"
    done_scenario
    expect=
    prepare=
    where=BBS
    keys_in=
    more_env=
    launch=
    refusal=
}
where=BBS

# The runtime and platform checks.
checks() {
    scenario=checks
    scenario_failed=0
    local base=$work/checks
    mkdir -p "$base/c/T/SUB" "$base/tools"
    make_tree "$base/c" dos
    cp "$dos/tests/checks.COM" "$dos/tests/child.COM" "$dos/tests/brk.COM" "$base/c/"
    printf 'CHECKS.COM\nBRK.COM\n' > "$base/tools/batch.txt"
    # Under DOSBox the batch never goes on after BRK.COM's break, so this
    # run ends by its time-out: a short one, since the checks take seconds.
    DOSBOX_TIMEOUT=20 sh "$here/dosbox.sh" "$base/c" "$base/tools" "$base/tools/batch.txt" || true
    if ! cmp -s "$(file_in "$base/c" BREAK.TXT)" <(printf 'answer\r\n'); then
        fail "a line written before a break is lost"
    fi
    if ! grep -q '^PASSED' "$base/c/RESULT.TXT" 2>/dev/null; then
        fail "runtime checks"
        grep -v '^ok' "$base/c/RESULT.TXT" 2>/dev/null || echo "no RESULT.TXT"
    fi
    done_scenario
}

# Keys from a redirected file, an extended key as 0 and its scan code,
# and the end of the program when they run out (exit code 2).
keys() {
    scenario=keys
    scenario_failed=0
    local base=$work/keys
    mkdir -p "$base/c" "$base/tools"
    cp "$dos/tests/keys.COM" "$base/c/"
    printf 'a\0H\r\033\003' > "$base/c/KEYS.TXT"
    printf 'KEYS.COM < KEYS.TXT\nIF ERRORLEVEL 2 ECHO two> RC.TXT\n' > "$base/tools/batch.txt"
    sh "$here/dosbox.sh" "$base/c" "$base/tools" "$base/tools/batch.txt" || true
    local got
    got=$(cat "$base/c/KEYS.OUT" 2>/dev/null; tr -d '\r' < "$base/c/RC.TXT" 2>/dev/null)
    [ "$got" = "1:97 1:0 1:72 1:13 1:27 1:3 two" ] || fail "got [$got]"
    done_scenario
}

# The seam suite (tests/seam/seam.cpp), as the host runs it in make test:
# keys from a file, ended by exit code 2 once they run out; then at the
# keyboard with nothing typed, where con_key_ready polls.
seam() {
    scenario=seam
    scenario_failed=0
    local base=$work/seam
    mkdir -p "$base/c/T/SUB" "$base/tools/X"
    cp "$dos/tests/SEAM.COM" "$base/tools/"
    printf '\141\000\110\015\033\003\177' > "$base/tools/KEYS.TXT"
    cat > "$base/tools/batch.txt" <<'BATCH'
@echo off
SET SEAM=1
cd \
D:\SEAM.COM < D:\KEYS.TXT
IF ERRORLEVEL 3 GOTO other
IF ERRORLEVEL 2 GOTO two
:other
ECHO not exit 2> D:\RC.TXT
GOTO keyboard
:two
ECHO exit 2> D:\RC.TXT
:keyboard
SET SEAM_KEYS=keyboard
D:\SEAM.COM
IF ERRORLEVEL 1 GOTO failed
ECHO exit 0> D:\KRC.TXT
GOTO end
:failed
ECHO exit 1 or more> D:\KRC.TXT
:end
BATCH
    sh "$here/dosbox.sh" "$base/c" "$base/tools" "$base/tools/batch.txt" || true
    local result name
    for name in SEAM SEAMKBD; do
        result=$(tr -d '\r' < "$(file_in "$base/c" $name.TXT)" 2>/dev/null || echo "no $name.TXT")
        [ "$(echo "$result" | tail -1)" = PASSED ] || fail "$name.TXT: $(echo "$result" | grep -v '^ok ')"
    done
    [ "$(tr -d '\r' < "$base/tools/RC.TXT" 2>/dev/null)" = "exit 2" ] || fail "keys run out: not exit 2"
    [ "$(tr -d '\r' < "$base/tools/KRC.TXT" 2>/dev/null)" = "exit 0" ] || fail "at the keyboard: not exit 0"
    done_scenario
}

# Ctrl+C typed at the keyboard, which DOSBox hands to the program where a
# DOS would break: in a field and at the key wait of a notice after which
# the dialogue goes on ("Created") it is the break (INT 23h) all the same,
# with "^C" shown at the cursor.  TYPED.COM types the keys into the BIOS
# buffer and runs LWSETUP.COM under a break handler that ends it with exit
# code 35.  At the two notices of a BBS directory without NETWORK.EXE,
# after which the program ends anyway, Ctrl+C is a key and the exit code
# theirs.
typed_break() {
    scenario=typed-break
    scenario_failed=0
    local runs=("a field|\003|exit 35"
                "a notice that goes on|\r\r\r\r\r\r\r\003|exit 35"
                "the notices the run ends at|\033C:\\\\NOPE\r\003\003|exit 1")
    local run i=0
    for run in "${runs[@]}"; do
        local name=${run%%|*} rest=${run#*|}
        local keys=${rest%%|*} want=${rest#*|}
        local base=$work/typed-break/$i
        i=$((i + 1))
        mkdir -p "$base/c/WWIV" "$base/tools"
        : > "$base/c/WWIV/NETWORK.EXE"
        cp "$dos/LWSETUP.COM" "$dos/tests/typed.COM" "$dos/tests/screen.COM" "$base/tools/"
        printf '%b' "$keys" > "$base/tools/TYPE.TXT"
        printf 'cd \\\nD:\\TYPED.COM D:\\LWSETUP.COM\nD:\\SCREEN.COM\n' > "$base/tools/batch.txt"
        DOSBOX_TIMEOUT=30 sh "$here/dosbox.sh" "$base/c" "$base/tools" "$base/tools/batch.txt" || true
        local got
        got=$(tr -d '\r' < "$base/tools/TYPED.OUT" 2>/dev/null || echo "no TYPED.OUT")
        [ "$got" = "$want" ] || fail "$name: $got, want $want"
        if [ "$want" = "exit 35" ] && ! grep -a -q '^[0-9]* text .*\^C' "$base/tools/SCREEN.DMP" 2>/dev/null; then
            fail "$name: no ^C on the screen"
        fi
    done
    done_scenario
}

# How deep the stack goes over the whole dialogue, with the driver's test
# and a second round of the script, Esc at a field and an extended key at a
# panel, a run that ends on a failure and one whose keys run out in the
# editor: LWSTACK.COM says at its end how many bytes of its stack were
# ever used.  Those must leave the margin of com.ld's stack size for DOS
# and interrupt handlers.
stack_depth() {
    scenario=stack-depth
    scenario_failed=0
    local margin=1024 deepest=0 size=0 i
    local runs=("0\r\r\r\rjoe\rsecret\r\x1b1.2.3.4\r10.0.0.2\r\r\0P${script_defaults}n${script_defaults}ynn\r"
                "\r$(golden_keys PPPDRC.CFG)\033atz\r\r\r\rguest\r\rpw\rPPP?\ryes\rMenu:\rp p p\rGo\r\r\r\ryy\r"
                "\033C:\\\\NOPE\r\0H\r"
                "\033c:\\\\bbsx\0K\0KQ\0RZ\0G\0S\0O\b")
    local starts=(BBS "" "" "") exits=(0 0 1 2)
    for i in 0 1 2 3; do
        local base=$work/stack-depth/$i
        mkdir -p "$base/c" "$base/tools"
        make_tree "$base/c" dos
        local got line
        got=$(lwsetup=$dos/tests/LWSTACK.COM run_dos "$base/c" "$base/tools" "${starts[$i]}" "${runs[$i]}")
        [ "$got" = "exit ${exits[$i]}" ] || fail "run $i: $got, want exit ${exits[$i]}"
        line=$(grep -a -o 'stack high-water mark [0-9]* of [0-9]* bytes' "$base/tools/SCREEN.DMP" | tail -1)
        if [ -z "$line" ]; then
            fail "run $i: no stack report"
            continue
        fi
        set -- $line
        [ "$4" -gt "$deepest" ] && deepest=$4
        size=$6
    done
    echo "stack: $deepest of $size bytes at the deepest"
    [ "$deepest" -le $((size - margin)) ] || fail "$deepest bytes of the stack used; $size leaves no $margin-byte margin"
    done_scenario
}

# The memory the program runs in.  HOG.COM stays resident over all memory
# but a hole of the given KiB, so that LWSETUP.COM is loaded into a block
# with a resident block right after it.  MCB.COM writes DOS's chain of
# memory blocks before and after: it must be whole and the same.
#   memory_run NAME HOLE_KIB KEYS EXIT: leaves $base/tools with RC.TXT,
#   BEFORE.TXT, AFTER.TXT and SCREEN.DMP
memory_run() {
    base=$work/$1
    mkdir -p "$base/c" "$base/tools"
    cp "$dos/LWSETUP.COM" "$dos/tests/hog.COM" "$dos/tests/mcb.COM" "$dos/tests/screen.COM" "$base/tools/"
    printf '%b' "$3" > "$base/tools/KEYS.TXT"
    cat > "$base/tools/batch.txt" <<BATCH
@echo off
D:\\HOG.COM $2
D:
MCB.COM
REN MCB.TXT BEFORE.TXT
LWSETUP.COM < KEYS.TXT
IF ERRORLEVEL 3 GOTO more
IF ERRORLEVEL 2 GOTO two
IF ERRORLEVEL 1 GOTO one
ECHO exit 0> RC.TXT
GOTO end
:more
ECHO exit 3 or more> RC.TXT
GOTO end
:two
ECHO exit 2> RC.TXT
GOTO end
:one
ECHO exit 1> RC.TXT
:end
MCB.COM
REN MCB.TXT AFTER.TXT
SCREEN.COM
BATCH
    sh "$here/dosbox.sh" "$base/c" "$base/tools" "$base/tools/batch.txt" || true
    local got
    got=$(tr -d '\r' < "$base/tools/RC.TXT" 2>/dev/null || echo "no exit code")
    [ "$got" = "exit $4" ] || fail "$got, want exit $4"
    if ! tail -1 "$base/tools/AFTER.TXT" 2>/dev/null | grep -q 'chain ok'; then
        fail "the chain of memory blocks is broken afterwards"
        tail -3 "$base/tools/AFTER.TXT" 2>/dev/null || echo "no AFTER.TXT"
    elif ! cmp -s "$base/tools/BEFORE.TXT" "$base/tools/AFTER.TXT"; then
        fail "the memory blocks are not as they were"
        diff "$base/tools/BEFORE.TXT" "$base/tools/AFTER.TXT" | head -10 || true
    fi
}

refusal_line='Not enough free memory: this program needs [0-9]* KiB\.'

# Too little memory: one line, exit code 1, and nothing overwritten.
memory_too_little() {
    scenario=memory-too-little
    scenario_failed=0
    memory_run "$scenario" 28 '\r' 1
    local need
    need=$(( $(sed -n 's/^ *0x\([0-9a-f]*\) *__need_kib = .*/0x\1/p' "$dos/LWSETUP.map") ))
    grep -a -q "text Not enough free memory: this program needs $need KiB\." "$base/tools/SCREEN.DMP" ||
        fail "no line saying that $need KiB are needed"
    done_scenario
}

# A hole that holds the program but not a whole segment: it runs, and its
# stack stays in its own block.
memory_enough() {
    scenario=memory-enough
    scenario_failed=0
    memory_run "$scenario" 40 '\033' 2
    grep -a -q "$refusal_line" "$base/tools/SCREEN.DMP" && fail "refused to run"
    grep -a -q 'no more keys' "$base/tools/SCREEN.DMP" || fail "did not run to its keys' end"
    done_scenario
}

# What the program keeps and what it leaves to the driver: MCB.COM run as
# the driver sees LWSETUP's block at exactly the size it needs; all memory
# above it was the driver's to take.
memory_kept() {
    scenario=memory-kept
    scenario_failed=0
    local base=$work/$scenario
    mkdir -p "$base/c" "$base/tools"
    make_tree "$base/c" dos
    cp "$dos/tests/mcb.COM" "$base/c/BBS/EPPPDD.EXE"
    local got
    got=$(run_dos "$base/c" "$base/tools" BBS "$(whole_run)")
    [ "$got" = "exit 0" ] || fail "$got, want exit 0"
    local want kept=
    want=$(( $(sed -n 's/^ *0x\([0-9a-f]*\) *__paragraphs = .*/0x\1/p' "$dos/LWSETUP.map") ))
    local blocks
    blocks=$(tr -d '\r' < "$base/c/BBS/MCB.TXT" 2>/dev/null || echo "no MCB.TXT")
    # A program's own block is owned by its PSP, the paragraph after the MCB.
    local seg type owner size name kept_end=0 top=0
    while read -r seg type owner size name; do
        [ "$type" = M ] || [ "$type" = Z ] || continue
        if [ "$name" = LWSETUP ] && [ $((0x$owner)) = $((0x$seg + 1)) ]; then
            kept=$((0x$size))
            kept_end=$((0x$seg + 1 + 0x$size))
        fi
        top=$((0x$seg + 1 + 0x$size))
    done <<< "$blocks"
    if [ "${kept:-}" != "$want" ]; then
        fail "LWSETUP holds ${kept:-no} paragraphs, want $want"
        echo "$blocks"
    else
        echo "memory: LWSETUP keeps $((want * 16)) bytes; $(((top - kept_end) * 16)) bytes above it are the driver's"
    fi
    done_scenario
}

# The DOS user's package: the floppy image holds LWSETUP.COM and
# LWSETUP.TXT (code page 437, CR LF, the operator's sections only), and the
# LWSETUP.COM copied out of it runs a whole dialogue.
package() {
    scenario=package
    scenario_failed=0
    local base=$work/$scenario img=$dos/LWSETUP.IMG
    mkdir -p "$base/c" "$base/tools" "$base/floppy"
    local listing
    listing=$(mdir -b -i "$img" ::/ 2>&1 | tr -d ' ' | sort | tr '\n' ' ')
    [ "$listing" = "::/LWSETUP.COM ::/LWSETUP.TXT " ] || fail "the image holds: $listing"
    [ "$(stat -c %s "$img")" = 1474560 ] || fail "the image is not a 1.44 MB floppy"
    mcopy -n -i "$img" ::/LWSETUP.COM ::/LWSETUP.TXT "$base/floppy/" || fail "cannot copy out of the image"
    local text=$base/floppy/LWSETUP.TXT
    if [ -f "$text" ]; then
        # A DOS operator's plain text: CR LF, at most 78 columns, code page
        # 437 with no control byte, no Markdown and nothing of Linux.
        grep -q $'[^\r]$' "$text" && fail "LWSETUP.TXT has a line without CR LF"
        local wide
        wide=$(tr -d '\r' < "$text" | awk 'length($0) > 78')
        [ -z "$wide" ] || fail "LWSETUP.TXT lines over 78 columns: $wide"
        LC_ALL=C grep -q $'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]' "$text" && fail "LWSETUP.TXT holds a control byte"
        grep -Eq '^#|`|\]\(' "$text" && fail "LWSETUP.TXT holds Markdown"
        grep -Eiq 'linux|make (demo|dos|install)|man lwsetup|\<apt(-get)?\>|sudo|LWSETUP_DRIVE|/usr/' "$text" &&
            fail "LWSETUP.TXT names Linux commands: $(grep -Ei 'linux|make |man lwsetup|apt|sudo|LWSETUP_DRIVE|/usr/' "$text")"
        for topic in 'What it does' 'Running it' 'The keys' 'The files it writes' 'Getting an old file back' \
                     'What it needs' 'Exit codes'; do
            grep -q "^$topic"$'\r$' "$text" || fail "LWSETUP.TXT lacks \"$topic\""
        done
        # TYPE in DOSBox from the floppy as C: shows each line on one row:
        # its last 24 lines stand on the screen as they are in the file.
        mkdir -p "$base/type"
        cp "$dos/tests/screen.COM" "$base/type/"
        cp "$img" "$base/type/floppy.img"
        printf '%s\n' '@echo off' 'cls' 'type C:\LWSETUP.TXT' 'D:\SCREEN.COM' > "$base/type/batch.txt"
        sh "$here/dosbox.sh" "$base/type/floppy.img" "$base/type" "$base/type/batch.txt" || true
        local shown want
        shown=$(tr -d '\r' < "$base/type/SCREEN.DMP" 2>/dev/null | grep -a '^[0-9][0-9] text ' | head -24 | cut -c9- | sed 's/ *$//')
        want=$(tr -d '\r' < "$text" | tail -24 | sed 's/ *$//')
        [ "$shown" = "$want" ] || { fail "TYPE LWSETUP.TXT in DOSBox does not show the file's lines"; diff <(echo "$want") <(echo "$shown") | head -10; }
    fi
    make_tree "$base/c" dos
    local got
    got=$(lwsetup=$base/floppy/LWSETUP.COM run_dos "$base/c" "$base/tools" BBS "$(whole_run)")
    [ "$got" = "exit 0" ] || fail "LWSETUP.COM from the image: $got, want exit 0"
    grep -q 'ECHO OFF' "$base/c/BBS/SCRIPT.INI" 2>/dev/null || fail "LWSETUP.COM from the image wrote no SCRIPT.INI"
    done_scenario
}

chosen checks && checks
chosen keys && keys
chosen seam && seam
chosen typed-break && typed_break
. "$here/scenarios.sh"
chosen stack-depth && stack_depth
chosen memory-too-little && memory_too_little
chosen memory-enough && memory_enough
chosen memory-kept && memory_kept
chosen package && package

echo "$passed passed, $failures failed"
exit $failed
