#!/usr/bin/env bash
# The help screens in a real 80x25 terminal: the usage help stops at each
# "-- more --" prompt and Escape there ends the run with 255; the code table
# shows its three parts with the glyphs of control codes (code 7 drawn, no
# beep). Redirected, the same runs give plain lines without escape sequences.
set -u

session=help
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

# Starts scrivel with the given arguments in a fresh 80x25 session.
start() {
  start_pane "SCRIVEL_DRIVES='C=$work' '$SCRIVEL_BINARY'$(quoted "$@")"
  tm set-option -t help monitor-bell on >/dev/null
}

# ---------------------------------------------------------------- usage help
start /?
wait_for "-- more -- -- press any key, Esc to abort" || fail "no first pager prompt"
screen | grep -qF "  SCRIVEL { filespec | (filelist) | @listfile }" || fail "first page lacks the syntax"
screen | grep -qF "  /n says input lines are of a fixed length" || fail "first page lacks its last line"
screen | grep -qF "/TO CRLF says" && fail "second page shown before the key"
key Space
wait_for "  /TO CRLF says output lines end with CR/LF (DOS text file)" || fail "no second page"
wait_for "-- more --" || fail "no second pager prompt"
screen | grep -qF "@listfile provides" && fail "screen not cleared after the first prompt"
key Escape
code=$(wait_exit)
[ "$code" = 255 ] || fail "Escape at the prompt gave exit code $code, not 255"
screen | grep -qF "Escape pressed.  Aborting..." || fail "no Escape message"
screen | grep -qF "/Frptfile" && fail "third page shown after Escape"

# Colours appear at the terminal; /MONO or /-COLOR beside the help request,
# in any letter case, leave them out.
start /?
wait_for "-- more --" || fail "/?: no prompt"
tm capture-pane -p -e -t help | grep -q $'\x1b\\[' || fail "/?: no colours at the prompt"
for mono in /mono /-COLOR; do
  start "$mono" /?
  wait_for "-- more --" || fail "$mono /?: no prompt"
  tm capture-pane -p -e -t help | grep -q $'\x1b\\[' && fail "$mono /?: colours shown"
  key Escape
  code=$(wait_exit)
  [ "$code" = 255 ] || fail "$mono /?: Escape gave $code"
done

# A run stopped by a fault in its words or its inputs shows the usage help
# in the colours of the settings read up to the fault: NO_COLOR, or /MONO
# before the faulty word, leave them out, a later /COLOR brings them back;
# the code table follows NO_COLOR as well.
while IFS='|' read -r environment arguments coloured; do
  what="${environment:+$environment }$arguments"
  # shellcheck disable=SC2086 # the arguments are words
  start_pane "$environment SCRIVEL_DRIVES='C=$work' '$SCRIVEL_BINARY'$(quoted $arguments)"
  wait_for "press any key, Esc to abort" || { fail "$what: no prompt"; continue; }
  if tm capture-pane -p -e -t help | grep -q $'\x1b\\['; then shown=yes; else shown=no; fi
  [ "$shown" = "$coloured" ] || fail "$what: colours shown: $shown, expected $coloured"
  key Escape
  code=$(wait_exit)
  [ "$code" = 255 ] || fail "$what: Escape gave $code"
done <<'CASES'
|/BOGUS|yes
|/MONO /BOGUS|no
NO_COLOR=1|/BOGUS|no
NO_COLOR=1|/COLOR /BOGUS|yes
NO_COLOR=1|/TO NONE in.txt out.txt|no
NO_COLOR=1|@missing.lst /REPLACE|no
|/MONO @missing.lst /REPLACE|no
|@missing.lst /REPLACE|yes
NO_COLOR=1|/?HEX|no
NO_COLOR=1|- in.txt out.txt|no
|- in.txt out.txt|yes
|/?HEX|yes
CASES

# All three pages, any key at each prompt.
start HELP
wait_for "-- more --" || fail "HELP: no first prompt"
key x
wait_for "/-EOF (vs /EOF)" || fail "HELP: no second page"
key Enter
wait_for "  /?HEX gives you help with hexadecimal and decimal codes" || fail "HELP: no third page"
code=$(wait_exit)
[ "$code" = 255 ] || fail "HELP ended with $code, not 255"
screen | grep -qF -- "-- more --" && fail "HELP: prompt left on the last page"

