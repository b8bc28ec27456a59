# The operator's key lists (lwsetup.1's KEYS, README.md's table and
# LWSETUP.TXT's "The keys") against the field editor's tables, key_table
# in screen/editor.cpp and twin_table in screen/keyboard.cpp.  Each entry
# of a list names the keys of one action, all of them, and each list
# names every key of the tables.  Sourced by claims.sh; key_lists SRC.

# A key code as the source writes it, by the name the texts give it.
key_name() {
    case $1 in
    "KEY_CTRL('"?"')") printf 'Ctrl+%s' "$(printf '%s' "$1" | cut -c11)" ;;
    KEY_EXTENDED\(SCAN_*\))
        scan=${1#KEY_EXTENDED(SCAN_}
        scan=${scan%)}
        case $scan in
        PGUP) echo PgUp ;;
        PGDN) echo PgDn ;;
        F[0-9]*) echo "$scan" ;;
        *) echo "$(printf '%s' "$scan" | cut -c1)$(printf '%s' "$scan" | cut -c2- | tr 'A-Z' 'a-z')" ;;
        esac
        ;;
    KEY_BACKSPACE) echo Backspace ;;
    KEY_ESC) echo Esc ;;
    KEY_ENTER) echo Enter ;;
    KEY_TAB) echo Tab ;;
    *) echo "?$1" ;;
    esac
}

# The rows of a table in a source file: "CODE|VALUE", one a line.
table_rows() { # FILE TABLE
    sed -n "/ $2\[\] = {/,/^};/p" "$1" | grep -o '{[^{}]*([^{}]*)[^{}]*}\|{[^{}(]*}' |
        sed 's/^{//; s/}$//; s/, */|/'
}

# "NAME ACTION" for every key the editor takes, sorted by name.  A twin
# takes the action of the key it stands in for; 127, the Delete
# character, is a byte of a redirected input and no key of a keyboard.
editor_keys() { # SRC
    actions=$(table_rows "$1/screen/editor.cpp" key_table)
    [ -n "$actions" ] || fail "no key_table in screen/editor.cpp"
    twins=$(table_rows "$1/screen/keyboard.cpp" twin_table)
    [ -n "$twins" ] || fail "no twin_table in screen/keyboard.cpp"
    {
        echo "$actions" | while IFS='|' read -r code action; do
            echo "$(key_name "$code") $action"
        done
        echo "$twins" | while IFS='|' read -r code key; do
            [ "$code" = KEY_DEL_CHAR ] && continue
            action=$(echo "$actions" | awk -F'|' -v k="$key" '$1 == k { print $2 }')
            echo "$(key_name "$code") ${action:-?$key}"
        done
    } | LC_ALL=C sort
}

# The key part of each entry of a text's list, one entry a line, keys
# separated by ", " (README.md puts two entries on a row with " / ").
listed_keys() { # SRC TEXT
    case $2 in
    lwsetup.1) awk -F'\t' '/^\.SH KEYS/ { keys = 1 } keys && /^\.TS/ { table = 1; next } table && /^\.TE/ { exit }
                      table && NF == 2 { print $1 }' "$1/$2" ;;
    README.md) sed -n '/^| key | action |$/,/^$/p' "$1/$2" | grep '^| ' | sed '1d; s/^| //; s/ |.*//' |
        sed 's| / |\n|g' ;;
    demo/dos/LWSETUP.TXT) awk '/^The keys$/ { keys = 1 } keys && /^-+$/ && ++rules == 2 { exit }
                                 keys && /^    [^ ].*  / { sub(/^    /, ""); sub(/  +.*/, ""); print }' "$1/$2" ;;
    esac
}

key_lists() { # SRC
    keys=$(editor_keys "$1")
    names=$(echo "$keys" | cut -d' ' -f1)
    case $keys in *'?'*) fail "a key of the editor's tables has no name here: $keys" ;; esac
    for text in lwsetup.1 README.md demo/dos/LWSETUP.TXT; do
        entries=$(listed_keys "$1" "$text")
        [ -n "$entries" ] || fail "$text: no key list found"
        echo "$entries" | while read -r entry; do
            given=$(echo "$entry" | sed 's/, /\n/g' | LC_ALL=C sort)
            action=$(echo "$keys" | awk -v k="$(echo "$given" | head -1)" '$1 == k { print $2 }')
            [ -n "$action" ] || fail "$text lists \"$entry\": $(echo "$given" | head -1) is no key of the editor"
            all=$(echo "$keys" | awk -v a="$action" '$2 == a { print $1 }')
            [ "$given" = "$all" ] || fail "$text lists \"$entry\" together; the editor's keys of $action are: $(echo $all)"
        done
        covered=$(echo "$entries" | sed 's/, /\n/g' | LC_ALL=C sort)
        [ "$covered" = "$names" ] || fail "$text lists the keys: $(echo $covered); the editor takes: $(echo $names)"
    done
    echo "key lists: $(echo $names | wc -w) keys of the editor, the same in lwsetup.1, README.md and LWSETUP.TXT"
}
