#!/usr/bin/env bash
# Reads that fail in the middle of a file in the Unix mode (a bad disk,
# EIO, made so by strace on that one file): the file is one line on
# standard error, nothing is made of it (into a folder or a named output
# no partial file, an old output as it was; in place the original
# untouched), the run goes on with the next file and ends 1. A file large
# enough to be converted in parts fails on the worker threads first and
# then on the main thread, which takes the rest over: the same line.
# Standard input's failed read ends that input so; --check, --info and
# --json tell such a file and go on. The DOS mode still
# ends the run at the failed read. A failed write to standard output is
# one line and 1; a closed pipe there ends the run as it ends a filter.
source "$(dirname "$0")/fault_lib.sh"

command -v strace > /dev/null && command -v python3 > /dev/null || {
  echo "strace or python3 missing: skipped"
  exit 77
}
# strace that injects into the calls on one path only (-P).
probe=$(mktemp "$WORK/probe.XXXX")
echo x > "$probe"
if strace -o /dev/null -P "$probe" -e trace=read -e inject=read:error=EIO cat "$probe" > /dev/null 2>&1 ||
  ! cat "$probe" > /dev/null; then
  echo "strace cannot inject into one file's reads here: skipped"
  exit 77
fi
export SCRIVEL=/-I
S=$SCRIVEL_BINARY

# bad_disk FILE COMMAND...: COMMAND with every read of FILE from its third
# on (in each thread) failing with EIO. The first two pass: the look for
# binaries and the first block, so that the failure is mid-file (a small
# file: the look reads it to its end, and the read of its bytes fails).
bad_disk() {
  local file=$1
  shift
  strace -f -o /dev/null -P "$file" -e trace=read,pread64 \
    -e inject=read,pread64:error=EIO:when=3+ "$@"
}

# dos_lines FILE COUNT TEXT: COUNT CR LF lines of TEXT.
dos_lines() {
  python3 -c "import sys; open(sys.argv[1], 'wb').write((sys.argv[3].encode() + b'\r\n') * int(sys.argv[2]))" "$@"
}

# A tree of small files between a file of 1 MB and one of 4 MB, past the
# size that is converted in parts.
make_tree() {
  mkdir "$1"
  printf 'one\r\n' > "$1/a.txt"
  dos_lines "$1/b.txt" 25000 'b line of forty bytes, more or less'
  printf 'three\r\n' > "$1/c.txt"
  dos_lines "$1/d.txt" 100000 'd line of forty bytes, more or less'
  printf 'five\r\n' > "$1/e.txt"
}

no_temporaries() {
  if ls -A "$2" | grep -q 'scrivel-tmp'; then
    fail "$1: a temporary file is left: $(ls -A "$2" | tr '\n' ' ')"
  fi
}

d=$(fresh_dir reads)
cd "$d" || exit 1
make_tree orig

