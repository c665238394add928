#!/usr/bin/env bash
# scrivel on odd files: read-only files and folders, another user's files
# (as user nobody when run as root), symbolic links, FIFOs and directories
# as inputs and outputs. No run hangs, none changes what it must not, none
# leaves a temporary file, and a refusal is one line.
source "$(dirname "$0")/fault_lib.sh"

T=30  # seconds before a run counts as hung

# run_in DIR ARGS...: runs scrivel in DIR, log in DIR/../log, sets rc.
run_in() {
  local dir="$1"; shift
  (cd "$dir" && exec timeout "$T" "$SCRIVEL_BIN" "$@" > "$WORK/log" 2>&1 < /dev/null); rc=$?
  [ "$rc" -ne 124 ] || fail "scrivel $* hung"
}

# As another user, when root and the tools are there: as_nobody DIR ARGS...
can_switch=no
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  can_switch=yes
  p="$(dirname "$SCRIVEL_BIN")"
  while [ "$p" != / ]; do case "$(stat -c %A "$p" | cut -c10)" in x|t) ;; *) can_switch=no ;; esac; p="$(dirname "$p")"; done
  chmod o+rx "$WORK"  # the other user finds its way to the files through it
  p="$(dirname "$WORK")"
  while [ "$p" != / ]; do case "$(stat -c %A "$p" | cut -c10)" in x|t) ;; *) can_switch=no ;; esac; p="$(dirname "$p")"; done
fi
as_nobody() {
  local dir="$1"; shift
  (cd "$dir" && exec timeout "$T" setpriv --reuid=65534 --regid=65534 --clear-groups "$SCRIVEL_BIN" "$@" > "$WORK/log" 2>&1 < /dev/null); rc=$?
  [ "$rc" -ne 124 ] || fail "scrivel $* (as nobody) hung"
}

only_entries() {  # only_entries DIR WHAT NAME...
  local dir="$1" what="$2"; shift 2
  local extra; extra="$(unexpected_entries "$dir" "$@")"
  [ -z "$extra" ] || fail "$what: left $(echo "$extra" | tr '\n' ' ')"
}

printf 'a\tb  \n' > "$WORK/text.ref"

# ---------------------------------------------------------------- read-only
d="$(fresh_dir readonly)"
cp "$WORK/text.ref" "$d/ro.txt"; chmod 444 "$d/ro.txt"
run_in "$d" ro.txt /REPLACE
cmp -s "$d/ro.txt" "$WORK/text.ref" || cmp -s "$d/ro.bak" "$WORK/text.ref" || fail "read-only input: original lost"
if [ -e "$d/ro.bak" ]; then
  [ ! -w "$d/ro.txt" ] || [ "$(id -u)" -eq 0 ] || fail "read-only input: the new file is writable"
  [ "$(stat -c %a "$d/ro.txt")" = 444 ] || fail "read-only input: the new file has mode $(stat -c %a "$d/ro.txt")"
fi
only_entries "$d" "read-only input" ro.txt ro.bak

cp "$WORK/text.ref" "$d/in.txt"; printf 'old\r\n' > "$d/out.txt"; chmod 444 "$d/out.txt"
run_in "$d" in.txt out.txt /OVERWRITE
[ "$rc" -eq 255 ] || fail "read-only output: exit $rc, expected 255"
[ "$(cat "$d/out.txt")" = $'old\r' ] || fail "read-only output was written"
expect_line_count "$WORK/log" '^Error .*OUT\.TXT' 1 "read-only output"
only_entries "$d" "read-only output" ro.txt ro.bak in.txt out.txt

# A read-only folder: nothing can be created in it (root may, so as nobody).
if [ "$can_switch" = yes ] || [ "$(id -u)" -ne 0 ]; then
  d="$(fresh_dir rofolder)"; chmod 755 "$d"
  cp "$WORK/text.ref" "$d/in.txt"; chmod 666 "$d/in.txt"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$d/in.txt"
  chmod 555 "$d"
  if [ "$(id -u)" -eq 0 ]; then as_nobody "$d" in.txt /REPLACE; else run_in "$d" in.txt /REPLACE; fi
  [ "$rc" -eq 255 ] || fail "read-only folder under /REPLACE: exit $rc, expected 255"
  cmp -s "$d/in.txt" "$WORK/text.ref" || fail "read-only folder under /REPLACE: input changed"
  expect_line_count "$WORK/log" '^Error creating .*Permission denied' 1 "read-only folder under /REPLACE"
  only_entries "$d" "read-only folder under /REPLACE" in.txt
  chmod 755 "$d"
fi

# ---------------------------------------------------------------- another user
if [ "$can_switch" = yes ]; then
  d="$(fresh_dir others)"; chmod 777 "$d"
  cp "$WORK/text.ref" "$d/mine.txt"; chmod 666 "$d/mine.txt"   # root's, writable by all
  as_nobody "$d" mine.txt /REPLACE
  [ "$rc" -eq 1 ] || fail "another user's file under /REPLACE: exit $rc, expected 1"
  cmp -s "$d/mine.txt" "$WORK/text.ref" || fail "another user's file under /REPLACE was changed"
  [ "$(stat -c %u "$d/mine.txt")" = 0 ] || fail "another user's file changed owner"
  expect_line_count "$WORK/log" 'belongs to another user\.  Input left as it was\.' 1 "another user's file under /REPLACE"
  only_entries "$d" "another user's file under /REPLACE" mine.txt

  # Another user's output: writing it anew would take it over.
  printf 'x\ty\n' > "$d/in.txt"; chmod 644 "$d/in.txt"
  printf 'root output\r\n' > "$d/out.txt"; chmod 666 "$d/out.txt"
  as_nobody "$d" in.txt out.txt /OVERWRITE
  [ "$rc" -eq 255 ] || fail "another user's output: exit $rc, expected 255"
  [ "$(cat "$d/out.txt")" = $'root output\r' ] || fail "another user's output was replaced"
  [ "$(stat -c %u "$d/out.txt")" = 0 ] || fail "another user's output changed owner"
  expect_line_count "$WORK/log" '^Error .*OUT\.TXT' 1 "another user's output"
  only_entries "$d" "another user's output" mine.txt in.txt out.txt
