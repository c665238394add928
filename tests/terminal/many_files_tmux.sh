#!/usr/bin/env bash
# A run over several specifications in a real 80x25 terminal: every file of
# a "(filelist)" is converted, the entry that matches nothing gets its
# "NOTE:  Nothing found for" line in red with the default colours after it,
# and /MONO shows the same note without any colour.
set -u

session=many
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

# Starts scrivel in a fresh session, drive C being the work folder.
start() {
  start_pane "env -u SCRIVEL -u QZ SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY'$(quoted "$@")"
}

mkdir -p "$work/in" "$work/out"
printf 'alpha\n' >"$work/in/A.TXT"
printf 'beta\n' >"$work/in/B.TXT"

# ---------------------------------------------------------------- in colour
start '(in\a.txt;in\none.doc;in\b.txt)' out
code=$(wait_exit)
[ "$code" = 0 ] || fail "run ended with $code"
screen | grep -qF 'Input file:  C:\IN\A.TXT' || fail "A.TXT not converted"
screen | grep -qF 'Input file:  C:\IN\B.TXT' || fail "B.TXT not converted"
note=$(screen_coloured | grep -F 'NOTE:  Nothing found for')
[ -n "$note" ] || fail "no note: $(screen)"
# Colour 4 is red; after the note the default colours come back.
grep -qE $'\e\\[[0-9;]*31m(\e\\[[0-9;]*m)*NOTE:  Nothing found for C:\\\\IN\\\\NONE\\.DOC' <<<"$note" ||
  fail "note not in red: $(cat -v <<<"$note")"
after=$(screen_coloured | grep -A1 -F 'NOTE:  Nothing found for' | tail -1)
grep -q $'\e\\[[0-9;]*31m' <<<"$after" && fail "red goes on after the note: $(cat -v <<<"$after")"
[ "$(cmp -s "$work/out/B.TXT" <(printf 'beta\r\n\032') && echo same)" = same ] ||
  fail "out/B.TXT: $(od -c "$work/out/B.TXT" | head -2)"

# ---------------------------------------------------------------- /MONO
start '(in\none.doc)' out /MONO
code=$(wait_exit)
[ "$code" = 0 ] || fail "/MONO run ended with $code"
note=$(screen_coloured | grep -F 'NOTE:  Nothing found for')
[ -n "$note" ] || fail "no note under /MONO"
grep -q $'\e\\[[0-9;]*3[0-7]m' <<<"$note" && fail "note coloured under /MONO: $(cat -v <<<"$note")"

# ---------------------------------------------------------------- /Q at the bottom
# Each file's Reading line and its counts fill two rows. On a 26-row screen
# the fourth file's Reading line starts on the row above the last, so the
# counts scroll it up; the Done line must still take the Reading line's row
# (as it does for every file) and leave the counts whole.
mkdir -p "$work/q" "$work/qout"
for i in 0 1 2 3 4; do printf 'line\t%d\n' "$i" >"$work/q/F$i.TXT"; done
rows=26 start 'q\*.txt' qout /Q
code=$(wait_exit)
[ "$code" = 0 ] || fail "quiet run ended with $code"
# F1 to F4 are still on the screen.
[ "$(screen | grep -c ': Done ng C:\\Q\\F[1-4]\.TXT\.\.\.  (100%)')" = 4 ] ||
  fail "a Done line missed its Reading line: $(screen | grep -A1 ': Done ')"
[ "$(screen | grep -cxE ' +1  Changed lines +1')" = 4 ] ||
  fail "counts overwritten: $(screen | grep -A1 ': Done ')"

finish "all many-file terminal checks passed"
