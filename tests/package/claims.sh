# What the manual says that a run can check, checked against the program:
# the key lists against the editor's tables (key_lists.sh), every field's
# default and length as the question shows them, the exit codes, and the
# DOS memory figure against the DOS build's map, the same in every text
# that gives it.
#   claims.sh SRC SCRATCH BUILD
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/key_lists.sh"
key_lists "$SRC"
BUILD=$(cd "$3" && pwd)
lwsetup=$BUILD/lwsetup
# The manual as a reader sees it, each paragraph on one line.
manual=$SCRATCH/manual.txt
mandoc -Tascii -O width=1000 "$SRC/lwsetup.1" | sed 's/.\x08//g' >"$manual"

# A BBS directory with the stand-ins, no earlier files.
fresh_tree() {
    rm -rf "$SCRATCH/c"
    mkdir -p "$SCRATCH/c/BBS"
    printf 'x' >"$SCRATCH/c/BBS/NETWORK.EXE"
    printf 'x' >"$SCRATCH/c/BBS/CONFIG.DAT"
    cp "$BUILD/demo/EPPPDD.EXE" "$BUILD/demo/TERMIN.COM" "$SCRATCH/c/BBS/"
}

# run DIR KEYS: lwsetup in C:\DIR with the keys from a file and the page
# in $SCRATCH/page; prints the exit code.
run() {
    printf '%b' "$2" >"$SCRATCH/keys"
    rc=0
    (cd "$SCRATCH/c/$1" && timeout 60 env -i LWSETUP_DRIVE_C="$SCRATCH/c" LANG=C PATH=/usr/bin:/bin \
        "$lwsetup" <"$SCRATCH/keys" >"$SCRATCH/page" 2>"$SCRATCH/err") || rc=$?
    echo $rc
}

# The golden run's answers and files.
golden=$SRC/tests/golden/every_default
. "$SRC/tests/golden/golden.sh"

# The directory started in and the keys that lead to each question
# (DIR|KEYS): the way there, not what is checked.  The golden run leads to
# every question it asks; the others lie off its way.
keys_to() {
    case $1 in
    'BBS path:') echo '|' ;;
    'Port Address [e.g. 0x2e8] :') echo 'BBS|\00330\r' ;;
    'IRQ :') echo 'BBS|\00330\r\r' ;;
    'Password for PAP/CHAP :') echo "BBS|$(golden_keys_to 'User Name for PAP/CHAP [Enter if none] :')u\\r" ;;
    'Response String :') echo "BBS|$(golden_keys_to 'Additional Script Prompt :')p\\r" ;;
    *) way=$(golden_keys_to "$1") || return 1; echo "BBS|$way" ;;
    esac
}

