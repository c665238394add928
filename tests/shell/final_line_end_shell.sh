#!/usr/bin/env bash
# /-FINALEOL (--no-final-eol) and /FINALEOL (--final-eol) in the DOS mode,
# as a user meets them: a last line without a line end stays without one,
# or gets the output's (the DOS default); a last line that has one, and
# every line before it, end as ever.
source "$(dirname "$0")/shell_lib.sh"

S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# Each case: the input, the words, the bytes of the output.
while IFS='|' read -r input words wanted; do
  printf "$input" >in.txt
  # shellcheck disable=SC2086
  "$S" "$work/in.txt" "$work/out.txt" /OVERWRITE /Q $words >screen.txt
  [ $? -eq 0 ] || fail "$input $words: exit status"
  expect_bytes "$input ${words:-without a word}" out.txt "$wanted"
done <<'CASES'
a\r\nb||a\r\nb\r\n\x1a
a\r\nb|/-FINALEOL|a\r\nb\x1a
a\r\nb|/-FINALEOL /FINALEOL|a\r\nb\r\n\x1a
a\r\nb|--no-final-eol /TO LF /-EOF|a\nb
a\r\nb\r\n|/-FINALEOL|a\r\nb\r\n\x1a
a\r\nb\x1a|/-FINALEOL /-EOF|a\r\nb
a\rb|/-FINALEOL /TO CR /-EOF|a\rb
CASES

# In place, the end-of-file mark alone is no change: a file whose last line
# keeps having no line end needs none.
printf 'one\r\ntwo' >keep.txt
cp keep.txt orig.txt
"$S" keep.txt /REPLACE /Q /-FINALEOL >screen.txt
[ $? -eq 1 ] || fail "/REPLACE /-FINALEOL: the file needs no change"
same_file "/REPLACE /-FINALEOL leaves the file" orig.txt keep.txt
"$S" keep.txt /REPLACE /Q >screen.txt
[ $? -eq 0 ] || fail "/REPLACE: the line end added is a change"
expect_bytes "/REPLACE adds the line end" keep.txt 'one\r\ntwo\r\n\x1a'

finish
