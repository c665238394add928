#!/usr/bin/env bash
# The sample lookup tables, used through the built scrivel as the manual's
# examples use them: identity keeps every byte, utf8 turns code page 850
# into UTF-8, ascii leaves only ASCII, visible shows control characters.
source "$(dirname "$0")/shell_lib.sh"

samples=$SOURCE_DIR/samples
cd "$work" || exit 1

# run NAME ARGS...: scrivel ARGS, a failure unless it ends with 0.
run() {
  local name=$1
  shift
  "$SCRIVEL_BINARY" "$@" </dev/null >"$name.log" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { cat "$name.log"; fail "$name: scrivel ended $status"; }
}

# Every byte but the line ends, as one DOS line per 64 codes, and a line
# with a page eject and an end-of-file mark inside it.
all_bytes() {
  local b
  for b in $(seq 0 255); do
    case $b in 10 | 13) continue ;; esac
    printf "\\$(printf '%03o' "$b")"
    [ $((b % 64)) -eq 63 ] && printf '\r\n'
  done
  printf 'x\014y\032z\r\n'
}
all_bytes >ALL.TXT

# identity.lkp: with the transforms off, the output is the input.
run identity ALL.TXT identity.out /TO CRLF /-EOF /-TRIM /-FIXTAB /-FIXBS "/L$samples/identity.lkp"
same_file "identity.lkp keeps every byte" ALL.TXT identity.out

# utf8.lkp: a DOS file becomes a Unix UTF-8 file in one run; the soft
# hyphen (240) is the one byte that is dropped.
run utf8 ALL.TXT utf8.out /TO LF /-EOF /-TRIM /-FIXTAB /-FIXBS "/L$samples/utf8.lkp"
tr -d '\r\360' <ALL.TXT | iconv -f CP850 -t UTF-8 >utf8.exp
same_file "utf8.lkp gives the UTF-8 form of every byte" utf8.exp utf8.out
iconv -f UTF-8 -t UTF-8 utf8.out >/dev/null || fail "utf8.lkp output is not valid UTF-8"
# The shipped DOS samples with the default transforms, as the manual shows.
for f in boxes memo printout; do
  cp "$samples/$f.txt" "$f.dos"
  run "utf8-$f" "$f.dos" "$f.ut8" /TO LF /-EOF "/L$samples/utf8.lkp"
  run "identity-$f" "$f.dos" "$f.lf" /TO LF /-EOF "/L$samples/identity.lkp"
  iconv -f CP850 -t UTF-8 <"$f.lf" >"$f.exp"
  same_file "utf8.lkp on $f.txt is identity.lkp then iconv" "$f.exp" "$f.ut8"
done
grep -q '╔═════' boxes.ut8 || fail "boxes.txt frame not in UTF-8: $(head -1 boxes.ut8)"

# ascii.lkp: nothing above 127 is left, and the look-alikes are the
# expected ones.
run ascii ALL.TXT ascii.out /TO LF /-EOF "/L$samples/ascii.lkp"
if LC_ALL=C grep -q '[^[:print:][:cntrl:]]' ascii.out; then
  fail "ascii.lkp leaves bytes above 127: $(LC_ALL=C grep -n '[^[:print:][:cntrl:]]' ascii.out | head -2 | od -c | head -3)"
fi
printf '\311\315\273 caf\202 Stra\341e \256\253\257 \270\r\n\310\315\274 Gr\201\341e ~\r\n' >words.dos
run ascii-words words.dos words.out /TO LF /-EOF "/L$samples/ascii.lkp"
printf '+=+ cafe Strasse <<1/2>> (C)\n+=+ Grusse ~\n' >words.exp
same_file "ascii.lkp look-alikes" words.exp words.out
run ascii-boxes boxes.dos boxes.asc /TO LF /-EOF "/L$samples/ascii.lkp"
LC_ALL=C grep -q '[^ -~]' boxes.asc && fail "boxes.txt through ascii.lkp is not plain ASCII"

# visible.lkp: control characters and page ejects show as caret marks; tabs
# and backspaces only when their transforms are off.
printf 'a\007b\014c\033d\000e\177f\034g\r\n\tx\010y\r\n' >ctrl.dos
run visible ctrl.dos ctrl.vis /TO LF /-EOF "/L$samples/visible.lkp"
printf 'a^Gb^Lc^[d^@e^?f^\\g\n        y\n' >ctrl.exp
same_file "visible.lkp marks" ctrl.exp ctrl.vis
run visible-raw ctrl.dos ctrl.raw /TO LF /-EOF /-FIXTAB /-FIXBS "/L$samples/visible.lkp"
printf 'a^Gb^Lc^[d^@e^?f^\\g\n^Ix^Hy\n' >raw.exp
same_file "visible.lkp with /-FIXTAB /-FIXBS" raw.exp ctrl.raw
run visible-printout printout.dos printout.vis /TO LF /-EOF "/L$samples/visible.lkp"
grep -q '^\^LPAGE 2$' printout.vis || fail "printout.txt page eject not shown: $(cat -A printout.vis | head -5)"

finish
