#!/usr/bin/env bash
# The Unix mode's skips, each with its reason, among files that are
# converted; standard input looked at for binaries as a file is, without
# being read whole first; and the byte 26, which is data but at the very end.
source "$(dirname "$0")/shell_lib.sh"

S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# ---------------------------------------------------------------- every skip says why
# Each row: a name, how to make it, the last words of the run (the output
# form), and the one line wanted. Every run has a good file before and
# after the odd one: both are converted, the odd one is left as it was, and
# the run ends 1.
mkfifo pipe.in
chmod 755 "$work"
rows=(
  "missing|:|out/|missing.txt: No such file or directory"
  "folder|mkdir folder|out/|folder: is a directory"
  "device|:|out/|/dev/null: is a device, not converted"
  "fifo|:|out/|pipe.in: is a FIFO, not converted"
  "binary|printf 'ab\0cd\r\n' >binary|out/|binary: binary file (a NUL byte at offset 2), not converted (--force converts it)"
  "utf16|printf '\xff\xfea\0\0\0' >utf16|out/|utf16: binary file (a NUL character at offset 1), not converted (--force converts it)"
  "exists|printf 'x\r\n' >exists; printf 'old\n' >out/exists|out/|out/exists: exists, not replaced (/OVERWRITE replaces it)"
  "readonly|printf 'x\r\n' >readonly; printf 'old\n' >out/readonly; chmod 444 out/readonly|out/ /OVERWRITE|out/readonly: is read-only, not replaced"
  "outdir|printf 'x\r\n' >outdir; mkdir out/outdir|out/ /OVERWRITE|out/outdir: is a directory"
  "locked|printf 'x\r\n' >locked|/REPLACE|locked: another run is replacing it, skipped"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name make last line <<<"$row"
  rm -rf out good1.txt good2.txt && mkdir out
  printf 'one\r\n' >good1.txt
  printf 'two\r\n' >good2.txt
  eval "$make"
  odd=$name
  [ "$name" = missing ] && odd=missing.txt
  [ "$name" = device ] && odd=/dev/null
  [ "$name" = fifo ] && odd=pipe.in
  [ -f "$odd" ] && cp "$odd" odd.orig
  # A lock held by another run: flock holds it while the run goes.
  hold=()
  [ "$name" = locked ] && hold=(flock -x "$odd")
  # shellcheck disable=SC2086 # the last words are words
  "${hold[@]}" "$S" --unix good1.txt "$odd" good2.txt $last >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$name: exit $status, wanted 1"
  expect_lines "$name: its line" err.txt "scrivel: $line"
  [ -s out.txt ] && fail "$name: standard output: $(head -c 100 out.txt)"
  where=out/
  [ "$last" = /REPLACE ] && where=
  [ "$(cat "${where}good1.txt" "${where}good2.txt")" = "$(printf 'one\ntwo')" ] ||
    fail "$name: the other files converted"
  [ -f "$odd" ] && [ -f odd.orig ] && ! cmp -s odd.orig "$odd" && fail "$name: the odd file changed"
  rm -f odd.orig
done
chmod -R u+w out

# Another user's file in a folder everyone may write, under /REPLACE: the
# file is left as it was (as a user who is not root).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  mkdir shared && chmod 1777 shared
  printf 'mine\r\n' >shared/theirs.txt
  chmod 666 shared/theirs.txt
  printf 'one\r\n' >shared/own.txt
  chown 65534:65534 shared/own.txt
  cp shared/theirs.txt theirs.orig
  (cd shared && setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$S" --unix theirs.txt own.txt /REPLACE 2>../err.txt)
  status=$?
  [ "$status" -eq 1 ] || fail "another user's file: exit $status, wanted 1"
  expect_lines "another user's file: its line" err.txt \
    "scrivel: theirs.txt: belongs to another user, left as it was"
  cmp -s theirs.orig shared/theirs.txt || fail "another user's file: changed"
  [ "$(cat shared/own.txt)" = one ] || fail "another user's file: the own file converted"
fi

# A file gone between the looks at it and its conversion: the run's last
# open of it (found from a run traced first) is made to find nothing.
if command -v strace >/dev/null && strace -o /dev/null -e inject=getpid:retval=1 true 2>/dev/null; then
  printf 'x\r\n' >gone.txt
  strace -o gone.trace -P "$work/gone.txt" -e trace=openat "$S" --unix "$work/gone.txt" gone.dry
  nth=$(grep -c '^openat(' gone.trace)
  strace -o /dev/null -P "$work/gone.txt" -e trace=openat -e inject=openat:error=ENOENT:when="$nth" \
    "$S" --unix "$work/gone.txt" gone.out 2>err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "gone meanwhile: exit $status, wanted 1"
  expect_lines "gone meanwhile: its line" err.txt \
    "scrivel: $work/gone.txt: is gone meanwhile (another run replacing it?), skipped"
  [ -e gone.out ] && fail "gone meanwhile: an output is made"
fi

# ---------------------------------------------------------------- standard input
# A binary stream is one line, nothing written, exit 1; a stream that
# never ends is left after the bytes looked at (the run would never end if
# it read the whole stream first).
for form in file stream endless; do
  rm -f stdin.out
  case $form in
    file) "$S" --unix - stdin.out </bin/ls 2>err.txt ;;
    stream) cat /bin/ls | "$S" --unix - stdin.out 2>err.txt ;;
    # (a run that read on would meet the file size limit, not fill the disk)
    endless) (ulimit -f 10240 && exec timeout 60 "$S" --unix - stdin.out 2>err.txt </dev/zero) ;;
  esac
  status=$?
  [ "$status" -eq 1 ] || fail "binary standard input ($form): exit $status, wanted 1"
  grep -qx 'scrivel: -: binary file (a NUL byte at offset [0-9]*), not converted (--force converts it)' err.txt ||
    fail "binary standard input ($form): its line: $(cat err.txt)"
  [ -e stdin.out ] && fail "binary standard input ($form): an output is made"
