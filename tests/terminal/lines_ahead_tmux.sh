#!/usr/bin/env bash
# Escape in the quiet run of a big file: the run stops with 254, the Escape message on a
# row of its own after the percentage, and the existing output is left as
# it was. The run is held from once it has read well into the file (see
# held_run) until the key is typed, so that it cannot end before the key
# comes.
set -u

session=ahead
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

# 300 MB of ordinary lines, tabs among them.
python3 - "$work/big.txt" <<'PY' || { echo "python3 is missing"; exit 77; }
import sys
block = b"".join(b"line %d of the text\twith a tab   \r\n" % i for i in range(100000))
with open(sys.argv[1], "wb") as f:
    for _ in range(300 * 1024 * 1024 // len(block)):
        f.write(block)
PY
printf 'old output\r\n' >"$work/out.txt"

# Held at its first look for a key once more than 32 MB of the input are
# read: the lines ahead are under way.
start_pane "$(held_run $((32 << 20))) SCRIVEL_DRIVES='C=$work' PATH= '$SCRIVEL_BINARY' big.txt out.txt /Q /OVERWRITE"
wait_held || fail "the run was not held"
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "Escape in the lines converted ahead gave $code, not 254"
# The Done line over the start of the Reading line, its percentage kept; the
# Escape message; the counts so far; the existing output kept.
time_re='[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
escape=$(row_of "Escape pressed.  Aborting...")
[ "$escape" -gt 1 ] && row_is "$escape" "Escape pressed.  Aborting..." ||
  fail "Escape message not on a row of its own: $(screen)"
row_matches $((escape - 1)) "^$time_re: Done ng C:.BIG.TXT\.\.\.  \( *[0-9]+%\)$" ||
  fail "row before the Escape message: $(row $((escape - 1)))"
row_matches $((escape + 1)) "^$time_re: Lines processed +[0-9,]+  Changed lines +[0-9,]+$" ||
  fail "no counts after the Escape message: $(row $((escape + 1)))"
row_is $((escape + 2)) "           Output file C:\OUT.TXT left as it was.  Deleting temporary file." ||
  fail "no line saying the output stays: $(row $((escape + 2)))"
[ "$(cat "$work/out.txt")" = $'old output\r' ] || fail "the existing output was changed"
ls "$work" | grep -v '^big\.txt$\|^out\.txt$\|^rc$' | grep -q . && fail "files left: $(ls "$work")"

finish "Escape stops the lines converted ahead"
