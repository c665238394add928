#!/usr/bin/env bash
# cmake --install into a temporary prefix puts the programs, the manual pages
# and the sample files where users look for them, and the installed programs
# run from there on their own. A build with the tests off needs no GoogleTest.
source "$(dirname "$0")/shell_lib.sh"

prefix=$work/prefix
if ! cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install"
  finish
fi

for f in bin/scrivel bin/hexesc share/man/man1/scrivel.1 share/man/man1/hexesc.1 \
         share/doc/scrivel/SCRIVEL.INI share/doc/scrivel/identity.lkp \
         share/doc/scrivel/utf8.lkp share/doc/scrivel/ascii.lkp \
         share/doc/scrivel/visible.lkp share/doc/scrivel/README.md; do
  [ -f "$prefix/$f" ] || fail "installed $f missing"
done
[ -x "$prefix/bin/scrivel" ] && [ -x "$prefix/bin/hexesc" ] || fail "installed programs not executable"

# The installed scrivel, found on PATH, converts a DOS sample with an
# installed lookup table, in a folder of its own (no init file there).
mkdir "$work/run"
cd "$work/run" || exit 1
cp "$SOURCE_DIR/samples/boxes.txt" BOXES.TXT
PATH=$prefix/bin:$PATH scrivel BOXES.TXT boxes.out /TO LF /-EOF \
  "/L$prefix/share/doc/scrivel/identity.lkp" >run.log 2>&1
status=$?
[ "$status" -eq 0 ] || { cat run.log; fail "installed scrivel ended $status"; }
tr -d '\r' <BOXES.TXT >expected.lf
same_file "installed scrivel with identity.lkp" expected.lf boxes.out

# The installed hexesc encodes and decodes back to the same text.
printf 'caf\351 = 100%%\n' >note.txt
PATH=$prefix/bin:$PATH hexesc note.txt note.qp -e >/dev/null || fail "installed hexesc -e"
grep -q '^caf=E9 =3D 100%' note.qp || fail "installed hexesc encoding: $(cat note.qp)"
PATH=$prefix/bin:$PATH hexesc note.qp note.back >/dev/null || fail "installed hexesc decode"
printf 'caf\351 = 100%%\r\n' >note.expected
same_file "installed hexesc round trip" note.expected note.back

# The installed manual pages are those of these programs.
grep -q '^\.TH SCRIVEL 1' "$prefix/share/man/man1/scrivel.1" || fail "scrivel.1 header"
grep -q '^\.TH HEXESC 1' "$prefix/share/man/man1/hexesc.1" || fail "hexesc.1 header"

# Configuring with the tests off works where GoogleTest cannot be found,
# and the programs build there.
if ! cmake -S "$SOURCE_DIR" -B "$work/notests" -DSCRIVEL_TESTS=OFF \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/notests.log" 2>&1; then
  cat "$work/notests.log"
  fail "configure with -DSCRIVEL_TESTS=OFF and no GoogleTest"
elif ! cmake --build "$work/notests" --target hexesc -j2 >>"$work/notests.log" 2>&1; then
  tail -20 "$work/notests.log"
  fail "build hexesc with the tests off"
fi

finish
