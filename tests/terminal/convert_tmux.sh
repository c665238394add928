#!/usr/bin/env bash
# Converting files in a real 80x25 terminal: the screen is cleared, the
# status line is rewritten in place and the Done line takes its row, file
# names are coloured (and /MONO has no colour), Escape stops a long
# conversion with 254, and the overwrite question answered with o, a wrong
# key, A (its rows cleared) and Escape (255).
set -u

session=conv
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

# Starts scrivel with the given arguments in a fresh 80x25 session, drive C
# being the work folder.
start() {
  start_pane "SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY'$(quoted "$@")"
}
# The same, the run held at its looks for a key (see held_run).
start_held() {
  start_pane "$(held_run) SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY'$(quoted "$@")"
  wait_held || fail "the run of $* was not held"
}

time_re='[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'

# ---------------------------------------------------------------- a short run
printf 'first\tline   \r\nsecond\r\n' >"$work/small.txt"
echo "old screen content" >"$work/junk"
start small.txt out.txt
code=$(wait_exit)
[ "$code" = 0 ] || fail "short run ended with $code"
row 1 | grep -q '^SCRIVEL (/? for help)' || fail "screen not cleared, row 1: $(row 1)"
screen | grep -qF "Input file:  C:\\SMALL.TXT    Size: 23 bytes" || fail "no input line"
screen | grep -qF "Output file: C:\\OUT.TXT  /TO CRLF (DOS text)" || fail "no output line"
done_row=$(screen | grep -n ": Done " | cut -d: -f1)
reading_row=$(screen | grep -n ": Reading C:\\\\SMALL.TXT\\.\\.\\." | cut -d: -f1)
[ -n "$done_row" ] && [ -n "$reading_row" ] || fail "no Reading or Done line"
[ "$done_row" = $((reading_row + 1)) ] || fail "Done line not on the row below the Reading line"
row "$done_row" | grep -qE "^$time_re: Done   \(EOL input=/CRLF     output=/TO CRLF\)$" ||
  fail "Done line: $(row "$done_row")"
# File names in colour 15 on 0, then back to the default colours.
screen_coloured | grep -F "Input file:" | grep -qE $'\e\\[[0-9;]*(97|1;37|38;5;15)m(\e\\[[0-9;]*m)*C:\\\\SMALL.TXT' ||
  fail "input name not in bright white: $(screen_coloured | grep -F 'Input file:' | cat -v)"

# A file that ends normally after periodic status lines: "Done " takes the
# start of the last status line and keeps its counts; the summary goes on the
# row below, then the note on line-end changes.
for ((i = 0; i < 30; i++)); do printf 'line %d\n' "$i"; done >"$work/thirty.txt"
start thirty.txt thirty.out /Q10
code=$(wait_exit)
[ "$code" = 0 ] || fail "status-line run ended with $code"
done_row=$(screen | grep -n ": Done " | cut -d: -f1)
[ -n "$done_row" ] || fail "no Done line after status lines"
row "$done_row" | grep -qE "^$time_re: Done  processed +30  Changed lines +0$" ||
  fail "Done line does not keep the counts: $(row "$done_row")"
[ "$(row $((done_row + 1)))" = "  (EOL input=/LF       output=/TO CRLF)" ] ||
  fail "summary not below the counts: $(row $((done_row + 1)))"
[ "$(row $((done_row + 2)))" = "          Changed counts above don't include EOL-type changes" ] ||
  fail "no line-end note below the summary: $(row $((done_row + 2)))"

# Quiet: the counts after the Reading line stay beside the Done line too.
start thirty.txt thirty.out /Q /OVERWRITE
code=$(wait_exit)
[ "$code" = 0 ] || fail "quiet run ended with $code"
# (the Reading line and the counts fill more than one row)
screen | grep -A1 -E "^$time_re: Done " | tr -d '\n' | grep -qE "Lines processed +30  Changed lines +0" ||
  fail "quiet counts lost: $(screen | grep -A1 ': Done ')"
screen | grep -qxF "  (EOL input=/LF       output=/TO CRLF)" || fail "no summary in the quiet run"

start small.txt out2.txt /MONO
code=$(wait_exit)
[ "$code" = 0 ] || fail "/MONO run ended with $code"
screen_coloured | grep -qE $'\e\\[[0-9;]*(3[0-7]|9[0-7]|4[0-7]|38;|48;)' &&
  fail "/MONO screen has colours: $(screen_coloured | cat -v | grep -m1 $'\\^\\[')"

# ---------------------------------------------------------------- a long run
# Big files whose runs are held at their looks for a key and stepped on
# while they are watched: none can end before its Escape.
python3 - "$work/big.txt" <<'EOF' 2>/dev/null || awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "line %d with\ta tab   \r\n", i }' >"$work/big.txt"
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"".join(b"line %d with\ta tab   \r\n" % i for i in range(3000000)))
EOF
# Ordinary lines of a big file are converted on several threads: each of
# these lines holds a backspace, which is resolved a line at a time.
python3 - "$work/slow.txt" <<'EOF' 2>/dev/null || awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "line %d with\ta tab_\b   \r\n", i }' >"$work/slow.txt"
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"".join(b"line %d with\ta tab_\b   \r\n" % i for i in range(3000000)))
EOF

