#!/usr/bin/env bash
# The Unix mode as a Linux user meets it: real text trees made DOS text by
# unix2dos, converted back by `scrivel --unix` and compared with what
# dos2unix makes; binaries, empty, unreadable and missing files among them;
# the exit statuses, the one-line messages and the files left alone.
# Skipped when dos2unix (which brings unix2dos) is missing.
source "$(dirname "$0")/shell_lib.sh"

command -v dos2unix >/dev/null && command -v unix2dos >/dev/null || {
  echo "dos2unix/unix2dos missing: skipped"
  exit 77
}
S=$SCRIVEL_BINARY
cd "$work" || exit 1
# Another user reaches the files of the unreadable-file case.
chmod 755 "$work"
# No init file of the machine's PATH takes part: every run names none.
export SCRIVEL=/-I

# expect_empty DESCRIPTION FILE
expect_empty() {
  [ ! -s "$2" ] || {
    fail "$1"
    head -5 "$2"
  }
}

# ---------------------------------------------------------------- the tree
# Real texts nobody here wrote: the licences and, where installed, the
# kernel's netfilter headers (tabs, trailing blanks, ~), made DOS text.
mkdir src
cp -L /usr/share/common-licenses/* src/ 2>/dev/null
if [ -d /usr/include/linux/netfilter ]; then
  for f in /usr/include/linux/netfilter/*.h; do cp "$f" "src/nf-$(basename "$f")"; done
fi
# UTF-8 with accents, emoji and a byte-order mark (dropped, as dos2unix
# drops it); names DOS would mangle.
printf '\xef\xbb\xbfCaf\xc3\xa9 cr\xc3\xa8me \xf0\x9f\x98\x80 (~MASK)\t|\n\tdone  \n' >src/utf8.txt
printf 'a.b.c\n' >src/a.b.c.txt
# Files whose last line has no line end (kept so, as dos2unix keeps it),
# one with a mark and one line longer than a part of a line.
printf '\xef\xbb\xbfno final line end: \xc3\xa9\n\tlast  ' >src/no-end-utf8.txt
printf '\xef\xbb\xbf' >src/mark-only.txt
printf 'one line, no end' >src/no-end.txt
head -c 200000 /dev/zero | tr '\0' 'y' >src/no-end-long.txt
printf 'Japanese name\n' >"src/日本語.txt"
unix2dos -q src/*
count=$(find src -type f | wc -l)
[ "$count" -ge 10 ] || fail "the tree holds $count files"

cp -a src ref
dos2unix -q ref/*
cp -a src t1
cp -a src t2

# One run per file, as find runs it, and one run over a shell glob.
statuses=$(find t1 -type f -exec sh -c '"$0" --unix "$1" /REPLACE >>out1.txt 2>>err1.txt; echo $?' "$S" {} \; | sort -u)
[ "$statuses" = 0 ] || fail "find -exec runs: statuses $statuses"
"$S" --unix t2/* /REPLACE >out2.txt 2>err2.txt
expect_status "glob /REPLACE" 0 $?
for dir in t1 t2; do
  for f in ref/*; do
    same_file "$dir: $(basename "$f") as dos2unix makes it" "$f" "$dir/$(basename "$f")"
  done
  [ -z "$(find "$dir" -name '*.bak' -o -name '*.BAK')" ] || fail "$dir: a backup was left"
  [ "$(find "$dir" -type f | wc -l)" -eq "$count" ] || fail "$dir: files added or lost"
done
expect_empty "find runs: standard output" out1.txt
expect_empty "find runs: standard error" err1.txt
expect_empty "glob run: standard output" out2.txt
expect_empty "glob run: standard error" err2.txt

# A second run changes nothing, not even the times.
touch -d '2001-02-03 04:05:06' t2/*
stat -c '%n %Y %i' t2/* >before.txt
"$S" --unix t2/* /REPLACE >out3.txt 2>err3.txt
expect_status "second /REPLACE" 0 $?
stat -c '%n %Y %i' t2/* >after.txt
same_file "second /REPLACE leaves every file and its time" before.txt after.txt
expect_empty "second /REPLACE: messages" err3.txt

# ---------------------------------------------------------------- binaries and bad files
mkdir mix out
printf 'one\r\ntwo\r\n' >mix/a.txt
printf 'three\r\n' >mix/z.txt
cp /bin/ls mix/ls.elf
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1' >mix/pic.png
printf 'some text\r\n' | gzip -n >mix/t.gz
# UTF-16 and UTF-32 with their mark are text (decoded); without one, binary.
printf '\xff\xfea\0\r\0\n\0' >mix/utf16.txt
printf '\0\0\xfe\xff\0\0\0a' >mix/utf32.txt
printf 'a\0\r\0\n\0' >mix/nomark16.txt
: >mix/empty.txt
cp mix/ls.elf ls.orig
"$S" --unix mix/* mix/missing.txt out >outm.txt 2>errm.txt
expect_status "binaries among text" 1 $?
# (where the program's first NUL lies depends on how it was built)
elf_nul=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read(32768).index(0))' mix/ls.elf)
expect_lines "one line per binary or missing file" errm.txt \
  "scrivel: mix/ls.elf: binary file (a NUL byte at offset $elf_nul), not converted (--force converts it)" \
  "scrivel: mix/nomark16.txt: binary file (a NUL byte at offset 1), not converted (--force converts it)" \
  "scrivel: mix/pic.png: binary file (a NUL byte at offset 8), not converted (--force converts it)" \
  "scrivel: mix/t.gz: binary file (a NUL byte at offset 3), not converted (--force converts it)" \
  "scrivel: mix/missing.txt: No such file or directory"
expect_empty "binaries: standard output" outm.txt
[ "$(ls out | tr '\n' ' ')" = "a.txt empty.txt utf16.txt utf32.txt z.txt " ] ||
  fail "outputs: $(ls out | tr '\n' ' ')"
[ "$(cat out/a.txt out/z.txt)" = "$(printf 'one\ntwo\nthree')" ] || fail "text converted"
[ "$(cat out/utf16.txt out/utf32.txt)" = "$(printf 'a\na')" ] || fail "wide text converted"
[ -f out/empty.txt ] && [ ! -s out/empty.txt ] || fail "an empty input gives an empty output"

# In place the binaries stay as they are, the ELF still runs.
"$S" --unix mix/* /REPLACE 2>errr.txt
expect_status "binaries under /REPLACE" 1 $?
same_file "the ELF is left alone" ls.orig mix/ls.elf
mix/ls.elf / >/dev/null || fail "the ELF no longer runs"
[ "$(grep -c 'binary file' errr.txt)" -eq 4 ] || fail "/REPLACE: lines for binaries"
[ -f mix/empty.txt ] && [ ! -s mix/empty.txt ] || fail "an empty input is left as it is"
# --force converts a binary all the same.
printf 'x\0y\r\n' >forced.dat
"$S" --unix forced.dat forced.out --force 2>errf.txt
expect_status "--force" 0 $?
[ "$(od -An -c forced.out | tr -s ' ')" = " x \0 y \n" ] || fail "--force: $(od -An -c forced.out)"

# An unreadable file: its line, the others converted (as a user without
# the right to read it: root reads everything).
mkdir locked && chmod 777 locked
printf 'a\r\n' >locked/one.txt
printf 'b\r\n' >locked/secret.txt
printf 'c\r\n' >locked/two.txt
chmod 000 locked/secret.txt
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 locked/one.txt locked/two.txt
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  (cd locked && "${as_user[@]}" "$S" --unix one.txt secret.txt two.txt /REPLACE 2>../erru.txt)
  expect_status "an unreadable file" 1 $?
  expect_lines "unreadable: its line" erru.txt "scrivel: secret.txt: Permission denied"
  [ "$(cat locked/one.txt locked/two.txt)" = "$(printf 'a\nb' | tr b c)" ] || fail "unreadable: the others converted"
fi

# ---------------------------------------------------------------- two matches of a pattern
mkdir two && cd two || exit 1
printf 'first\r\n' >a.txt
printf 'second\r\n' >b.txt
cp b.txt b.orig
"$S" --unix *.txt >../two.out 2>../two.err
expect_status "two matches" 1 $?
same_file "two matches: the second is left as it was" b.orig b.txt
expect_lines "two matches: the line says why" ../two.err \
  "scrivel: b.txt: exists, not replaced (/OVERWRITE replaces it)"
expect_empty "two matches: standard output" ../two.out
"$S" --unix *.txt /OVERWRITE
expect_status "two matches with /OVERWRITE" 0 $?
[ "$(cat b.txt)" = first ] || fail "/OVERWRITE: the output is replaced"
cd "$work" || exit 1

# ---------------------------------------------------------------- streams
printf '' | "$S" --unix - - >stream.out 2>stream.err
expect_status "empty standard input" 0 $?
expect_empty "empty standard input: output" stream.out
expect_empty "empty standard input: messages" stream.err
printf 'x\r\ny\r\n' | "$S" --unix - - >stream.out
[ "$(od -An -c stream.out | tr -s ' ')" = " x \n y \n" ] || fail "stream: $(od -An -c stream.out)"
printf '\xef\xbb\xbfx\r\ny' | "$S" --unix - - >stream.out
[ "$(od -An -c stream.out | tr -s ' ')" = " x \n y" ] || fail "stream, no end: $(od -An -c stream.out)"

# ---------------------------------------------------------------- links, backups, names
mkdir links && cd links || exit 1
printf 'target\r\n' >real.txt
ln -s real.txt link.txt
"$S" --unix link.txt /REPLACE 2>err.txt
expect_status "a symbolic link under /REPLACE" 1 $?
expect_lines "link: its line" err.txt \
  "scrivel: link.txt: symbolic link, not replaced (name the file it points to)"
[ -L link.txt ] && [ "$(cat real.txt)" = "$(printf 'target\r')" ] || fail "link: both left alone"
"$S" --unix real.txt /REPLACE
expect_status "the link's target named itself" 0 $?
[ "$(od -An -c real.txt | tr -s ' ')" = " t a r g e t \n" ] || fail "target converted"

printf 'two point one\r\n' >LGPL-2.1
printf 'two\r\n' >LGPL-2
cp LGPL-2.1 orig-2.1
cp LGPL-2 orig-2
"$S" --unix LGPL-2.1 /REPLACE --backup
"$S" --unix LGPL-2 /REPLACE --backup
same_file "--backup: LGPL-2.1.bak" orig-2.1 LGPL-2.1.bak
same_file "--backup: LGPL-2.bak" orig-2 LGPL-2.bak

# A backup that cannot be kept (a folder of that name): the file is left as
# it was, with a line, and the next one is done.
printf 'kept\r\n' >held.txt
mkdir held.txt.bak
printf 'next\r\n' >next.txt
"$S" --unix held.txt next.txt /REPLACE --backup 2>err.txt
expect_status "a backup that cannot be kept" 1 $?
grep -q '^scrivel: held.txt: no backup could be kept (' err.txt || fail "backup: $(cat err.txt)"
[ "$(cat held.txt)" = "$(printf 'kept\r')" ] || fail "backup: the file is left as it was"
[ "$(cat next.txt)" = next ] && [ -f next.txt.bak ] || fail "backup: the next file is done"
cd "$work" || exit 1

# A folder that may not be written: a line for its file, the others done.
mkdir shut open
printf 'x\r\n' >shut/in.txt
printf 'y\r\n' >open/in.txt
chmod 555 shut
chmod 777 open
[ ${#as_user[@]} -gt 0 ] && chown 65534:65534 open/in.txt
mkdir shut-out
chmod 555 shut-out
if [ ${#as_user[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
  "${as_user[@]}" "$S" --unix shut/in.txt open/in.txt /REPLACE 2>errs.txt
  expect_status "a folder that may not be written" 1 $?
  expect_lines "read-only folder: its line" errs.txt \
    "scrivel: shut/in.txt: cannot be replaced in its folder (Permission denied)"
  "${as_user[@]}" "$S" --unix open/in.txt shut-out/in.txt 2>errs.txt
  expect_status "an output in a folder that may not be written" 1 $?
  expect_lines "read-only output folder: its line" errs.txt \
    "scrivel: shut-out/in.txt: Permission denied"
fi
chmod 755 shut shut-out  # for the clean-up

# Names as typed, whatever DOS would make of them, in messages and outputs.
mkdir names
"$S" --unix 欠けた.txt src/日本語.txt src/a.b.c.txt names 2>errn.txt
expect_status "a missing file among others" 1 $?
expect_lines "names as typed" errn.txt "scrivel: 欠けた.txt: No such file or directory"
same_file "a non-DOS name into a folder" ref/日本語.txt names/日本語.txt
same_file "a name with dots into a folder" ref/a.b.c.txt names/a.b.c.txt
mkdir glob && (
  cd glob || exit 1
  for name in '%HOME%.txt' '(draft).txt' '@home.txt' '-dash.txt' plain.txt; do
    printf '%s\r\n' "$name" >"./$name"
  done
  "$S" --unix *.txt /REPLACE 2>../errg.txt
  expect_status "a glob over names that read as DOS forms" 0 $?
  for name in '%HOME%.txt' '(draft).txt' '@home.txt' '-dash.txt' plain.txt; do
    [ "$(cat "./$name")" = "$name" ] || fail "the glob: $name converted"
  done
  printf 'x\r\n' >./-lone.txt
  "$S" --unix -- -lone.txt lone.out
  expect_status "-- then a name that reads as an option" 0 $?
  [ "$(cat lone.out)" = x ] || fail "--: converted"
  finish >/dev/null
) || failures=$((failures + 1))
expect_empty "the glob: messages" errg.txt
"$S" --unix src/a.b.c.txt "names/新しい名前.txt"
expect_status "a new output of any name" 0 $?
same_file "a new output of any name" ref/a.b.c.txt "names/新しい名前.txt"
cp src/utf8.txt verbose.txt
"$S" --unix verbose.txt verbose.out -v 2>errv.txt
expect_status "-v" 0 $?
expect_lines "-v: one line per file" errv.txt "scrivel: verbose.txt: CRLF -> LF, 2 lines"
"$S" --unix verbose.out /REPLACE --verbose 2>errv.txt
expect_status "--verbose, nothing to change" 0 $?
expect_lines "--verbose: a file needing no change" errv.txt \
  "scrivel: verbose.out: LF -> LF, 2 lines, unchanged"

# A pattern the shell found nothing for, a dangling link, a folder: a line
# each, the one file there converted.
mkdir odd odd/sub
printf 'ok\r\n' >odd/ok.txt
ln -s gone.txt odd/dangling.txt
"$S" --unix 'odd/*.none' odd/dangling.txt odd/sub odd/ok.txt /REPLACE 2>erro.txt
expect_status "odd inputs" 1 $?
expect_lines "odd inputs: a line each" erro.txt \
  "scrivel: odd/*.none: No such file or directory" \
  "scrivel: odd/dangling.txt: symbolic link, not replaced (name the file it points to)" \
  "scrivel: odd/sub: is a directory"
[ "$(cat odd/ok.txt)" = ok ] || fail "odd inputs: the file converted"
"$S" --unix odd/dangling.txt odd.out 2>erro.txt
expect_lines "a dangling link named as input" erro.txt \
  "scrivel: odd/dangling.txt: No such file or directory"

# Ctrl-C ends the run as the shell expects, leaving no partial output. The
# input is a pipe held open, so the run is certainly not over when the
# signal comes (before or after the program's handler is in place, the
# end is the same).
python3 - "$S" <<'EOF' || fail "an interrupted run"
import os, signal, subprocess, sys
child = subprocess.Popen([sys.argv[1], "--unix", "-", "intr.out"], stdin=subprocess.PIPE)
child.stdin.write(b"partial line\r\n")
child.stdin.flush()
child.send_signal(signal.SIGINT)
status = child.wait(timeout=60)
child.stdin.close()
sys.exit(0 if status == -signal.SIGINT and not os.path.exists("intr.out") else 1)
EOF

# ---------------------------------------------------------------- where dos2unix differs
# A CR alone ends a line here (dos2unix keeps it), and CR CR LF is one line
# end (dos2unix makes it CR LF); a final code 26 is dropped (dos2unix takes
# the file for binary and leaves it).
printf 'a\rb\r\r\nc\r\nd\r' >cr.txt
"$S" --unix cr.txt cr.out
[ "$(od -An -c cr.out | tr -s ' ')" = " a \n b \n c \n d \n" ] || fail "CR: $(od -An -c cr.out)"
printf 'a\r\nb\x1a' >eof.txt
"$S" --unix eof.txt eof.out
[ "$(od -An -c eof.out | tr -s ' ')" = " a \n b" ] || fail "final 26: $(od -An -c eof.out)"

# ---------------------------------------------------------------- later words, other sources
printf '\xef\xbb\xbfa\r\nb' >mark.txt
"$S" --unix mark.txt mark.out --keep-bom --final-eol
[ "$(od -An -c mark.out | tr -s ' ')" = " 357 273 277 a \n b \n" ] ||
  fail "--keep-bom --final-eol: $(od -An -c mark.out)"
SCRIVEL=/-I,--unix,/FINALEOL,/KEEPBOM "$S" mark.txt mark.env
same_file "/FINALEOL /KEEPBOM in SCRIVEL" mark.out mark.env
"$S" --unix /KEEPBOM /FINALEOL mark.txt mark.words /REMOVEBOM /-FINALEOL
[ "$(od -An -c mark.words | tr -s ' ')" = " a \n b" ] || fail "the last word wins: $(od -An -c mark.words)"
printf 'a  \r\n' >trail.txt
"$S" --unix trail.txt trail.out /TRIM
[ "$(od -An -c trail.out | tr -s ' ')" = " a \n" ] || fail "--unix /TRIM trims"
"$S" --unix trail.txt trail.crlf /TO CRLF
[ "$(od -An -c trail.crlf | tr -s ' ')" = " a \r \n" ] || fail "--unix /TO CRLF"
SCRIVEL=--unix,/-I "$S" trail.txt trail.env >env.out 2>&1
expect_status "SCRIVEL=--unix" 0 $?
expect_empty "SCRIVEL=--unix: nothing printed" env.out
[ "$(od -An -c trail.env | tr -s ' ')" = " a \n" ] || fail "SCRIVEL=--unix converts"
mkdir ini && printf '/UNIX\n' >ini/SCRIVEL.INI && cp trail.txt ini/
(cd ini && SCRIVEL= "$S" trail.txt trail.out >../ini.out 2>&1)
expect_status "/UNIX in the init file" 0 $?
expect_empty "/UNIX in the init file: nothing printed" ini.out
mkdir -p config/scrivel && printf '/UNIX\n' >config/scrivel/SCRIVEL.INI
# With /-I no init file is read: the DOS mode, its banner first.
(cd ini && SCRIVEL= XDG_CONFIG_HOME="$work/config" "$S" /-I trail.txt trail.dos >../xdg.out 2>&1)
grep -q '^SCRIVEL (/? for help)' xdg.out || fail "/-I: the DOS mode"
(cd ini && rm SCRIVEL.INI && SCRIVEL= XDG_CONFIG_HOME="$work/config" "$S" trail.txt trail.xdg >../xdg.out 2>&1)
expect_status "/UNIX in the user's init file" 0 $?
expect_empty "/UNIX in the user's init file: nothing printed" xdg.out
[ "$(od -An -c ini/trail.xdg | tr -s ' ')" = " a \n" ] || fail "the user's init file: Unix mode"
printf '/UNIX\nX = Y\n' >ini/SCRIVEL.INI
printf 'X~\r\n' >ini/table.txt
(cd ini && SCRIVEL= "$S" table.txt table.out)
[ "$(cat ini/table.out)" = "Y~" ] || fail "lookup statements apply: $(cat ini/table.out)"

# ---------------------------------------------------------------- usage errors
"$S" --unix trail.txt >usage.out 2>usage.err
expect_status "no output named" 2 $?
expect_empty "usage error: standard output" usage.out
[ "$(wc -l <usage.err)" -eq 2 ] && grep -q '^scrivel: Did not specify enough' usage.err ||
  fail "usage error: $(cat usage.err)"
"$S" --unix /NOSUCHWORD a b >usage.out 2>usage.err
expect_status "an unknown option" 2 $?
grep -q '^scrivel: Unexpected parameter "/NOSUCHWORD"' usage.err || fail "unknown option: $(cat usage.err)"
# The Unix mode's own words mean nothing to the DOS mode: refused as before.
for word in -v --verbose --force --backup; do
  "$S" trail.txt trail.dos "$word" /MONO >usage.out 2>&1 </dev/null
  expect_status "DOS mode: $word" 255 $?
  grep -qi "^Unexpected parameter \"/$(printf '%s' "${word#-}" | tr a-z A-Z)\"" usage.out ||
    fail "DOS mode: $word refused: $(head -3 usage.out)"
done

for asked in --help "--unix /?" "--unix /HELP"; do
  # shellcheck disable=SC2086
  "$S" $asked >help.out 2>help.err
  expect_status "$asked" 0 $?
  head -1 help.out | grep -q '^Usage: scrivel --unix' || fail "$asked leads with the Unix mode"
  grep -qF '  /?HEX gives you help with hexadecimal and decimal codes' help.out ||
    fail "$asked lists the DOS options too"
  expect_empty "$asked: standard error" help.err
done

finish
