#!/usr/bin/env bash
# Writes that fail in the middle of a file in the Unix mode: a quota on the
# size of a file (prlimit --fsize, EFBIG) and a full disk (a write made to
# fail with ENOSPC by strace). Each such file is one line on standard
# error, its partial output is gone (in place the original stays as it
# was), the run goes on with the next file and ends 1; the outputs finished
# behind the conversion, on the file layer's threads, report the same way.
# The DOS mode still ends the run at the first failed write.
source "$(dirname "$0")/fault_lib.sh"

command -v prlimit > /dev/null && command -v python3 > /dev/null || {
  echo "prlimit or python3 missing: skipped"
  exit 77
}
export SCRIVEL=/-I
S=$SCRIVEL_BINARY

# limited LIMIT COMMAND...: the command with files limited to LIMIT bytes;
# the signal that a write past the limit sends is ignored, so that the
# write fails with EFBIG as a quota's would with EDQUOT.
limited() {
  local limit=$1
  shift
  (
    trap '' XFSZ
    exec prlimit --fsize="$limit" "$@"
  )
}

# A tree of small files and files past the limit (2,000 bytes), one of them
# past the sizes that are converted in parts and written behind.
make_tree() {
  mkdir "$1"
  printf 'one\r\n' > "$1/a.txt"
  head -c 3000 /dev/zero | tr '\0' x > "$1/b.txt"
  printf 'three\r\n' > "$1/c.txt"
  python3 -c "import sys; open(sys.argv[1], 'wb').write((b'y' * 70 + b'\r\n') * 60000)" "$1/d.txt"
  printf 'five\r\n' > "$1/e.txt"
}

# no_temporaries DESCRIPTION FOLDER: nothing of the program's own is left.
no_temporaries() {
  if ls -A "$2" | grep -q 'scrivel-tmp'; then
    fail "$1: a temporary file is left: $(ls -A "$2" | tr '\n' ' ')"
  fi
}

# expect_lines DESCRIPTION FILE LINE...: FILE holds exactly these lines.
expect_lines() {
  local what=$1 file=$2
  shift 2
  local wanted
  wanted=$(printf '%s\n' "$@")
  [ "$(cat "$file")" = "$wanted" ] || fail "$what: got $(tr '\n' '|' < "$file") wanted $(tr '\n' '|' <<< "$wanted")"
}

# ---------------------------------------------------------------- a quota
# Into a folder (small outputs finished behind), into a named output, and
# in place: the same two files fail, the others are converted.
d=$(fresh_dir quota)
cd "$d" || exit 1
make_tree in
cp -r in orig
for form in folder replace; do
  rm -rf out work && mkdir out && cp -r orig work
  where=work
  last=/REPLACE
  [ "$form" = folder ] && where=out last=out/
  limited 2000 "$S" --unix work/*.txt "$last" > out.txt 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$form: exit $status, wanted 1"
  expect_lines "$form: one line per failed file" err.txt \
    "scrivel: work/b.txt: File too large, not converted" \
    "scrivel: work/d.txt: File too large, not converted"
  [ -s out.txt ] && fail "$form: standard output: $(head -c 200 out.txt)"
  [ "$(cat "$where/a.txt" "$where/c.txt" "$where/e.txt")" = "$(printf 'one\nthree\nfive')" ] ||
    fail "$form: the other files converted"
  no_temporaries "$form" "$where"
  if [ "$form" = folder ]; then
    [ -e out/b.txt ] || [ -e out/d.txt ] && fail "folder: a partial output is left: $(ls out | tr '\n' ' ')"
  else
    cmp -s orig/b.txt work/b.txt && cmp -s orig/d.txt work/d.txt ||
      fail "replace: a failed file is not left exactly as it was"
  fi
done

# One input, one output: the output that stood there stays as it was.
printf 'old\n' > named.out
limited 2000 "$S" --unix in/d.txt named.out /OVERWRITE 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "IN OUT: exit $status, wanted 1"
expect_lines "IN OUT: its line" err.txt "scrivel: in/d.txt: File too large, not converted"
[ "$(cat named.out)" = old ] || fail "IN OUT: the old output is not left as it was"
no_temporaries "IN OUT" .

# The DOS mode ends the run at the failed write, as it always has.
rm -rf dosout && mkdir dosout
(cd in && limited 2000 "$S" '*.TXT' ../dosout /TO LF > ../dos.txt 2>&1)
status=$?
[ "$status" -eq 255 ] || fail "DOS mode: exit $status, wanted 255"
grep -q '^Error writing .*B\.TXT: File too large$' dos.txt || fail "DOS mode: its error line: $(tail -2 dos.txt)"
[ "$(ls dosout | tr '\n' ' ')" = "a.txt " ] || fail "DOS mode: the run went on: $(ls dosout | tr '\n' ' ')"

# ---------------------------------------------------------------- a full disk
# In place every output is made and written by the main thread, one write
# a small file. A run traced first finds which of the main thread's calls
# makes or writes the second file's output (a sanitizer's runtime may write
# too); the same run again, on fresh copies, has that call fail: the write
# with a full disk, the making of the file with a quota used up.
if command -v strace > /dev/null && strace -o /dev/null -e inject=getpid:retval=1 true 2> /dev/null; then
  d=$(fresh_dir full)
  cd "$d" || exit 1
  mkdir dry
  for i in 1 2 3 4; do printf 'line %d\r\n' "$i" > "dry/f$i.txt"; done
  strace -o dry.trace -e trace=write,openat "$S" --unix "$d"/dry/f*.txt /REPLACE 2> /dev/null
  # call|error|its text|the trace line of the second file's call
  rows=(
    "write|ENOSPC|No space left on device|\"line 2"
    "openat|EDQUOT|Disk quota exceeded|O_TMPFILE\\|scrivel-tmp"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r call error text mark <<< "$row"
    for i in 1 2 3 4; do printf 'line %d\r\n' "$i" > "f$i.txt"; done
    cp f2.txt f2.orig
    # The second file's: the second making of an output, or the write of "line 2".
    nth=$(grep "^$call(" dry.trace | grep -n "$mark" | sed -n "$([ "$call" = openat ] && echo 2 || echo 1)p" | cut -d: -f1)
    [ -n "$nth" ] || fail "$error: the second file's $call not found in the trace"
    strace -o /dev/null -e trace="$call" -e inject="$call":error="$error":when="${nth:-1}" \
      "$S" --unix "$d"/f*.txt /REPLACE > out.txt 2> err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "$error: exit $status, wanted 1"
    expect_lines "$error: its line" err.txt "scrivel: $d/f2.txt: $text, not converted"
    cmp -s f2.orig f2.txt || fail "$error: the failed file is not left as it was"
    [ "$(cat f1.txt f3.txt f4.txt)" = "$(printf 'line 1\nline 3\nline 4')" ] || fail "$error: the others converted"
    no_temporaries "$error" .
  done
else
  note "strace cannot inject here: the full-disk case skipped"
fi

finish
