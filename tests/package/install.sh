# make install into a scratch DESTDIR with the default PREFIX, the
# installed program run, then make uninstall, which must leave whatever
# else was there.
. "$(dirname "$0")/common.sh"
root=$SCRATCH/root
vars="DESTDIR=$root BUILD=$SCRATCH/build"

top_make install $vars >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "make install"; }

expected="usr/local/bin/lwsetup
usr/local/share/doc/lwsetup/README.md
usr/local/share/lwsetup/dos/LWSETUP.COM
usr/local/share/lwsetup/dos/README.md
usr/local/share/man/man1/lwsetup.1.gz"
[ "$(files_under "$root")" = "$expected" ] || fail "installed files:
$(files_under "$root")"

p=$root/usr/local
[ "$(stat -c %a "$p/bin/lwsetup")" = 755 ] || fail "bin/lwsetup mode $(stat -c %a "$p/bin/lwsetup")"
for f in share/doc/lwsetup/README.md share/lwsetup/dos/LWSETUP.COM share/lwsetup/dos/README.md \
         share/man/man1/lwsetup.1.gz; do
    [ "$(stat -c %a "$p/$f")" = 644 ] || fail "$f mode $(stat -c %a "$p/$f")"
done
cmp -s "$p/share/doc/lwsetup/README.md" "$SRC/README.md" || fail "README.md differs"
cmp -s "$p/share/lwsetup/dos/LWSETUP.COM" "$SCRATCH/build/dos/LWSETUP.COM" || fail "LWSETUP.COM differs"
gzip -dc "$p/share/man/man1/lwsetup.1.gz" | cmp -s - "$SRC/lwsetup.1" || fail "manual differs"
check_version "$p/bin/lwsetup"

# Installing again over the first install is fine; uninstall then removes
# exactly what install put there.
top_make install $vars >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "second make install"; }
echo other > "$p/bin/other"
echo other > "$p/share/man/man1/other.1"
top_make uninstall $vars >"$SCRATCH/uninstall.log" 2>&1 || { cat "$SCRATCH/uninstall.log"; fail "make uninstall"; }
left="usr/local/bin/other
usr/local/share/man/man1/other.1"
[ "$(files_under "$root")" = "$left" ] || fail "left after uninstall:
$(files_under "$root")"
[ -e "$p/share/lwsetup" ] && fail "share/lwsetup left after uninstall"
[ -e "$p/share/doc/lwsetup" ] && fail "share/doc/lwsetup left after uninstall"
echo "install: $(echo "$expected" | wc -l) files installed and removed"