else
  note "not root or no setpriv: another user's files are not tried"
fi

# ---------------------------------------------------------------- links
d="$(fresh_dir links)"; mkdir "$d/real"
cp "$WORK/text.ref" "$d/real/target.txt"
ln -s real/target.txt "$d/link.txt"
run_in "$d" link.txt /REPLACE
[ "$rc" -le 1 ] || fail "link under /REPLACE: exit $rc"
cmp -s "$d/real/target.txt" "$WORK/text.ref" || cmp -s "$d/link.bak" "$WORK/text.ref" || fail "link under /REPLACE: original lost"
only_entries "$d" "link under /REPLACE" real link.txt link.bak
only_entries "$d/real" "link under /REPLACE" target.txt

# An output reached through a link: the linked file is written, the link stays.
d="$(fresh_dir outlink)"; mkdir "$d/real"
cp "$WORK/text.ref" "$d/in.txt"
printf 'old\r\n' > "$d/real/out.txt"; ln -s real/out.txt "$d/out.txt"
run_in "$d" in.txt out.txt /OVERWRITE
[ "$rc" -eq 0 ] || fail "output through a link: exit $rc"
[ -L "$d/out.txt" ] || fail "output through a link: the link was replaced"
[ "$(cat "$d/real/out.txt")" = $'a       b\r\n\x1a' ] 2>/dev/null || grep -q 'a       b' "$d/real/out.txt" || fail "output through a link: the linked file was not written"
only_entries "$d" "output through a link" real in.txt out.txt
only_entries "$d/real" "output through a link" out.txt

# ---------------------------------------------------------------- FIFOs
d="$(fresh_dir fifo)"
mkfifo "$d/pipe.txt"
cp "$WORK/text.ref" "$d/in.txt"
run_in "$d" pipe.txt out.txt
[ -p "$d/pipe.txt" ] || fail "FIFO input: no longer a FIFO"
[ ! -e "$d/out.txt" ] || fail "FIFO input: an output was made"
run_in "$d" in.txt pipe.txt /OVERWRITE
[ "$rc" -eq 255 ] || fail "FIFO output: exit $rc, expected 255"
[ -p "$d/pipe.txt" ] || fail "FIFO output: no longer a FIFO"
expect_line_count "$WORK/log" '^Error .*PIPE\.TXT.*not a regular file' 1 "FIFO output"
run_in "$d" '*.txt' /REPLACE
[ "$rc" -le 1 ] || fail "FIFO in a pattern under /REPLACE: exit $rc"
[ -p "$d/pipe.txt" ] || fail "FIFO in a pattern: no longer a FIFO"
grep -q 'a       b' "$d/in.txt" || fail "FIFO in a pattern: the file beside it was not converted"
only_entries "$d" "FIFOs" pipe.txt in.txt in.bak

# ---------------------------------------------------------------- directories
d="$(fresh_dir dirs)"
mkdir "$d/folder.txt" "$d/f.bak"
cp "$WORK/text.ref" "$d/f.txt"
run_in "$d" '*.txt' /REPLACE
# A folder in the pattern is no input; a folder under the backup's name
# stops the replacement with one line and leaves the input as it was.
[ -d "$d/folder.txt" ] && [ -d "$d/f.bak" ] || fail "directories: a folder was touched"
cmp -s "$d/f.txt" "$WORK/text.ref" || fail "folder in the way of the backup: input changed"
[ "$rc" -eq 255 ] || fail "folder in the way of the backup: exit $rc, expected 255"
expect_line_count "$WORK/log" '^Error ' 1 "folder in the way of the backup"
only_entries "$d" "directories" folder.txt f.bak f.txt
# A folder as the input names the files in it: the output must then be a
# folder too, and nothing is made.
run_in "$d" folder.txt out.txt
[ ! -e "$d/out.txt" ] || fail "a folder as the input: an output was made"

# ---------------------------------------------------------------- leftovers
# What a killed run leaves (its temporary file) is never an input later.
d="$(fresh_dir leftover)"
cp "$WORK/text.ref" "$d/f.txt"
printf 'half a\r\n' > "$d/.f.txt.0123abcd.scrivel-tmp"
run_in "$d" '*.*' /REPLACE
[ "$rc" -eq 0 ] || fail "leftover temporary file: exit $rc"
expect_line_count "$WORK/log" '^Input file: ' 1 "leftover temporary file"
[ "$(cat "$d/.f.txt.0123abcd.scrivel-tmp")" = $'half a\r' ] || fail "leftover temporary file was touched"
only_entries "$d" "leftover temporary file" f.txt f.bak .f.txt.0123abcd.scrivel-tmp

finish
