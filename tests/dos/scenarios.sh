# The scenarios of make test-dos, sourced by run.sh.  Keys are printf %b
# texts: \r Enter, \033 (or \x1b before a digit) Esc, \0 then a scan
# code for an extended key.  The every-default answers and files are the
# golden run's (trees.sh reads them).

# Every question of the dial script with its default, and the closing
# panel.
script_defaults=$(golden_keys SCRIPT.INI)

# The dial script's fixed lines after its first, and those from the
# second init string to the connection.
head="$(golden_lines SCRIPT.INI 2 5)\r\n"
dial=$(golden_lines SCRIPT.INI 7 10)
# The script as the stage writes it with every default, and as a
# completed run leaves it.
written_script=$(golden_lines SCRIPT.INI 1)
finished_script="ECHO OFF\r\n$(golden_lines SCRIPT.INI 2)"
# A question's default, from its row in setup/questions.h.
row_default() {
    awk -v p="{\"$1\", \"" 'index($0, p) { s = substr($0, index($0, p) + length(p)); print substr(s, 1, index(s, "\"") - 1) }' \
        "$here/../../setup/questions.h"
}
unloaded='TERMIN 0x60: packet driver unloaded, vector restored, memory freed\r\n'

expect="SCRIPT.INI $finished_script
TERMIN.LOG $unloaded
PPPDRC.BAK absent
SCRIPT.BAK absent
PPPDRC.TMP absent"
scenario defaults BBS "$(whole_run)" 0

expect="PPPDRC.CFG base $(row_default 'Port Address [e.g. 0x2e8] :')\r\nirq $(row_default 'IRQ :')\r\n$(golden_lines PPPDRC.CFG 2 6)\r\nuser joe\r\npasswd secret\r\nnamsrv 1.2.3.4\r\nnamsrv 10.0.0.2\r\n$(golden_lines PPPDRC.CFG 8)
TERMIN.LOG $unloaded"
scenario port0-user-dns BBS "0\r\r\r\rjoe\rsecret\r\x1b1.2.3.4\r10.0.0.2\r\r\r${script_defaults}n${script_defaults}ynn\r" 0

expect="SCRIPT.INI ECHO OFF\r\n$head'' ATZ\r\n$dial\r\nogin: guest\r\nassword: pw\r\nPPP? yes\r\nMenu: 'p p p'\r\nGo ''
TERMIN.LOG $unloaded"
scenario three-pairs "" "\r$(golden_keys PPPDRC.CFG)\033atz\r\r\r\rguest\r\rpw\rPPP?\ryes\rMenu:\rp p p\rGo\r\r\r\ryy\r" 0

# Words as their readers mean them: blanks typed before the numbers stay
# before them, the letters chat's backslash escapes stay as typed in the
# init strings, an @ that starts one is escaped, and a prompt that reads
# echo keeps its line from reading ECHO ON.
expect="PPPDRC.CFG base  2e8\r\nirq  5\r\n 57600\r\n$(golden_lines PPPDRC.CFG 3 7)\r\nmru  576
SCRIPT.INI ECHO OFF\r\n$head'' AT\\\\r\\\\c\r\nOK \\\\@X\r\n$(golden_lines SCRIPT.INI 8 10)\r\nogin: echo\r\ne\\\\cho on\r\nE\\\\cho On"
scenario words-as-read BBS "0\r\033 2e8\r\033 5\r\033 57600\r\r\r\r\033 576\r\r\033at\\\\r\\\\c\r\033@x\r\r\recho\r\033echo\ron\rEcho\rOn\r\r\ryy\r" 0

# A panel takes the whole of an extended key: Down at the first Created
# panel, Left at the second and F1 at the last leave no scan code behind
# to be typed into the field or the question that follows (Down's would
# make the first init string PT&F).
expect="SCRIPT.INI $finished_script
TERMIN.LOG $unloaded"
scenario extended-key-at-panels BBS "$(golden_questions PPPDRC.CFG)\0P$(golden_questions SCRIPT.INI)\0Kyy\0;" 0

