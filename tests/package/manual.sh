# The manual page passes both of Debian's formatters without a message.
. "$(dirname "$0")/common.sh"
page=$SRC/lwsetup.1

out=$(mandoc -Tlint -W style "$page" 2>&1) || fail "mandoc: $out"
[ -z "$out" ] || fail "mandoc: $out"
out=$(groff -t -man -ww -z "$page" 2>&1) || fail "groff: $out"
[ -z "$out" ] || fail "groff: $out"
# At 80 columns no line of the page runs past the edge.
wide=$(mandoc -Tascii -O width=80 "$page" | sed 's/.\x08//g' | awk 'length($0) > 80')
[ -z "$wide" ] || fail "lines over 80 columns: $wide"
echo "manual: clean"
