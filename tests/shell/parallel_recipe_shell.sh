#!/usr/bin/env bash
# The scale-out recipe of the manual: GNU parallel hands scrivel the files
# found by find, four runs at a time, all writing into one output directory.
# Over 2,000 files every output is byte for byte what one scrivel run over
# the same files writes. Skipped when parallel is not installed.
source "$(dirname "$0")/shell_lib.sh"

command -v parallel >/dev/null || { echo "GNU parallel is missing"; exit 77; }
parallel --version 2>/dev/null | grep -q 'GNU parallel' || { echo "parallel is not GNU parallel"; exit 77; }

cd "$work" || exit 1
mkdir -p texts/a texts/b one many
# DOS text with the things scrivel changes: CR LF, tabs, trailing blanks,
# box drawing, a page eject, a backspace; the files differ in length.
for i in $(seq 1 2000); do
  dir=texts/a
  [ $((i % 2)) -eq 0 ] && dir=texts/b
  {
    printf 'File %d\t\tof 2000   \r\n' "$i"
    printf '\311\315\315\273 row %d \r\n\014page two\010\010o\r\n' "$i"
    for j in $(seq 0 $((i % 7))); do printf 'line %d\tend  \r\n' "$j"; done
  } >"$dir/f$i.txt"
done

# One run over every file, in the DOS form: a list of two wildcards.
"$SCRIVEL_BINARY" '(TEXTS\A\*.TXT TEXTS\B\*.TXT)' one /TO LF /-EOF /Q </dev/null >one.log 2>&1 ||
  { tail -5 one.log; fail "one-process run ended $?"; }

# The recipe: find, parallel -0 -X -j 4, the shell-wildcard form.
find "$work/texts" -name '*.txt' -print0 |
  parallel -0 -X -j 4 "$SCRIVEL_BINARY" {} "$work/many" /TO LF /-EOF /Q >parallel.log 2>&1
status=$?
[ "$status" -eq 0 ] || { tail -20 parallel.log; fail "parallel run ended $status"; }
runs=$(grep -c 'Parms:' parallel.log)
[ "$runs" -ge 4 ] || fail "the files went to $runs scrivel runs, not at least 4"

count_one=$(find one -type f | wc -l)
count_many=$(find many -type f | wc -l)
[ "$count_one" -eq 2000 ] || fail "one-process run wrote $count_one files"
[ "$count_many" -eq 2000 ] || fail "parallel run wrote $count_many files"
if ! diff -r one many >diff.log 2>&1; then
  head -5 diff.log
  fail "parallel outputs differ from the one-process outputs"
fi
grep -qx '+--+ row 7' one/f7.txt || fail "the sample files were not converted as expected"

finish