# ---------------------------------------------------------------- files
# bad file | form (folder, replace): the failed file's line, the others
# converted, nothing made of the failed one.
rows=("b.txt|folder" "b.txt|replace" "d.txt|folder" "d.txt|replace" "c.txt|folder" "c.txt|replace")
for row in "${rows[@]}"; do
  IFS='|' read -r bad form <<< "$row"
  what="$form, $bad failing"
  rm -rf work out && mkdir out && cp -r orig work
  where=work last=/REPLACE
  [ "$form" = folder ] && where=out last=out/
  bad_disk "$d/work/$bad" "$S" --unix work/*.txt "$last" > out.txt 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$what: exit $status, wanted 1"
  [ "$(cat err.txt)" = "scrivel: work/$bad: Input/output error, not converted" ] ||
    fail "$what: its line: $(tr '\n' '|' < err.txt)"
  [ -s out.txt ] && fail "$what: standard output: $(head -c 200 out.txt)"
  [ "$(cat "$where/a.txt" "$where/e.txt")" = "$(printf 'one\nfive')" ] ||
    fail "$what: the small files converted"
  for other in b.txt c.txt d.txt; do
    [ "$other" = "$bad" ] && continue
    tr -d '\r' < "orig/$other" | cmp -s - "$where/$other" || fail "$what: $other converted"
  done
  if [ "$form" = folder ]; then
    [ -e "out/$bad" ] && fail "$what: a partial output is left"
  else
    cmp -s "orig/$bad" "work/$bad" || fail "$what: the failed file is not left as it was"
  fi
  no_temporaries "$what" "$where"
done

# The looks (nothing written): the failed file's line, the others listed.
for look in --check --info --json; do
  bad_disk "$d/orig/b.txt" "$S" --unix "$look" orig/a.txt orig/b.txt orig/d.txt > out.txt 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "$look: exit $status, wanted 1"
  [ "$(cat err.txt)" = "scrivel: orig/b.txt: Input/output error" ] ||
    fail "$look: its line: $(tr '\n' '|' < err.txt)"
  grep -q 'orig/d\.txt' out.txt || fail "$look: the file after it not looked at: $(head -c 300 out.txt)"
  grep -q 'orig/b\.txt' out.txt && fail "$look: the failed file listed: $(head -c 300 out.txt)"
done

# One input, one named output: the output that stood there stays.
printf 'old\n' > named.out
bad_disk "$d/orig/b.txt" "$S" --unix orig/b.txt named.out /OVERWRITE 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "IN OUT: exit $status, wanted 1"
[ "$(cat err.txt)" = "scrivel: orig/b.txt: Input/output error, not converted" ] ||
  fail "IN OUT: its line: $(tr '\n' '|' < err.txt)"
[ "$(cat named.out)" = old ] || fail "IN OUT: the old output is not left as it was"
no_temporaries "IN OUT" .

# ---------------------------------------------------------------- standard input
# A file redirected to it (its reads on that path fail), and a pipe: the
# pipe's third read fails, found from a traced run first (a sanitizer's
# runtime may read too). A pipe's reads take what has come, so the look
# for binaries may take one read or several: --force leaves it out, and
# every read of the pipe is one of the conversion's.
rm -f piped.out
bad_disk "$d/orig/b.txt" "$S" --unix - redirected.out < orig/b.txt 2> err.txt
status=$?
[ "$status" -eq 1 ] || fail "redirected standard input: exit $status, wanted 1"
[ "$(cat err.txt)" = "scrivel: -: Input/output error, not converted" ] ||
  fail "redirected standard input: its line: $(tr '\n' '|' < err.txt)"
[ -e redirected.out ] && fail "redirected standard input: an output is left"
cat orig/b.txt | strace -o dry.trace -e trace=read "$S" --unix --force - dry.out 2> /dev/null
nth=$(grep '^read(' dry.trace | grep -n 'line of forty' | sed -n 3p | cut -d: -f1)
if [ -n "$nth" ]; then
  cat orig/b.txt | strace -o /dev/null -e trace=read -e inject=read:error=EIO:when="$nth" \
    "$S" --unix --force - - > piped.out 2> err.txt
  status=${PIPESTATUS[1]}
  [ "$status" -eq 1 ] || fail "piped standard input: exit $status, wanted 1"
  [ "$(cat err.txt)" = "scrivel: -: Input/output error, not converted" ] ||
    fail "piped standard input: its line: $(tr '\n' '|' < err.txt)"
else
  fail "piped standard input: its third read not found in the trace"
fi

# ---------------------------------------------------------------- the DOS mode
# The run ends at the failed read, as it always has: its line, 255, the
# files after it not converted.
rm -rf dosin dosout && cp -r orig dosin && mkdir dosout
(cd dosin && bad_disk "$d/dosin/b.txt" "$S" '*.TXT' ../dosout /TO LF > ../dos.txt 2>&1)
status=$?
[ "$status" -eq 255 ] || fail "DOS mode: exit $status, wanted 255"
grep -q '^Error reading .*B\.TXT: Input/output error$' dos.txt ||
  fail "DOS mode: its error line: $(tail -2 dos.txt)"
[ "$(ls dosout | tr '\n' ' ')" = "a.txt " ] || fail "DOS mode: the run went on: $(ls dosout | tr '\n' ' ')"

# ---------------------------------------------------------------- standard output
# Full: one line, 1. A pipe whose reader has gone (it reads nothing of
# more than a pipe holds): no word, ended by SIGPIPE as a filter is.
if [ -w /dev/full ]; then
  "$S" --unix orig/b.txt - > /dev/full 2> err.txt
  status=$?
  [ "$status" -eq 1 ] || fail "full standard output: exit $status, wanted 1"
  [ "$(cat err.txt)" = "scrivel: orig/b.txt: No space left on device, not converted" ] ||
    fail "full standard output: its line: $(tr '\n' '|' < err.txt)"
fi
"$S" --unix orig/b.txt - 2> err.txt | head -c 10 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 141 ] || fail "closed pipe: exit $status, wanted 141 (SIGPIPE)"
[ -s err.txt ] && fail "closed pipe: a message: $(head -c 200 err.txt)"
# The DOS mode keeps its line and 255.
"$S" orig/b.txt - 2> err.txt | head -c 10 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 255 ] || fail "DOS mode, closed pipe: exit $status, wanted 255"
grep -q '^Error writing standard output: Broken pipe' err.txt ||
  fail "DOS mode, closed pipe: its line: $(tail -1 err.txt)"

finish
