#!/usr/bin/env bash
# UTF-16 and UTF-32 text in the Unix mode as a user meets it: files made
# with iconv in each form with its byte-order mark come out as the UTF-8
# text iconv gives, with LF line ends (what iconv and dos2unix make of
# them), into a new file, in place and through a pipe; --keep-utf16 keeps
# the form as dos2unix -u does; without a mark UTF-16 stays binary; text
# with a fault is left alone with one line saying where; --add-bom,
# --remove-bom and --keep-bom; --check and --info tell of such files.
source "$(dirname "$0")/shell_lib.sh"

for tool in iconv dos2unix mac2unix; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing"
    exit 77
  }
done
S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# expect_text DESCRIPTION FILE TEXT: FILE holds the line TEXT.
expect_text() {
  if [ "$(cat "$2")" != "$3" ]; then
    fail "$1"
    echo "--- got:"
    cat "$2"
    echo "--- wanted:"
    echo "$3"
  fi
}

# The peers' result: the UTF-8 text iconv gives (its mark included), with
# dos2unix's line ends (which drops the mark) and mac2unix's for a CR alone.
peer_utf8() {
  iconv -f "$1" -t UTF-8 "$2" | dos2unix | mac2unix
}

# The texts, as printf formats of UTF-8: CR LF, LF, a CR alone, accents,
# emoji (surrogate pairs in UTF-16), no final line end, nothing at all.
texts=(
  'first\r\nsecond\r\n'
  'Caf\xc3\xa9 cr\xc3\xa8me\r\nna\xc3\xafve\nlast'
  'lone\rcr\r\nand\nall \xe2\x82\xac\r\n'
  'emoji \xf0\x9f\x98\x80 and \xf4\x8f\xbf\xbf\r\n\xf0\x9f\x8e\x89'
  ''
)
forms=(UTF-16LE UTF-16BE UTF-32LE UTF-32BE)

# ---------------------------------------------------------------- to UTF-8
mkdir wide
n=0
for form in "${forms[@]}"; do
  for text in "${texts[@]}"; do
    n=$((n + 1))
    f=wide/$form-$n.txt
    # iconv writes the mark for the character U+FEFF that starts the text.
    printf "\xef\xbb\xbf$text" | iconv -f UTF-8 -t "$form" >"$f"
    peer_utf8 "$form" "$f" >"$f.want"

    "$S" --unix "$work/$f" "$work/$f.out" 2>err.txt
    expect_status "$f into a new file" 0 $?
    same_file "$f into a new file" "$f.want" "$f.out"
    [ ! -s err.txt ] || fail "$f: messages: $(cat err.txt)"

    cat "$f" | "$S" --unix - - >"$f.piped" 2>err.txt
    expect_status "$f through a pipe" 0 $?
    same_file "$f through a pipe" "$f.want" "$f.piped"
  done
done