# Esc and a text typed ahead of a field, while the notice before it still
# chimes: Esc empties the field and the text is the answer.
old_script() { printf 'ECHO ON\r\nold script' > "$1/BBS/SCRIPT.INI"; }
prepare=old_script
script_after_init=$(golden_keys SCRIPT.INI)
expect="SCRIPT.INI ECHO OFF\r\n$head'' ATZ\r\n$(golden_lines SCRIPT.INI 7)
SCRIPT.BAK ECHO ON\r\nold script"
scenario esc-typed-ahead BBS "$(golden_keys PPPDRC.CFG)\r\033atz\r${script_after_init#\\r}yy\r" 0

expect="PPPDRC.CFG absent
SCRIPT.INI absent"
scenario abort-empty "" "\033\r\r" 1

expect="PPPDRC.CFG absent"
scenario abort-not-found "" "\033C:\\\\NOPE\r\r\r" 1

expect="SCRIPT.INI $written_script
TERMIN.LOG absent"
scenario abort-no-driver BBS "$(to_test)y\r" 1 nostandins

old_files() {
    printf 'old cfg\r\n' > "$1/BBS/PPPDRC.CFG"
    printf 'older\r\n' > "$1/BBS/PPPDRC.BAK"
    printf 'ECHO ON\r\nold script' > "$1/BBS/SCRIPT.INI"
}
prepare=old_files
expect="PPPDRC.BAK old cfg\r\n
SCRIPT.BAK ECHO ON\r\nold script"
scenario backups BBS "$(whole_run PPPDRC.CFG SCRIPT.INI)" 0

# A PPPDRC.TMP left by a run cut short gives way to the files of this one.
stale_temporary() {
    old_files "$1"
    printf 'ECHO ON\r\nleft over' > "$1/BBS/PPPDRC.TMP"
}
prepare=stale_temporary
expect="PPPDRC.TMP absent
PPPDRC.BAK old cfg\r\n
SCRIPT.BAK ECHO ON\r\nold script
SCRIPT.INI $finished_script"
scenario stale-temporary BBS "$(whole_run PPPDRC.CFG SCRIPT.INI)" 0

# A finished script left as the temporary counts for nothing: only a
# committed SCRIPT.NEW is put in place, so with no SCRIPT.INI there is
# none after the run either.  The keys run out at the port speed, with the
# new configuration begun.
finished_script_left() {
    printf 'new cfg' > "$1/BBS/PPPDRC.CFG"
    printf 'old cfg\r\n' > "$1/BBS/PPPDRC.BAK"
    printf 'ECHO ON\r\nold script' > "$1/BBS/SCRIPT.BAK"
    printf 'ECHO OFF\r\nfinished' > "$1/BBS/PPPDRC.TMP"
}
prepare=finished_script_left
expect="PPPDRC.TMP $(golden_lines PPPDRC.CFG 1 1)
PPPDRC.CFG new cfg
PPPDRC.BAK new cfg
SCRIPT.INI absent
SCRIPT.BAK ECHO ON\r\nold script"
scenario finished-script-left BBS "\r\r" 2

# Cut between the commit of a script and its rename into place, where DOS
# had deleted SCRIPT.INI: the committed SCRIPT.NEW takes its name at the
# start and is saved with its panel like any script.
committed_script_left() {
    printf 'ECHO OFF\r\nfinished' > "$1/BBS/SCRIPT.NEW"
}
prepare=committed_script_left
expect="SCRIPT.NEW absent
SCRIPT.BAK ECHO OFF\r\nfinished
SCRIPT.INI $finished_script"
scenario recovered-script-new BBS "$(whole_run SCRIPT.INI)" 0

# The backup is a copy of every byte: NUL, a line ended by LF alone, one
# by CR alone, a last line with no end.
odd_bytes() {
    printf 'echo on\nA\0B\rC\r\nlast' > "$1/BBS/SCRIPT.INI"
}
prepare=odd_bytes
expect="SCRIPT.BAK echo on\nA\0B\rC\r\nlast"
scenario backup-bytes BBS "$(whole_run SCRIPT.INI)" 0