# ---------------------------------------------------------------- code table
start /?HEX
wait_for "--more--  The three-part table follows -- press any key, Esc to abort" || fail "no table intro prompt"
screen | grep -qF "this program either by &H3D or \\061." || fail "intro text missing"
key Space
wait_for "--more--  -- press any key, Esc to abort" || fail "no prompt after the first part"
[ "$(row 1)" = "┌─────────────┬─────────────┬─────────────┬─────────────┬─────────────┐" ] || fail "top border: $(row 1)"
[ "$(row 2)" = "│ dec  hex ch │ dec  hex ch │ dec  hex ch │ dec  hex ch │ dec  hex ch │" ] || fail "heading: $(row 2)"
[ "$(row 3)" = "├─────────────┼─────────────┼─────────────┼─────────────┼─────────────┤" ] || fail "rule: $(row 3)"
# Rows 4 to 23 hold codes r, 20+r, 40+r, 60+r, 80+r; the prompt sits on row 24.
row 4 | grep -qF "│ \\000 &H00" || fail "row 4: $(row 4)"
[ "$(row 11)" = "│ \\007 &H07 • │ \\027 &H1B ← │ \\047 &H2F / │ \\067 &H43 C │ \\087 &H57 W │" ] || fail "row 11 (code 7): $(row 11)"
row 14 | grep -qF "│ \\010 &H0A ◙ │" || fail "code 10 glyph: $(row 14)"
row 17 | grep -qF "│ \\013 &H0D ♪ │" || fail "code 13 glyph: $(row 17)"
row 9 | grep -qF "│ \\065 &H41 A │" || fail "code 65: $(row 9)"
row 23 | grep -qF "│ \\099 &H63 c │" || fail "row 23: $(row 23)"
row 24 | grep -qF -- "--more--" || fail "prompt not on row 24: $(row 24)"
[ "$(tm display-message -p -t help '#{window_bell_flag}')" = 0 ] || fail "the table rang the bell"
key Space
wait_for "│ \\100 &H64 d" || fail "no second part"
# (a row is checked once drawn in full: the polls wait for it)
poll row_has 4 "│ \\100 &H64 d │ \\120 &H78 x │" || fail "second part row 4: $(row 4)"
key Space
wait_for "│ \\200 &HC8" || fail "no third part"
# Codes 256 and up are empty cells.
poll row_has 4 "│ \\200 &HC8 ╚ │ \\220 &HDC ▄ │" || fail "third part row 4: $(row 4)"
poll row_matches 4 "│             │             │ *$" || fail "codes 260 and 280 not empty: $(row 4)"
poll row_has 19 "│ \\255 &HFF" || fail "code 255 cell: $(row 19)"
poll row_has 20 "│ \\216 &HD8 Ï │ \\236 &HEC ý │             │" || fail "third part row 20: $(row 20)"
key Space
wait_for "Note:  Special codes:" || fail "no special codes"
code=$(wait_exit)
[ "$code" = 255 ] || fail "code table ended with $code, not 255"
screen | grep -qF "  Invisible space      \\255  &HFF" || fail "special codes list incomplete"

# Escape at the first table prompt ends at once.
start "/?&H"
wait_for "The three-part table follows" || fail "/?&H: no intro"
key Escape
code=$(wait_exit)
[ "$code" = 255 ] || fail "Escape in the table gave $code"

# ---------------------------------------------------------------- redirected
for request in /? /?HEX; do
  (cd "$work" && SCRIVEL_DRIVES="C=$work" "$SCRIVEL_BINARY" "$request" </dev/null >"$work/out.txt" 2>&1)
  code=$?
  [ "$code" = 255 ] || fail "redirected $request ended with $code"
  grep -q $'\x1b' "$work/out.txt" && fail "redirected $request has escape sequences"
  grep -qF -- "-- more --" "$work/out.txt" && fail "redirected $request shows a prompt"
  grep -qF -- "-- press any key" "$work/out.txt" && fail "redirected $request shows a prompt"
done
(cd "$work" && SCRIVEL_DRIVES="C=$work" "$SCRIVEL_BINARY" /? </dev/null >"$work/out.txt")
[ "$(grep -c '' "$work/out.txt")" = 54 ] || fail "redirected usage help has $(grep -c '' "$work/out.txt") lines, not 54"
(cd "$work" && SCRIVEL_DRIVES="C=$work" "$SCRIVEL_BINARY" /?HEX </dev/null >"$work/out.txt")
# Redirected, the rows of the table are lines of text, control codes shown
# as their glyphs (code 7 a bullet, code 10 the inverse circle).
grep -qxF "│ \\005 &H05 ♣ │ \\025 &H19 ↓ │ \\045 &H2D - │ \\065 &H41 A │ \\085 &H55 U │" "$work/out.txt" ||
  fail "redirected table lacks its rows as lines"
grep -qF "│ \\007 &H07 • │" "$work/out.txt" || fail "redirected table does not show code 7 as its glyph"
[ "$(grep -c '' "$work/out.txt")" = 87 ] || fail "redirected table has $(grep -c '' "$work/out.txt") lines, not 87"
tail -n 1 "$work/out.txt" | grep -qxF "  Invisible space      \\255  &HFF" || fail "redirected table does not end with the special codes"

finish "help screens: all checks passed"