# In place, every file of a folder: each one as iconv and dos2unix make it.
cp -r wide inplace
rm inplace/*.want inplace/*.out inplace/*.piped
"$S" --unix inplace/* /REPLACE 2>err.txt
expect_status "/REPLACE over the wide files" 0 $?
for f in inplace/*; do same_file "$f in place" "wide/${f#inplace/}.want" "$f"; done
[ "$(ls inplace | wc -l)" -eq $n ] || fail "/REPLACE left other files: $(ls inplace)"
# Converted, they are UTF-8 text of LF lines: a second run changes nothing.
stat -c '%n %Y %i' inplace/* >before.txt
"$S" --unix inplace/* /REPLACE
expect_status "a second /REPLACE" 0 $?
stat -c '%n %Y %i' inplace/* >after.txt
same_file "a second /REPLACE leaves every file" before.txt after.txt

# A large file (40 MB) passes in the same few megabytes as a small one,
# its lines (and one long line without a line end) whole. A sanitizer's
# shadow memory is no part of the program's: the bound is for a plain build.
peak_limit_kib=$((16 * 1024))
if grep -qaE '__(asan|tsan|msan)_init' "$S" 2>/dev/null; then
  peak_limit_kib=$((256 * 1024))
fi
{
  for _ in $(seq 20000); do printf 'a line of text with \xc3\xa9 \xf0\x9f\x98\x80 in it\r\n'; done
  head -c 20000000 /dev/zero | tr '\0' 'x'
} >big.utf8
iconv -f UTF-8 -t UTF-16 big.utf8 >big.txt
if command -v /usr/bin/time >/dev/null; then
  /usr/bin/time -f %M -o rss.txt "$S" --unix big.txt big.out
  expect_status "a large file" 0 $?
  [ "$(cat rss.txt)" -lt "$peak_limit_kib" ] || fail "a large file took $(cat rss.txt) KiB"
else
  "$S" --unix big.txt big.out
fi
peer_utf8 UTF-16 big.txt >big.want
same_file "a large file" big.want big.out

# ---------------------------------------------------------------- --keep-utf16
# The form, byte order and mark kept, the line ends fixed in it: as
# dos2unix -u -b (and mac2unix for a CR alone) make it of UTF-16; UTF-32,
# which dos2unix takes for binary, as iconv's round trip gives it.
for form in "${forms[@]}"; do
  f=$(ls wide/$form-*.txt | grep -v '\.txt\.' | head -3 | tail -1)
  cp "$f" keep.want
  if [ "${form#UTF-16}" != "$form" ]; then
    dos2unix -q -u -b keep.want && mac2unix -q -u -b keep.want
  else
    iconv -f "$form" -t UTF-8 "$f" | dos2unix -b | mac2unix -b | iconv -f UTF-8 -t "$form" >keep.want
  fi
  "$S" --unix --keep-utf16 "$f" keep.out 2>err.txt
  expect_status "--keep-utf16 $form" 0 $?
  same_file "--keep-utf16 $form" keep.want keep.out
  rm -f keep.out
done
# Already LF: nothing to change, the file is left alone.
printf '\xef\xbb\xbfone\ntwo\n' | iconv -f UTF-8 -t UTF-16BE >kept.txt
stat -c '%Y %i' kept.txt >before.txt
"$S" --unix --keep-utf16 kept.txt /REPLACE
expect_status "--keep-utf16 on LF text" 0 $?
stat -c '%Y %i' kept.txt >after.txt
same_file "--keep-utf16 on LF text leaves it" before.txt after.txt
# An end-of-file mark asked for is a character of the form too.
"$S" --unix --keep-utf16 /EOF kept.txt eof.out
expect_bytes "--keep-utf16 /EOF" eof.out '\xfe\xff\0o\0n\0e\0\n\0t\0w\0o\0\n\0\x1a'
# UTF-8 input is no wide text: it is converted as ever.
printf 'a\r\n' >plain.txt
"$S" --unix --keep-utf16 plain.txt plain.out
expect_bytes "--keep-utf16 on UTF-8" plain.out 'a\n'

# ---------------------------------------------------------------- binaries, faults
# No mark: UTF-16 holds NUL bytes and is binary, as before; --force and
# /BINARY take every file's bytes as they are, a mark or not.
printf 'a\0\r\0\n\0' >nomark.txt
printf '\xff\xfea\0\r\0\n\0' >marked.txt
printf '\xff\xfea\0\0\0b\0\r\0\n\0' >nul16.txt
mkdir out.d
"$S" --unix nomark.txt nul16.txt out.d 2>err.txt
expect_status "UTF-16 without a mark" 1 $?
expect_text "UTF-16 without a mark is binary" err.txt \
  "$(printf 'scrivel: nomark.txt: binary file (a NUL byte at offset 1), not converted (--force converts it)\nscrivel: nul16.txt: binary file (a NUL character at offset 1), not converted (--force converts it)')"
"$S" --unix --force marked.txt forced.out
expect_bytes "--force takes the bytes as bytes" forced.out '\xff\xfea\0\n\0\n\0'
"$S" --unix /BINARY marked.txt binary.out
expect_bytes "/BINARY keeps the bytes" binary.out '\xff\xfea\0\r\0\n\0'

# Each fault: one line saying where, no output made, the input left alone,
# the other files converted.
while IFS='|' read -r name bytes line; do
  printf "$bytes" >"$name"
  cp "$name" fault.orig
  "$S" --unix "$name" plain.txt out.d 2>err.txt
  expect_status "$name" 1 $?
  expect_text "$name: its line" err.txt "scrivel: $name: $line, not converted"
  [ ! -e "out.d/$name" ] || fail "$name: an output was made"
  [ -e out.d/plain.txt ] || fail "$name: the other file was not converted"
  "$S" --unix "$name" /REPLACE 2>err.txt
  expect_status "$name in place" 1 $?
  expect_text "$name in place: its line" err.txt "scrivel: $name: $line, not converted"
  same_file "$name in place is left alone" fault.orig "$name"
  ls -a | grep -q scrivel-tmp && fail "$name: a temporary file is left"
  rm -rf out.d/*
done <<'CASES'
lone-low.txt|\xff\xfea\0\r\0\n\0\x00\xdcb\0|invalid UTF-16LE at offset 8 (a lone surrogate)
lone-high.txt|\xfe\xff\0a\xd8\x3d\0b|invalid UTF-16BE at offset 4 (a lone surrogate)
high-at-end.txt|\xff\xfea\0\x3d\xd8|invalid UTF-16LE at offset 4 (a lone surrogate)
odd.txt|\xff\xfea\0\n\0b|invalid UTF-16LE at offset 6 (an odd byte count)
above.txt|\xff\xfe\0\0a\0\0\0\0\0\x11\0|invalid UTF-32LE at offset 8 (a value above 0x10FFFF)
surrogate32.txt|\0\0\xfe\xff\0\0\xdc\0|invalid UTF-32BE at offset 4 (a lone surrogate)
cut32.txt|\0\0\xfe\xff\0\0\0a\0\n|invalid UTF-32BE at offset 8 (a byte count that is no multiple of 4)
CASES

# ---------------------------------------------------------------- byte-order marks
printf 'a\r\n' >bare.txt
printf '\xef\xbb\xbfa\r\n' >bom8.txt
printf '\xef\xbb\xbfa\r\n' | iconv -f UTF-8 -t UTF-16LE >bom16.txt
# Each case: input, words, the output's bytes: exactly one mark with
# --add-bom, none with --remove-bom (the default), the input's own kept
# as UTF-8 with --keep-bom; the last word wins.
while IFS='|' read -r input words wanted; do
  rm -f mark.out
  # shellcheck disable=SC2086
  "$S" --unix $words "$input" mark.out 2>err.txt
  expect_status "$input $words" 0 $?
  expect_bytes "$input ${words:-(no word)}" mark.out "$wanted"
done <<'CASES'
bare.txt||a\n
bare.txt|--add-bom|\xef\xbb\xbfa\n
bare.txt|--keep-bom|a\n
bom8.txt||a\n
bom8.txt|--add-bom|\xef\xbb\xbfa\n
bom8.txt|--keep-bom|\xef\xbb\xbfa\n
bom8.txt|--add-bom --remove-bom|a\n
bom8.txt|--remove-bom --add-bom|\xef\xbb\xbfa\n
bom8.txt|--add-bom --keep-bom|\xef\xbb\xbfa\n
bare.txt|--add-bom --keep-bom|a\n
bom16.txt||a\n
bom16.txt|--remove-bom|a\n
bom16.txt|--add-bom|\xef\xbb\xbfa\n
bom16.txt|--keep-bom|\xef\xbb\xbfa\n
bom16.txt|--keep-utf16 --add-bom|\xff\xfea\0\n\0
CASES
: >empty.txt
"$S" --unix --add-bom empty.txt empty.out
expect_bytes "--add-bom on an empty file" empty.out '\xef\xbb\xbf'
printf 'a\n' | "$S" --unix --add-bom - - >piped.out
expect_bytes "--add-bom through a pipe" piped.out '\xef\xbb\xbfa\n'
# In place: a file with its one mark needs no change; one without gets it.
printf '\xef\xbb\xbfa\n' >has.txt
stat -c '%Y %i' has.txt >before.txt
"$S" --unix --add-bom has.txt /REPLACE
stat -c '%Y %i' has.txt >after.txt
same_file "--add-bom on a file with its mark leaves it" before.txt after.txt
printf 'a\n' >lacks.txt
"$S" --unix --add-bom lacks.txt /REPLACE
expect_bytes "--add-bom in place" lacks.txt '\xef\xbb\xbfa\n'
# The DOS mode has no such words.
"$S" --add-bom bare.txt dos.out >/dev/null
expect_status "--add-bom without --unix" 255 $?
"$S" --keep-utf16 bom16.txt dos.out >/dev/null
expect_status "--keep-utf16 without --unix" 255 $?

printf '\xef\xbb\xbfone\r\ntwo\r\n' | iconv -f UTF-8 -t UTF-16LE >crlf16.txt
printf '\xef\xbb\xbfone\ntwo\n' | iconv -f UTF-8 -t UTF-16BE >lf16.txt
# -v tells what the text became.
"$S" --unix -v crlf16.txt v1.out 2>err.txt
"$S" --unix -v --keep-utf16 crlf16.txt v2.out 2>>err.txt
expect_text "-v on wide text" err.txt \
  "$(printf 'scrivel: crlf16.txt: UTF-16LE -> UTF-8, CRLF -> LF, 2 lines\nscrivel: crlf16.txt: UTF-16LE, CRLF -> LF, 2 lines')"

# ---------------------------------------------------------------- --check, --info
"$S" --unix --check crlf16.txt lf16.txt nomark.txt >check.txt 2>err.txt
expect_status "--check" 1 $?
expect_text "--check lists the wide files" check.txt \
  "$(printf 'crlf16.txt: UTF-16LE text (to UTF-8), CRLF line ends (2 lines)\nlf16.txt: UTF-16BE text (to UTF-8)')"
"$S" --unix --keep-utf16 --check crlf16.txt lf16.txt lone-low.txt >check.txt 2>err.txt
expect_status "--check --keep-utf16" 1 $?
expect_text "--check --keep-utf16 lists the CRLF file" check.txt "crlf16.txt: CRLF line ends (2 lines)"
expect_text "--check tells of a fault" err.txt \
  "scrivel: lone-low.txt: invalid UTF-16LE at offset 8 (a lone surrogate), not converted"
"$S" --unix --keep-utf16 --check lf16.txt
expect_status "--check --keep-utf16 on LF text" 0 $?
printf '\xef\xbb\xbfa\n' >lf8.txt
"$S" --unix --add-bom --check bare.txt bom8.txt lf8.txt >check.txt
expect_text "--check --add-bom" check.txt \
  "$(printf 'bare.txt: no byte-order mark, CRLF line ends (1 line)\nbom8.txt: CRLF line ends (1 line)')"

# --info counts the text's lines and line ends, as dos2unix --info does.
"$S" --unix --info crlf16.txt lf16.txt wide/UTF-16LE-3.txt >info.txt
expect_status "--info" 0 $?
cut -f1,2,4-6,12,13,16 info.txt >info.cut
expect_text "--info on wide text" info.cut "$(printf '%s\t' name bytes crlf lf cr utf8 bom binary | sed 's/\t$//')
$(printf 'crlf16.txt\t%s\t2\t0\t0\tno\tUTF-16LE\tno' "$(stat -c %s crlf16.txt)")
$(printf 'lf16.txt\t%s\t0\t2\t0\tno\tUTF-16BE\tno' "$(stat -c %s lf16.txt)")
$(printf 'wide/UTF-16LE-3.txt\t%s\t2\t1\t1\tno\tUTF-16LE\tno' "$(stat -c %s wide/UTF-16LE-3.txt)")"
# A fault: the counts up to it, and its line.
"$S" --unix --info lone-low.txt >info.txt 2>err.txt
expect_status "--info on a fault" 1 $?
[ "$(wc -l <info.txt)" -eq 2 ] || fail "--info on a fault: its counts"
expect_text "--info on a fault: its line" err.txt \
  "scrivel: lone-low.txt: invalid UTF-16LE at offset 8 (a lone surrogate), not converted"
"$S" --unix --info crlf16.txt lf16.txt wide/UTF-16LE-3.txt >info.txt
for f in crlf16.txt lf16.txt wide/UTF-16LE-3.txt; do
  peer=$(dos2unix -i "$f" | awk '{print $1, $2, $3}')
  ours=$(awk -F'\t' -v f="$f" '$1 == f {print $4, $5, $6}' info.txt)
  [ "$peer" = "$ours" ] || fail "--info $f: $ours, dos2unix says $peer"
done

finish
