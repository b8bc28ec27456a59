# The golden run of tests/golden, as the shell tests read it (sourced by
# tests/dos/trees.sh and tests/package/claims.sh, which set $golden to its
# every_default folder first).
: "${golden:?set golden to tests/golden/every_default before sourcing golden.sh}"

# The keys of the golden run as a printf %b text.  golden_keys: of the
# stages named, each with its saved panel when "saved" comes before it;
# golden_questions: of a stage's questions alone; golden_file_keys: of
# every stage that writes a file, with the saved panel of each file named.
#   golden_keys [saved] STAGE ...   golden_questions STAGE   golden_file_keys [FILE...]
golden_awk() { # MODE STAGES SAVED
    awk -v mode="$1" -v stages=" $2 " -v saved=" $3 " '
        function emit(k) { printf "%s", (k == "Enter" ? "\\r" : k == "Esc" ? "\\033" : k) }
        /^\[/ { stage = substr($0, 2, length($0) - 2)
                on = mode == "files" ? index(stage, ".") > 0 : index(stages, " " stage " ") > 0
                pending = ""; next }
        !on || /^#/ || NF == 0 { next }
        $1 == "saved" { if (mode != "questions" && index(saved, " " stage " ")) emit($2); next }
        mode == "questions" { if (pending != "") emit(pending); pending = $1; next }
        { emit($1) }' "$golden/keys"
}
golden_keys() {
    local name saved=
    for name in "$@"; do
        if [ "$name" = saved ]; then saved=1; continue; fi
        golden_awk stage "$name" "${saved:+$name}"
        saved=
    done
}
golden_questions() { golden_awk questions "$1" ""; }
golden_file_keys() { golden_awk files "" "$*"; }
# The keys from the start, no file there before the run, up to the wait
# whose screen shows TEXT; fails when the golden run never shows it.
#   golden_keys_to TEXT
golden_keys_to() {
    awk -v want="$1" '
        /^\[/ || /^#/ || NF == 0 || $1 == "saved" { next }
        { k = $1; text = $0; sub(/^[^ ]* /, "", text)
          if (text == want) { found = 1; exit }
          printf "%s", (k == "Enter" ? "\\r" : k == "Esc" ? "\\033" : k) }
        END { exit !found }' "$golden/keys"
}
# Up to the test, and the whole run, tested and kept: the saved panel of
# each file named.
to_test() { golden_file_keys "$@"; }
whole_run() { golden_file_keys "$@"; golden_keys test; }

# Lines FROM to TO (the last when not given) of a golden file, as a printf
# %b text, CR LF between them.
#   golden_lines FILE FROM [TO]
golden_lines() {
    tr -d '\r' < "$golden/$1" | sed -n "$2,${3:-\$}p" | sed 's/\\/\\\\/g' |
        awk 'NR > 1 { printf "\\r\\n" } { printf "%s", $0 }'
}
