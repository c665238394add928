#!/usr/bin/env bash
# cmake --install --strip into a temporary prefix puts the programs, the
# manual pages and the sample files where users look for them, the installed
# programs run from there on their own, and the installed pages name the data
# folder under that prefix, so their examples work as printed. A build with
# the tests off needs no GoogleTest and builds Release when given no type.
source "$(dirname "$0")/shell_lib.sh"

# A prefix with a hyphen: the pages must print it as the path on disk.
prefix=$work/my-prefix
if ! cmake --install "$BUILD_DIR" --strip --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install --strip"
  finish
fi

data=$prefix/share/doc/scrivel
for f in bin/scrivel bin/hexesc share/man/man1/scrivel.1.gz share/man/man1/hexesc.1.gz \
         share/doc/scrivel/SCRIVEL.INI share/doc/scrivel/identity.lkp \
         share/doc/scrivel/utf8.lkp share/doc/scrivel/ascii.lkp \
         share/doc/scrivel/visible.lkp share/doc/scrivel/README.md; do
  [ -f "$prefix/$f" ] || fail "installed $f missing"
done
[ -x "$prefix/bin/scrivel" ] && [ -x "$prefix/bin/hexesc" ] || fail "installed programs not executable"
# What only the Debian package holds stays out of a plain install.
for f in copyright changelog.Debian.gz; do
  [ -e "$data/$f" ] && fail "a plain install put $f in the data folder"
done
# --strip leaves no symbol table and no debugging sections in the programs.
if command -v readelf >/dev/null; then
  for program in scrivel hexesc; do
    if readelf -S -W "$prefix/bin/$program" | grep -Eq '\.(symtab|debug_)'; then
      fail "installed $program is not stripped"
    fi
  done
else
  echo "readelf is missing: the strip is not checked"
fi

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

# The installed manual pages are those of these programs, gzipped, and name
# the data folder under this prefix wherever they name it. The examples run
# as the page prints them (man renders the page when it is there).
for page in scrivel hexesc; do
  gz=$prefix/share/man/man1/$page.1.gz
  gzip -t "$gz" 2>/dev/null || fail "$page.1.gz is no gzip file"
  gzip -dc "$gz" >"$work/$page.1"
  grep -q "^\\.TH ${page^^} 1" "$work/$page.1" || fail "$page.1 header"
  if command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$gz" 2>"$work/$page.man.err" | sed 's/.\x08//g' >"$work/$page.txt"
  else
    LC_ALL=C.UTF-8 groff -man -Tutf8 -rLL=200n "$work/$page.1" 2>"$work/$page.man.err" |
      sed 's/.\x08//g' >"$work/$page.txt"
  fi
  grep -qF "/L$data/utf8.lkp" "$work/$page.txt" || fail "$page.1 does not name $data/utf8.lkp"
  if grep -n 'share/doc/scrivel' "$work/$page.txt" | grep -vF "$data"; then
    fail "$page.1 names a data folder other than $data"
  fi
done
grep -qF "$data/SCRIVEL.INI" "$work/scrivel.txt" || fail "scrivel.1 does not name $data/SCRIVEL.INI"
example=$(grep -oE 'scrivel dos\.txt unix\.txt /TO LF /-EOF /L[^ ]*identity\.lkp$' "$work/scrivel.txt")
if [ -z "$example" ]; then
  fail "scrivel.1 has no identity.lkp example"
else
  printf 'caf\351 ~\r\nline 2\r\n' >dos.txt
  # (the example as printed: a word list the shell splits)
  # shellcheck disable=SC2086
  PATH=$prefix/bin:$PATH $example </dev/null >example.log 2>&1 || { cat example.log; fail "example: $example"; }
  printf 'caf\351 ~\nline 2\n' >unix.expected
  same_file "the page's identity.lkp example" unix.expected unix.txt
fi

# Configuring with the tests off works where GoogleTest cannot be found,
# gives a Release build when no build type is named, and the programs build
# there.
if ! cmake -S "$SOURCE_DIR" -B "$work/notests" -DSCRIVEL_TESTS=OFF \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/notests.log" 2>&1; then
  cat "$work/notests.log"
  fail "configure with -DSCRIVEL_TESTS=OFF and no GoogleTest"
else
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$work/notests/CMakeCache.txt")
  [ "$build_type" = Release ] || fail "build type without one named: '$build_type', not Release"
  if ! cmake --build "$work/notests" --target hexesc -j2 >>"$work/notests.log" 2>&1; then
    tail -20 "$work/notests.log"
    fail "build hexesc with the tests off"
  fi
fi

finish
