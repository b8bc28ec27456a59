# make deb in a scratch build tree: the source package and both binary
# packages, lintian clean, each package holding what it should; they
# install into a scratch root with dpkg --root, run there, and are removed
# again without a trace.
. "$(dirname "$0")/common.sh"
# Inside a package build (dpkg-buildpackage's DEB_RULES_REQUIRES_ROOT) or
# a test (LWSETUP_NO_APT) scripts/deps.sh installs nothing, even as root:
# it names what is missing and fails.
for inside in DEB_RULES_REQUIRES_ROOT=no LWSETUP_NO_APT=1; do
    out=$(env -u LWSETUP_NO_APT -u DEB_RULES_REQUIRES_ROOT "$inside" sh "$SRC/scripts/deps.sh" dpkg lwsetup-no-such-package 2>&1) &&
        fail "deps.sh with $inside and a missing package succeeded"
    [ "$out" = "missing packages: lwsetup-no-such-package (not installed inside a package build or a test)" ] ||
        fail "deps.sh with $inside: $out"
done

start=$(date +%s)
top_make deb BUILD="$SCRATCH" >"$SCRATCH/deb.log" 2>&1 || { cat "$SCRATCH/deb.log"; fail "make deb"; }
arch=$(dpkg --print-architecture)
deb=$SCRATCH/lwsetup_1.1_$arch.deb
dosdeb=$SCRATCH/lwsetup-dos_1.1_all.deb
for f in "$deb" "$dosdeb" "$SCRATCH/deb/lwsetup_1.1.dsc" "$SCRATCH/deb/lwsetup_1.1.tar.xz"; do
    [ -f "$f" ] || fail "no $f"
done
built=$(date +%s)

# Lintian, pedantic and informational tags included, on the source and
# every binary package: nothing but a first upload's closing no bug.
echo "lintian:"
cat "$SCRATCH/deb/lintian.txt"
tags=$(grep -E '^[EWIPX]: ' "$SCRATCH/deb/lintian.txt" | grep -v ' initial-upload-closes-no-bugs' || true)
[ -z "$tags" ] || fail "lintian: $tags"
# The native source holds the tree and no build output.
tar -tJf "$SCRATCH/deb/lwsetup_1.1.tar.xz" | grep -E '^lwsetup/(build|\.git)' && fail "the source holds build output"
tar -tJf "$SCRATCH/deb/lwsetup_1.1.tar.xz" | grep -qx 'lwsetup/LICENSE' || fail "the source lacks LICENSE"

# Each package's files, owned by root.
listing() {
    contents=$(dpkg-deb -c "$1")
    echo "$contents" | awk '{ print $2 }' | grep -qv '^root/root$' && fail "$1: files not owned by root"
    echo "$contents" | awk '$1 !~ /^d/ { print $1, $6 }' | LC_ALL=C sort -k2
}
[ "$(listing "$deb")" = "-rwxr-xr-x ./usr/bin/lwsetup
-rw-r--r-- ./usr/share/doc/lwsetup/README.md
-rw-r--r-- ./usr/share/doc/lwsetup/changelog.gz
-rw-r--r-- ./usr/share/doc/lwsetup/copyright
-rw-r--r-- ./usr/share/man/man1/lwsetup.1.gz" ] || fail "lwsetup files:
$(listing "$deb")"
[ "$(listing "$dosdeb")" = "-rw-r--r-- ./usr/share/doc/lwsetup-dos/README.md
-rw-r--r-- ./usr/share/doc/lwsetup-dos/changelog.gz
-rw-r--r-- ./usr/share/doc/lwsetup-dos/copyright
-rw-r--r-- ./usr/share/lintian/overrides/lwsetup-dos
-rw-r--r-- ./usr/share/lwsetup/dos/LWSETUP.COM
-rw-r--r-- ./usr/share/lwsetup/dos/LWSETUP.IMG
-rw-r--r-- ./usr/share/lwsetup/dos/LWSETUP.TXT" ] || fail "lwsetup-dos files:
$(listing "$dosdeb")"
[ "$(dpkg-deb -f "$deb" Package Version Architecture Suggests)" = "Package: lwsetup
Version: 1.1
Architecture: $arch
Suggests: lwsetup-dos" ] || fail "lwsetup control: $(dpkg-deb -f "$deb" Package Version Architecture Suggests)"
[ "$(dpkg-deb -f "$dosdeb" Package Architecture Multi-Arch)" = "Package: lwsetup-dos
Architecture: all
Multi-Arch: foreign" ] || fail "lwsetup-dos control: $(dpkg-deb -f "$dosdeb" Package Architecture Multi-Arch)"
# The package build ran the unit tests, and its log shows each compiler
# command whole, the host's with Debian's flags.
grep -q 'PASSED' "$SCRATCH/deb/build.log" || fail "the package build ran no unit test"
grep -q -- '-fstack-protector-strong.* -c [^ ]*/platform/host/run/start\.cpp' "$SCRATCH/deb/build.log" ||
    fail "the build log hides the host's compiler commands"
grep -q -- '^g++ -m16 .* -c setup/wizard\.cpp' "$SCRATCH/deb/build.log" ||
    fail "the build log hides the DOS build's compiler commands"

# The floppy image made again in another zone, from its files stamped at
# another hour, is the packaged one byte for byte.
tree=$SCRATCH/deb/lwsetup
touch -d '-1 hour' "$tree/build/dos/LWSETUP.COM" "$tree/build/dos/LWSETUP.TXT"
rm "$tree/build/dos/LWSETUP.IMG"
(cd "$tree" && SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp) TZ=Pacific/Kiritimati \
    make --no-print-directory -f platform/dos/Makefile OUT=build/dos \
        -o build/dos/LWSETUP.COM -o build/dos/LWSETUP.TXT build/dos/LWSETUP.IMG) >/dev/null ||
    fail "the floppy image was not made again"
dpkg-deb --fsys-tarfile "$dosdeb" | tar -xO ./usr/share/lwsetup/dos/LWSETUP.IMG | cmp -s - "$tree/build/dos/LWSETUP.IMG" ||
    fail "LWSETUP.IMG made at another time differs from the packaged one"

# A dpkg database of its own in the scratch root, told what the host has
# installed, so that the package's dependencies are checked for real.
root=$SCRATCH/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --path-include='*' -i "$deb" "$dosdeb" >"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg -i"; }
check_version "$root/usr/bin/lwsetup"
readelf -d "$root/usr/bin/lwsetup" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
    fail "the packaged lwsetup does not load the shared C++ runtime"
# The package's own test, on the program installed here.
(cd "$SRC" && PATH="$root/usr/bin:$PATH" AUTOPKGTEST_TMP="$SCRATCH/autopkgtest" sh debian/tests/every-default) ||
    fail "debian/tests/every-default"
gzip -dc "$root/usr/share/man/man1/lwsetup.1.gz" | cmp -s - "$SRC/lwsetup.1" || fail "installed manual differs"

dpkg --root="$root" --log=/dev/null --purge lwsetup lwsetup-dos >"$SCRATCH/dpkg.log" 2>&1 || { cat "$SCRATCH/dpkg.log"; fail "dpkg --purge"; }
[ -z "$(cd "$root" && find usr -type f 2>/dev/null)" ] || fail "left after purge: $(cd "$root" && find usr -type f)"
echo "deb: built in $((built - start)) s, checked in $(($(date +%s) - built)) s"
