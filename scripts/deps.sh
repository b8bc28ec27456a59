#!/bin/sh
# Installs the Debian packages a make target needs when run as root, or
# prints the one apt-get line to run.  Usage: deps.sh PACKAGE...
missing=""
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } >/dev/null || {
        echo "apt-get failed for:$missing" >&2
        exit 1
    }
else
    echo "missing packages; run:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
