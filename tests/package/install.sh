# make install into a scratch DESTDIR with the default PREFIX, the
# installed program run, then make uninstall, which must leave whatever
# else was there.
. "$(dirname "$0")/common.sh"
root=$SCRATCH/root
vars="DESTDIR=$root BUILD=$SCRATCH/build"

top_make install $vars >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "make install"; }

expected="usr/local/bin/lwsetup
usr/local/share/doc/lwsetup-dos/README.md
usr/local/share/doc/lwsetup/README.md
usr/local/share/lwsetup/dos/LWSETUP.COM
usr/local/share/lwsetup/dos/LWSETUP.IMG
usr/local/share/lwsetup/dos/LWSETUP.TXT
usr/local/share/lwsetup/made-dirs
usr/local/share/man/man1/lwsetup.1.gz"
[ "$(files_under "$root")" = "$expected" ] || fail "installed files:
$(files_under "$root")"
# Stripped: no symbol table, no debugging sections.
sections=$(LC_ALL=C readelf -S -W "$root/usr/local/bin/lwsetup" | grep -E ' \.(symtab|debug_[a-z]+) ' || true)
[ -z "$sections" ] || fail "bin/lwsetup is not stripped: $sections"
settings=$(no_test_settings "$root/usr/local/bin/lwsetup")

p=$root/usr/local
[ "$(stat -c %a "$p/bin/lwsetup")" = 755 ] || fail "bin/lwsetup mode $(stat -c %a "$p/bin/lwsetup")"
for f in share/doc/lwsetup/README.md share/doc/lwsetup-dos/README.md share/lwsetup/made-dirs \
         share/lwsetup/dos/LWSETUP.COM share/lwsetup/dos/LWSETUP.IMG share/lwsetup/dos/LWSETUP.TXT \
         share/man/man1/lwsetup.1.gz; do
    [ "$(stat -c %a "$p/$f")" = 644 ] || fail "$f mode $(stat -c %a "$p/$f")"
done
cmp -s "$p/share/doc/lwsetup/README.md" "$SRC/README.md" || fail "README.md differs"
for f in LWSETUP.COM LWSETUP.IMG LWSETUP.TXT; do
    cmp -s "$p/share/lwsetup/dos/$f" "$SCRATCH/build/dos/$f" || fail "$f differs"
done
gzip -dc "$p/share/man/man1/lwsetup.1.gz" | cmp -s - "$SRC/lwsetup.1" || fail "manual differs"
check_version "$p/bin/lwsetup"

# Installing again over the first install is fine; uninstall then removes
# exactly what install put there, and every directory it made that is left
# empty: into a fresh DESTDIR nothing stays, beside other files they do.
top_make install $vars >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "second make install"; }
top_make uninstall $vars >"$SCRATCH/uninstall.log" 2>&1 || { cat "$SCRATCH/uninstall.log"; fail "make uninstall"; }
left=$(cd "$root" && find . -mindepth 1 | LC_ALL=C sort)
[ "$left" = "./usr
./usr/local" ] || fail "left after uninstalling from a fresh tree:
$left"

# A directory that was there before, even empty, stays.
rm -rf "$root" && mkdir -p "$p/bin" "$p/share/man/man1"
top_make install $vars >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "third make install"; }
echo other > "$p/share/doc/other"
top_make uninstall $vars >"$SCRATCH/uninstall.log" 2>&1 || { cat "$SCRATCH/uninstall.log"; fail "make uninstall"; }
left=$(cd "$root" && find . -mindepth 1 | LC_ALL=C sort)
[ "$left" = "./usr
./usr/local
./usr/local/bin
./usr/local/share
./usr/local/share/doc
./usr/local/share/doc/other
./usr/local/share/man
./usr/local/share/man/man1" ] || fail "left after uninstall beside other files:
$left"
echo "install: $(echo "$expected" | wc -l) files installed and removed; none of" $settings "in bin/lwsetup"