# Each field the manual describes: "PROMPT|DEFAULT|LENGTH", from a tag
# followed by "default D, ... N characters" or "no default, N characters",
# or a prompt given with "(N characters)" in the text.
fields=$(awk '
    function field(p, d) {
        def = (d ~ /^no default/) ? "" : d
        sub(/^default /, "", def); sub(/,.*/, "", def)
        n = d; sub(/ characters?.*/, "", n); sub(/.* /, "", n)
        print p "|" def "|" n
    }
    # A short tag shares its line with the text.
    match($0, /^ +[^ ].*: +(no default|default [^ ,]+)[^.]*[ ,][0-9]+ characters?/) {
        p = $0; sub(/^ +/, "", p); sub(/ +(no default|default ).*/, "", p)
        d = $0; sub(/^ +[^:]*: +/, "", d)
        field(p, d)
    }
    prev ~ /:$/ && match($0, /^ +(no default|default [^ ,]+)[^.]*[ ,]([0-9]+) characters?/) {
        d = $0; sub(/^ +/, "", d)
        def = (d ~ /^no default/) ? "" : d
        sub(/^default /, "", def); sub(/,.*/, "", def)
        n = d; sub(/ characters?.*/, "", n); sub(/.* /, "", n)
        p = prev; sub(/^ +/, "", p)
        print p "|" def "|" n
    }
    { while (match($0, /(BBS path:|Response String :) (is asked )?\([0-9]+ characters\)/)) {
          m = substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH)
          p = m; sub(/ (is asked )?\(.*/, "", p)
          n = m; sub(/.*\(/, "", n); sub(/ .*/, "", n)
          print p "|" (p == "BBS path:" ? "C:\\BBS" : "") "|" n
      }
      prev = $0 }' "$manual")
[ "$(printf '%s\n' "$fields" | wc -l)" -ge 19 ] || fail "the manual's fields not found:
$fields"

# The field after a prompt on the page (C locale: # is an empty cell):
# its default, then the empty cells up to its length.
checked=0
while IFS='|' read -r prompt default length; do
    way=$(keys_to "$prompt") || fail "the manual names a question this test cannot reach: $prompt"
    dir=${way%%|*}
    keys=${way#*|}
    fresh_tree
    rc=$(run "$dir" "$keys")
    [ "$rc" = 2 ] || fail "$prompt: exit $rc before the question"
    line=$(grep -F -- "$prompt" "$SCRATCH/page" | head -1)
    [ -n "$line" ] || fail "$prompt: not on the page:
$(cat "$SCRATCH/page")"
    rest=${line#*"$prompt"}
    rest=$(printf '%s' "$rest" | sed 's/^ *//')
    shown=$(printf '%s' "$rest" | sed 's/[#| ].*//')
    cells=$(printf '%s' "$rest" | sed 's/^[^#| ]*//; s/[^#].*//')
    [ "$shown" = "$default" ] || fail "$prompt: the manual says default '$default', the field shows '$shown'"
    [ $((${#shown} + ${#cells})) = "$length" ] ||
        fail "$prompt: the manual says $length characters, the field has $((${#shown} + ${#cells}))"
    checked=$((checked + 1))
done <<EOF
$fields
EOF

# Exit codes: the manual's list, --help's, and what the program gives.
listed=$(sed -n '/^EXIT STATUS/,/^EXAMPLES/p' "$manual" | awk '/^       [0-9]+ /{ print $1 }' | tr '\n' ' ')
[ "$listed" = "0 1 2 130 " ] || fail "the manual's exit codes: $listed"
help=$("$lwsetup" --help)
for code in 0 1 2 130; do
    echo "$help" | sed -n '/^Exit status/,/^$/p' | grep -qw "$code" || fail "--help does not give exit code $code"
done
fresh_tree
for c in "0|--help" "0|-V" "2|--bogus" "2|stray"; do
    out=0
    "$lwsetup" "${c#*|}" >/dev/null 2>&1 </dev/null || out=$?
    [ "$out" = "${c%%|*}" ] || fail "lwsetup ${c#*|}: exit $out, the manual says ${c%%|*}"
done
[ "$(run BBS '\r')" = 2 ] || fail "keys that run out: not exit 2"
[ "$(run '' '\0033\r\r')" = 1 ] || fail "an abort: not exit 1"
[ "$(run BBS "$(whole_run)")" = 0 ] || fail "a completed run: not exit 0: $(cat "$SCRATCH/page")"
grep -q 'Configuration completed' "$SCRATCH/page" || fail "a completed run's page: $(cat "$SCRATCH/page")"
# That run took every default: PPPDRC.CFG holds the lines the manual lists.
said=$(sed -n 's/^ *With every default taken the file reads \(.*\)\.$/\1/p' "$manual" | sed 's/ and /, /; s/, /\n/g')
[ -n "$said" ] || fail "the manual does not say what the defaults write"
written=$(tr -d '\r' <"$SCRATCH/c/BBS/PPPDRC.CFG")
[ "$written" = "$said" ] || fail "with every default PPPDRC.CFG reads:
$written
the manual says:
$said"
# And SCRIPT.INI the lines the manual shows, of the size it gives before
# the closing rewrite turned its ECHO ON off.
size=$(sed -n 's/^ *With every default taken the script is a \([0-9]*\)-byte file.*/\1/p' "$manual")
said=$(sed -n '/^ *With every default taken the script is/,/^ *How answers are written/{/^              /s/^ *//p}' "$manual")
[ -n "$size" ] && [ -n "$said" ] || fail "the manual does not show the every-default script"
[ "$(printf '%s' "$said" | sed 's/$/\r/' | head -c -1 | wc -c)" = "$size" ] ||
    fail "the script the manual shows is not the $size bytes it says"
written=$(tr -d '\r' <"$SCRATCH/c/BBS/SCRIPT.INI")
[ "$written" = "$(printf '%s' "$said" | sed '1s/^ECHO ON$/ECHO OFF/')" ] || fail "with every default SCRIPT.INI reads:
$written
the manual shows:
$said"

# The settings it reads are the ENVIRONMENT's; none is a test's.
no_test_settings "$lwsetup" >/dev/null

# The DOS program's memory: the block the DOS build keeps, as its map
# gives it, is the figure of every text, and the refusal's KiB its
# rounding up.
top_make dos BUILD="$SCRATCH/build" >"$SCRATCH/dos.log" 2>&1 || { cat "$SCRATCH/dos.log"; fail "make dos"; }
paragraphs=$(sed -n 's/^ *0x\([0-9a-f]*\) *__paragraphs = .*/\1/p' "$SCRATCH/build/dos/LWSETUP.map")
bytes=$((0x$paragraphs * 16))
kib=$(((bytes + 1023) / 1024))
figure=$(echo "$bytes" | sed 's/\([0-9]\)\([0-9]\{3\}\)$/\1,\2/')
for text in lwsetup.1 README.md demo/dos/README.md demo/dos/LWSETUP.TXT; do
    said=$(tr '\n' ' ' <"$SRC/$text" | grep -o '[0-9][0-9,]* bytes' | head -1)
    [ "$said" = "$figure bytes" ] || fail "$text says '$said'; the DOS build keeps $figure bytes"
    tr '\n' ' ' <"$SRC/$text" | sed 's/  */ /g' | grep -q "needs $kib KiB" ||
        fail "$text does not give the refusal's $kib KiB"
done

echo "claims: $checked fields, the exit codes, the DOS memory ($figure bytes) and the keys agree with the manual"
