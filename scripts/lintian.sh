#!/bin/sh
# Runs lintian on a .changes file (the source package and every binary
# package it lists) with the pedantic and informational tags, shows what
# it says, keeps it in lintian.txt beside the file, and fails on an error
# or a warning.  The one warning let through is initial-upload-closes-no-bugs:
# a first upload has no bug in Debian's tracker to close.
#   lintian.sh FILE.changes
changes=$1
out=$(dirname "$changes")/lintian.txt
lintian --pedantic --display-info --display-experimental "$changes" 2>&1 |
    grep -v 'with root privileges' >"$out"
cat "$out"
if grep -E '^[EW]: ' "$out" | grep -qv ' initial-upload-closes-no-bugs'; then
    echo "lintian: errors or warnings in $changes" >&2
    exit 1
fi
exit 0