hidden_config() {
    printf 'hidden cfg\r\n' > "$1/BBS/PPPDRC.CFG"
    setfattr -n user.DOSATTRIB -v '"0x22"' "$1/BBS/PPPDRC.CFG"
}
prepare=hidden_config
expect="PPPDRC.BAK hidden cfg\r\n
SCRIPT.BAK absent"
scenario hidden-old-config BBS "$(whole_run PPPDRC.CFG)" 0 fat

# Started in the root, which holds everything: the program works in C:\
# and forms its paths with a doubled backslash (C:\\PPPDRC.CFG).
bbs_in_root() {
    mv "$1"/BBS/* "$1/"
    rmdir "$1/BBS"
}
prepare=bbs_in_root
where=.
expect="TERMIN.LOG $unloaded"
scenario root-shortcut "" "$(whole_run)" 0

# The keys run out in the middle (exit code 2, the screen left as it is):
# the screens of both builds must be the same cell for cell.  First in the
# field editor, after editing with the arrows, Insert, Home and Delete.
scenario screen-editor "" "\033c:\\\\bbsx\0K\0KQ\0RZ\0G\0S\0O\b" 2

# Then after the connection test, with the children's and the test's
# output on the screen and the last question waiting.
scenario screen-after-test BBS "$(to_test)y" 2

# A missing TERMIN.COM: its panel is drawn over the test output, and the
# test's last lines go on from where the panel left the cursor.
no_terminator() { rm "$1/BBS/TERMIN.COM"; }
prepare=no_terminator
expect="TERMIN.LOG absent"
scenario screen-no-terminator BBS "$(to_test)y\r" 2

# On a monochrome display (mode 7, the page at B000h), with the password
# masked in its field.
scenario screen-mono BBS "\r\rjoe\rsecret" 2 mono

# PPPDRC.CFG cannot be created (a directory holds its name).
config_taken() { mkdir "$1/BBS/PPPDRC.CFG"; }
prepare=config_taken
expect="SCRIPT.INI absent
PPPDRC.BAK absent"
scenario abort-unable-to-create BBS "\r" 1

# Started in a deep directory: one of 64 characters, the most the program
# takes, is where it leaves DOS again; a longer one (DOSBox keeps up to
# 79, but its own shell fails past 73) is refused with one line saying
# so ($refusal), exit code 1, the screen as it was.
deep=DEEPDIR1\\DEEPDIR2\\DEEPDIR3\\DEEPDIR4\\DEEPDIR5\\DEEPDIR6\\DEEPDIR7
deep_dirs() { mkdir -p "$1/$(printf '%s' "$deep_dir" | tr '\\' /)"; }
for deep_dir in "$deep\\X" "$deep\\XY" "$deep\\DEEPDIR8\\A"; do
    prepare=deep_dirs
    if [ ${#deep_dir} = 64 ]; then
        expect="TERMIN.LOG $unloaded"
        scenario "deep-start-${#deep_dir}" "$deep_dir" "\r$(whole_run)" 0
    else
        expect="PPPDRC.CFG absent"
        refusal='longer than 64 characters'
        scenario "deep-start-${#deep_dir}" "$deep_dir" "\r" 1
    fi
done

# The driver is CHILD.COM (its twin on the host), which writes down its
# command tail and environment and says so with a tab, which DOS expands
# to the next stop of 8 columns, in the colours of the cells it lands on.
child_driver() {
    if [ "$2" = dos ]; then cp "$dos/tests/child.COM" "$1/BBS/EPPPDD.EXE"; else cp "$host/dos_host_child" "$1/BBS/EPPPDD.EXE"; fi
}
prepare=child_driver
expect="CHILD.TXT tail 0 []\r\nenv PATH=Z:\\\\\r\nenv COMSPEC=Z:\\\\COMMAND.COM\r\n"
scenario tab-in-child-output BBS "$(to_test)y" 2

# The first 20 strings reach the children when they fit a child's block of
# 2048 bytes with the NUL that ends it: at 2047 bytes all 20, at 2048 the
# 20th is left out, on both builds.  No shell under DOSBox holds that
# much, so ENVRUN.COM starts LWSETUP.COM with PATH, COMSPEC (32 bytes),
# E10= to E26= (17 of 112 bytes), E27= of the length given and one more.
env_strings() { # E27_LENGTH
    local i
    for i in $(seq 10 26); do printf 'E%s=%s\n' "$i" "$(printf 'v%.0s' $(seq 107))"; done
    printf 'E27=%s\nE28=%s\n' "$(printf 'w%.0s' $(seq $(($1 - 4))))" "$(printf 'x%.0s' $(seq 16))"
}
for last in 110 111; do
    prepare=child_driver
    launch="ENVRUN.COM $last"
    more_env=$(env_strings $last)
    kept=$(env_strings $last | sed -n "1,$((last == 110 ? 18 : 17))p")
    expect="CHILD.TXT tail 0 []\r\nenv PATH=Z:\\\\\r\nenv COMSPEC=Z:\\\\COMMAND.COM\r\n$(printf 'env %s\\r\\n' $kept)"
    scenario "environment-$((1937 + last))" BBS "$(to_test)y" 2
done

# Standard input from NUL, a device that never gives a key: the end of the
# keys, as at the end of a file.
keys_in=NUL
scenario keys-from-nul BBS "" 2

# "C:\BBS." is C:\BBS.
expect="TERMIN.LOG $unloaded"
scenario trailing-dot "" "\033C:\\\\BBS.\r$(whole_run)" 0

# A 3 in the keys is a key the field ignores, as DOS reads it from a file.
expect="TERMIN.LOG $unloaded"
scenario key-3-from-file "" "\033C:\\\\B\003BS\r$(whole_run)" 0

# A missing TERMIN.COM in a long BBS path: its panel takes more rows, and
# the test's last lines written over them keep the panel's colours.
long_bbs_no_terminator() {
    mkdir -p "$1/LANTERNW/WWIVBBS5/NETWORKS/PPPLINKS"
    mv "$1/BBS" "$1/LANTERNW/WWIVBBS5/NETWORKS/PPPLINKS/DIALUP12"
    rm "$1/LANTERNW/WWIVBBS5/NETWORKS/PPPLINKS/DIALUP12/TERMIN.COM"
}
prepare=long_bbs_no_terminator
where=LANTERNW/WWIVBBS5/NETWORKS/PPPLINKS/DIALUP12
expect="TERMIN.LOG absent"
scenario screen-long-path-no-terminator 'LANTERNW\WWIVBBS5\NETWORKS\PPPLINKS\DIALUP12' "$(to_test)y\r" 2

# A directory at SCRIPT.BAK: every name of both stages is checked before
# the first change, so the run stops at its panel with the configuration
# as it was.
script_backup_taken() {
    printf 'old cfg\r\n' > "$1/BBS/PPPDRC.CFG"
    printf 'ECHO ON\r\nold script' > "$1/BBS/SCRIPT.INI"
    mkdir "$1/BBS/SCRIPT.BAK"
}
prepare=script_backup_taken
expect="PPPDRC.CFG old cfg\r\n
PPPDRC.BAK absent
SCRIPT.INI ECHO ON\r\nold script
PPPDRC.TMP absent"
scenario abort-name-taken BBS "\r" 1

# A committed PPPDRC.NEW where DOS had deleted PPPDRC.CFG takes its name
# and is saved with its panel.
committed_config_left() { printf 'committed cfg' > "$1/BBS/PPPDRC.NEW"; }
prepare=committed_config_left
expect="PPPDRC.NEW absent
PPPDRC.BAK committed cfg"
scenario recovered-config-new BBS "$(whole_run PPPDRC.CFG)" 0
