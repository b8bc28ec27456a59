# make deb in a scratch build tree: lintian finds no error, the package
# holds what it should, installs into a scratch root with dpkg --root, runs
# there, and is removed again without a trace.
. "$(dirname "$0")/common.sh"
start=$(date +%s)
top_make deb BUILD="$SCRATCH" >"$SCRATCH/deb.log" 2>&1 || { cat "$SCRATCH/deb.log"; fail "make deb"; }
deb=$SCRATCH/lwsetup_1.1-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"
built=$(date +%s)

# make deb fails on any error lintian reports; its warnings are shown.
echo "lintian:"
grep -v 'with root privileges' "$SCRATCH/deb/lintian.txt" || true

contents=$(dpkg-deb -c "$deb")
echo "$contents"
listed=$(echo "$contents" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort -k2)
expected="-rwxr-xr-x ./usr/bin/lwsetup
-rw-r--r-- ./usr/share/doc/lwsetup/README.md
-rw-r--r-- ./usr/share/doc/lwsetup/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/lwsetup/copyright
-rw-r--r-- ./usr/share/lwsetup/dos/LWSETUP.COM
-rw-r--r-- ./usr/share/lwsetup/dos/README.md
-rw-r--r-- ./usr/share/man/man1/lwsetup.1.gz"
[ "$listed" = "$expected" ] || fail "package files:
$listed"
echo "$contents" | awk '{ print $2 }' | grep -qv '^root/root$' && fail "files not owned by root"
[ "$(dpkg-deb -f "$deb" Package Version Architecture)" = "Package: lwsetup
Version: 1.1-1
Architecture: $(dpkg --print-architecture)" ] || fail "control: $(dpkg-deb -f "$deb" Package Version Architecture)"

# A dpkg database of its own in the scratch root, told what the host has
# installed, so that the package's dependencies are checked for real.
root=$SCRATCH/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --path-include='*' -i "$deb" >"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg -i"; }
check_version "$root/usr/bin/lwsetup"
gzip -dc "$root/usr/share/man/man1/lwsetup.1.gz" | cmp -s - "$SRC/lwsetup.1" || fail "installed manual differs"

dpkg --root="$root" --log=/dev/null --purge lwsetup >"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg --purge"; }
[ -z "$(cd "$root" && find usr -type f 2>/dev/null)" ] || fail "left after purge: $(cd "$root" && find usr -type f)"
echo "deb: built in $((built - start)) s, checked in $(($(date +%s) - built)) s"