done
cat /bin/ls | "$S" --unix - - >stdin.out 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "binary stream to standard output: exit $status"
[ -s stdin.out ] && fail "binary stream to standard output: bytes written"
# --force and /BINARY convert it all the same, every byte of it there.
cat /bin/ls | "$S" --unix - - /BINARY >stdin.out
same_file "/BINARY: a binary stream copied" /bin/ls stdin.out
printf 'x\0y\r\n' | "$S" --unix - - --force >stdin.out
[ "$(od -An -c stdin.out | tr -s ' ')" = " x \0 y \n" ] || fail "--force: $(od -An -c stdin.out)"

# Text streams pass whole and in order, the bytes looked at first: shorter
# than the look, as long, and longer, with a NUL past the look, and in
# small pieces through a pipe.
python3 - <<'EOF'
import sys
line = b"0123456789 abcdefghij\r\n"
for name, size in (("short", 100), ("exact", 32768), ("long", 200000)):
    data = (line * (size // len(line) + 1))[:size]
    open(name + ".txt", "wb").write(data)
    open(name + ".want", "wb").write(data.replace(b"\r\n", b"\n"))
late = line * 2000 + b"x\0y\r\n"
open("late.txt", "wb").write(late)
open("late.want", "wb").write(late.replace(b"\r\n", b"\n"))
EOF
for name in short exact long late; do
  cat "$name.txt" | "$S" --unix - - >"$name.out" 2>err.txt
  status=$?
  [ "$status" -eq 0 ] || fail "text stream $name: exit $status: $(cat err.txt)"
  same_file "text stream $name" "$name.want" "$name.out"
done
python3 -c '
import os, sys
data = open("long.txt", "rb").read()
for start in range(0, len(data), 1000):
    os.write(1, data[start:start + 1000])
' | "$S" --unix - pieces.out
same_file "a stream in small pieces" long.want pieces.out

# ---------------------------------------------------------------- the byte 26
# Data wherever it stands, but for one at the very end of the file.
cases=(
  'a\x1ab\r\nc\r\n|a\x1ab\nc\n'
  'a\x1a\r\nz\r\n|a\x1a\nz\n'
  'a\r\n\x1a\r\nz\r\n|a\n\x1a\nz\n'
  'a\x1a\n|a\x1a\n'
  'a\r\nb\x1a|a\nb'
  'a\r\n\x1a|a\n'
  'a\r\n\x1a\x1a|a\n\x1a'
  '\x1a|'
)
for row in "${cases[@]}"; do
  printf "${row%%|*}" >mark.in
  printf "${row#*|}" >mark.want
  "$S" --unix mark.in mark.out /OVERWRITE
  same_file "26: ${row%%|*}" mark.want mark.out
done
# Also in a file converted in parts (a line end after the byte 26 on every
# line of 7 MB).
python3 -c '
open("marks.txt", "wb").write((b"x" * 70 + b"\x1a\r\n") * 100000)
open("marks.want", "wb").write((b"x" * 70 + b"\x1a\n") * 100000)'
"$S" --unix marks.txt marks.out
same_file "26 before every line end of a large file" marks.want marks.out

finish
