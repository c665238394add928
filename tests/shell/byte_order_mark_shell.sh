#!/usr/bin/env bash
# --remove-bom (/REMOVEBOM) and --keep-bom (/KEEPBOM) as a user meets them:
# the UTF-8 byte-order mark that starts a file is dropped, in the DOS mode
# and the Unix mode, into a new file and in place; the line it starts counts
# as changed and goes to the report as it was read; a mark anywhere else,
# and every file without the option, stay as they were.
source "$(dirname "$0")/shell_lib.sh"

S=$SCRIVEL_BINARY
cd "$work" || exit 1
# No init file of the machine's PATH takes part; the identity table keeps
# every byte, so that the mark is the only change.
export SCRIVEL=/-I
identity=$SOURCE_DIR/samples/identity.lkp

# ---------------------------------------------------------------- the DOS mode
printf '\xef\xbb\xbfCaf\xc3\xa9\r\nb\xef\xbb\xbf\r\n' >marked.txt
# Each case: words, then the bytes of the output (DOS defaults: CR LF, the
# end-of-file mark, trailing blanks trimmed).
while IFS='|' read -r words wanted; do
  rm -f out.txt
  # shellcheck disable=SC2086
  "$S" "$work/marked.txt" "$work/out.txt" "/L$identity" $words >screen.txt
  expect_status "DOS $words" 0 $?
  expect_bytes "DOS ${words:-without a word}" out.txt "$wanted"
done <<'CASES'
|\xef\xbb\xbfCaf\xc3\xa9\r\nb\xef\xbb\xbf\r\n\x1a
/REMOVEBOM|Caf\xc3\xa9\r\nb\xef\xbb\xbf\r\n\x1a
/REMOVEBOM /-REMOVEBOM|\xef\xbb\xbfCaf\xc3\xa9\r\nb\xef\xbb\xbf\r\n\x1a
--remove-bom /KEEPBOM|\xef\xbb\xbfCaf\xc3\xa9\r\nb\xef\xbb\xbf\r\n\x1a
--keep-bom --remove-bom /TO LF /-EOF|Caf\xc3\xa9\nb\xef\xbb\xbf\n
CASES

# The line the mark started is a changed line, reported as it was read.
"$S" marked.txt out.txt /OVERWRITE "/L$identity" /REMOVEBOM /Q /FREPORT.TXT >screen.txt
grep -q 'Lines processed  *2  Changed lines  *1$' screen.txt || fail "counts: $(grep Lines screen.txt)"
tail -c 10 report.txt >reported.bin
expect_bytes "the report holds the line as read" reported.bin '\xef\xbb\xbfCaf\xc3\xa9\r\n'
"$S" marked.txt out.txt /OVERWRITE "/L$identity" /Q >screen.txt
grep -q 'Changed lines  *0$' screen.txt || fail "no change without the word"

# With the built-in table the mark's bytes are blanked and marked as ever.
"$S" marked.txt out.txt /OVERWRITE /Q >/dev/null
expect_bytes "the built-in table without the word" out.txt ' ++Caf+\r\nb ++\r\n\x1a'
"$S" marked.txt out.txt /OVERWRITE /Q /REMOVEBOM >/dev/null
expect_bytes "the built-in table with the word" out.txt 'Caf+\r\nb ++\r\n\x1a'

# A first line of the mark alone is an empty line: /ZAPNULL wipes it.
printf '\xef\xbb\xbf\r\nx\r\n' >only.txt
"$S" only.txt out.txt /OVERWRITE /REMOVEBOM /ZAPNULL /Q >/dev/null
expect_bytes "/ZAPNULL after the mark" out.txt 'x\r\n\x1a'
printf '\xef\xbb' >short.txt
"$S" short.txt out.txt /OVERWRITE /REMOVEBOM /Q "/L$identity" >/dev/null
expect_bytes "two bytes of a mark are no mark" out.txt '\xef\xbb\r\n\x1a'

# In place: a mark removed is a change, so the file is replaced (and kept
# as the backup); without the word the same file needs no change.
printf '\xef\xbb\xbfone\r\ntwo\r\n' >keep.txt
cp keep.txt orig.txt
"$S" keep.txt /REPLACE "/L$identity" /Q >screen.txt
expect_status "/REPLACE without the word" 1 $?
same_file "/REPLACE without the word leaves the file" orig.txt keep.txt
"$S" keep.txt /REPLACE "/L$identity" /Q /REMOVEBOM >screen.txt
expect_status "/REPLACE /REMOVEBOM" 0 $?
expect_bytes "/REPLACE /REMOVEBOM" keep.txt 'one\r\ntwo\r\n\x1a'
same_file "/REPLACE /REMOVEBOM keeps the old file" orig.txt keep.bak

# ---------------------------------------------------------------- the Unix mode
printf '\xef\xbb\xbfa\r\nb\r\n' >u.txt
"$S" --unix u.txt u1.txt --remove-bom 2>err.txt
expect_status "--unix --remove-bom" 0 $?
expect_bytes "--unix --remove-bom" u1.txt 'a\nb\n'
"$S" --unix u.txt u2.txt --keep-bom 2>>err.txt
expect_status "--unix --keep-bom" 0 $?
expect_bytes "--unix --keep-bom" u2.txt '\xef\xbb\xbfa\nb\n'
[ ! -s err.txt ] || fail "messages: $(cat err.txt)"

# In place: an LF file whose only change is the mark is replaced; the same
# run again finds nothing to do and leaves the file and its time alone.
printf '\xef\xbb\xbfa\nb\n' >lf.txt
"$S" --unix lf.txt /REPLACE --remove-bom
expect_status "--unix /REPLACE --remove-bom" 0 $?
expect_bytes "--unix /REPLACE --remove-bom" lf.txt 'a\nb\n'
touch -d '2001-02-03 04:05:06' lf.txt
before=$(stat -c '%Y %i' lf.txt)
"$S" --unix lf.txt /REPLACE --remove-bom
expect_status "a second --remove-bom" 0 $?
[ "$(stat -c '%Y %i' lf.txt)" = "$before" ] || fail "a second --remove-bom touched the file"

# A first line of any length passes in parts: the mark goes from the first.
{
  printf '\xef\xbb\xbf'
  head -c 300000 /dev/zero | tr '\0' 'x'
  printf '\r\nend\r\n'
} >long.txt
"$S" --unix long.txt long.out --remove-bom
expect_status "a long first line" 0 $?
{
  head -c 300000 /dev/zero | tr '\0' 'x'
  printf '\nend\n'
} >long.want
same_file "a long first line loses its mark only" long.want long.out

# From standard input to standard output, as a pipe.
printf '\xef\xbb\xbfpiped\r\n' | "$S" --unix - - --remove-bom >piped.out
expect_bytes "a pipe" piped.out 'piped\n'

finish