start_held slow.txt big.out /Q1
step_until screen_has "Lines processed" || fail "no status line during the long run"
first=$(screen | grep -n "Lines processed")
# Waits for the next status line, drawn in full.
status_rewritten() {
  second=$(screen | grep -n "Lines processed")
  [ "$second" != "$first" ] && [ "$(echo "$second" | wc -l)" = 1 ] &&
    echo "$second" | grep -qE "^[0-9]+:$time_re: Lines processed +[0-9,]+  Changed lines +[0-9,]+$"
}
step_until status_rewritten
[ "$(echo "$second" | wc -l)" = 1 ] || fail "status line not rewritten in place: $second"
[ "${first%%:*}" = "${second%%:*}" ] || fail "status line moved from row ${first%%:*} to ${second%%:*}"
[ "$first" != "$second" ] || fail "status line not updated: $second"
echo "$second" | grep -qE "^[0-9]+:$time_re: Lines processed +[0-9,]+  Changed lines +[0-9,]+$" ||
  fail "status line format: $second"
status_row=${second%%:*}
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "Escape during the conversion gave $code, not 254"
screen | grep -qx "Escape pressed.  Aborting..." || fail "Escape message not on a row of its own"
row "$status_row" | grep -qE "^$time_re: Done " || fail "Done line not on the status row: $(row "$status_row")"
screen | grep -q "Lines processed" && fail "a status line is left beside the Done line"

# Quiet: the percentage follows the Reading line, Escape ends that line first.
start_held slow.txt slow.out /Q /OVERWRITE
step_until screen_has "%)" || fail "no percentage in quiet mode: $(screen)"
percentage_in_colour_9() {
  screen_coloured | grep -F "%)" | grep -qE $'\e\\[[0-9;]*(94|1;34|38;5;9)m(\e\\[[0-9;]*m)*\\( *[0-9]+%\\)'
}
step_until percentage_in_colour_9 ||
  fail "percentage not in colour 9: $(screen_coloured | grep -F '%)' | cat -v)"
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "Escape in quiet mode gave $code, not 254"
screen | grep -qx "Escape pressed.  Aborting..." || fail "Escape message not on a line of its own"

# Escape under /REPLACE: the input stays as it was, no temporary file is left.
before=$(cksum <"$work/big.txt")
start_held big.txt /REPLACE /Q
step_until screen_has "%)" || fail "no percentage in the /REPLACE run: $(screen)"
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "Escape under /REPLACE gave $code, not 254"
[ "$(cksum <"$work/big.txt")" = "$before" ] || fail "Escape under /REPLACE changed the input"
ls "$work" | grep -qi '{x}\|\.bak$' && fail "Escape under /REPLACE left: $(ls "$work")"
screen | grep -qxF "           Input left as it was.  Deleting temporary file." || fail "no line saying the input stays"
# The lines after the Done line go below what the file showed, not over it.
screen | grep -qx "Escape pressed.  Aborting..." || fail "the Escape message was overwritten"

# ---------------------------------------------------------------- overwrite question
# (the screen capture drops the blank that ends the question)
printf 'new\r\n' >"$work/in.txt"
printf 'old\r\n' >"$work/target.txt"
start in.txt target.txt
wait_for "Overwrite or Quit (O,Q)?" || fail "no overwrite question"
asked=$(row_of "Output file C:\\TARGET.TXT already exists.")
key x
wait_for "Overwrite or Quit (O,Q)? X" || fail "wrong key not shown"
poll count_is 2 "Overwrite or Quit (O,Q)?" || fail "question not asked again after a wrong key"
key A
# (the question asked again on the first cleared row, without the X)
poll row_is $((asked + 1)) "Overwrite or Quit (O,Q)?"
[ "$(row "$asked")" = "Output file C:\\TARGET.TXT already exists." ] ||
  fail "after A, row $asked holds: $(row "$asked")"
[ "$(row $((asked + 1)))" = "Overwrite or Quit (O,Q)?" ] ||
  fail "after A, the question is not asked on the cleared rows: $(row $((asked + 1)))"
[ "$(row $((asked + 3)))" = "Overwrite or Quit (O,Q)?" ] || fail "A cleared more than its two rows"
key o
code=$(wait_exit)
[ "$code" = 0 ] || fail "answer o gave $code"
[ "$(cat "$work/target.txt")" = $'new\r\n\x1a' ] || fail "answer o did not overwrite"
[ "$(row "$asked")" != "Output file C:\\TARGET.TXT already exists." ] || fail "answer o left the question on row $asked"

printf 'old\r\n' >"$work/target.txt"
start in.txt target.txt
wait_for "Overwrite or Quit (O,Q)?" || fail "no question for Escape"
key Escape
code=$(wait_exit)
[ "$code" = 255 ] || fail "Escape at the question gave $code, not 255"
screen | grep -qF "Overwrite or Quit (O,Q)? Q" || fail "Escape not shown as Q"
[ "$(cat "$work/target.txt")" = $'old\r' ] || fail "Escape changed the output file"

# Output redirected while the keyboard is the terminal: the question could
# not be seen, so the run does not wait on it but refuses as /-OVERWRITE does.
printf 'old\r\n' >"$work/target.txt"
start_pane "SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY' in.txt target.txt >log.txt"
code=$(wait_exit)
[ "$code" = 255 ] || fail "redirected run with an existing output gave $code, not 255"
grep -qxF "Output file already exists.  Specify /OVERWRITE next time" "$work/log.txt" ||
  fail "no refusal in the redirected output: $(cat "$work/log.txt")"
[ "$(cat "$work/target.txt")" = $'old\r' ] || fail "the redirected run changed the output file"

finish "all terminal checks passed"
