#!/usr/bin/env bash
# A file that ends abnormally in a real terminal: the no-line-end warning and
# the Escape message stand on rows of their own below the Done line, the
# Done line does not cover them, and no blank row follows them.
set -u

session=ends
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

start() {
  start_pane "SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY'$(quoted "$@")"
}

time_re='[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
warning="  (Warning...  No EOL within first 24000 characters.  Skipping...)"

# ------------------------------------------------- no line end, then a file
head -c 30000 /dev/zero | tr '\0' x >"$work/a.txt"
printf 'b\n' >"$work/b.txt"
start '*.txt' /REPLACE
code=$(wait_exit)
[ "$code" = 0 ] || fail "run over a.txt and b.txt ended with $code"
reading_row=$(row_of ": Reading C:\\A.TXT...")
[ "$reading_row" -gt 0 ] || fail "no Reading line for A.TXT"
done_row=$((reading_row + 1))
row_matches "$done_row" "^$time_re: Done\$" || fail "Done line: $(row "$done_row")"
row_is $((done_row + 1)) "$warning" || fail "warning row: $(row $((done_row + 1)))"
row_is $((done_row + 2)) "           Input left as it was.  Deleting temporary file." ||
  fail "row after the warning: $(row $((done_row + 2)))"
row_has $((done_row + 3)) "Input file:  C:\\B.TXT" || fail "next file not on the next row: $(row $((done_row + 3)))"
[ "$(cat "$work/a.txt" | wc -c)" = 30000 ] || fail "a.txt changed"

# ------------------------------------------------- Escape after status lines
# A status line after every line; the run is held at its looks for a key
# (see held_run) until a status line shows and Escape is typed.
yes 'a line of text' | head -n 3000000 >"$work/big.txt"
start_pane "$(held_run) SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY' big.txt /REPLACE /Q1"
wait_held || fail "the run was not held"
step_until screen_has "Lines processed" || fail "no status line"
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "Escape gave $code, not 254"
escape_row=$(row_of "Escape pressed.  Aborting...")
if [ -n "$escape_row" ] && [ "$escape_row" -gt 1 ]; then
  row_matches $((escape_row - 1)) "^$time_re: Done  processed " || fail "Done row: $(row $((escape_row - 1)))"
  row_is $((escape_row + 1)) "           Input left as it was.  Deleting temporary file." ||
    fail "row after the Escape message: $(row $((escape_row + 1)))"
else
  fail "no Escape message"
fi

finish "messages that end a file stand on rows of their own"
