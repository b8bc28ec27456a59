#!/bin/sh
# Installs the Debian packages a make target needs when run as root, or
# prints the one apt-get line to run.  Usage: deps.sh PACKAGE...
# Inside a package build (dpkg-buildpackage sets DEB_RULES_REQUIRES_ROOT)
# and in the tests (LWSETUP_NO_APT), nothing is installed: a missing
# package is named and the target fails, as the build dependencies are the
# builder's to provide.
missing=""
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ -n "${LWSETUP_NO_APT:-}" ] || [ -n "${DEB_RULES_REQUIRES_ROOT:-}" ]; then
    echo "missing packages:$missing (not installed inside a package build or a test)" >&2
    exit 1
fi
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # apt's and debconf's notes ("debconf: delaying package configuration")
    # are shown only when the install fails.
    log=$(mktemp) || exit 1
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1 || {
        cat "$log" >&2
        rm -f "$log"
        echo "apt-get failed for:$missing" >&2
        exit 1
    }
    rm -f "$log"
else
    echo "missing packages; run:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
