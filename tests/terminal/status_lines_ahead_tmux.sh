#!/usr/bin/env bash
# Status lines of a big file at a real 80x25 terminal, on all processors
# and on two: the final screens
# are the same cell for cell and colour for colour, the clock aside (the
# last status line's counts kept by the Done line, the summary), for
# status intervals that do and do not divide a stretch's lines, zapped
# blank lines and colour; so are the outputs. Escape typed ahead stops
# both at the same line; a file-size limit ends both with the error line
# below a status line, exit code 255 and the old output kept.
set -u

session=ahead
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"
taskset=$(command -v taskset) || { echo "taskset is missing"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "python3 is missing"; exit 77; }

# 12 MB of lines of every sort: tabs, trailing blanks, accented letters,
# blank lines, CR LF and LF ends.
python3 - "$work/big.txt" <<'EOF'
import random, sys
r = random.Random(3)
words = [b"alpha", b"beta\t", b"gamma   ", b"\x84\x94\x81", b"", b"delta", b"  "]
lines = []
size = 0
while size < 12 << 20:
    line = b" ".join(r.choice(words) for _ in range(r.randrange(0, 14)))
    line += r.choice([b"\r\n", b"\r\n", b"\n"])
    lines.append(line)
    size += len(line)
open(sys.argv[1], "wb").write(b"".join(lines))
EOF

clock_re='[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'

# Runs scrivel on big.txt into out.txt (the old output there first) in a
# fresh session, on two processors with "old"; the screen goes to
# $work/NAME.screen with the clock masked, the exit code to $code.
run_at_terminal() {  # NAME PATH LIMIT ARGS...
  local name=$1 path=$2 limit=$3
  shift 3
  local pin=""
  [ "$path" = old ] && pin="'$taskset' -c 0,1 "
  printf 'old output\r\n' >"$work/out.txt"
  start_pane "ulimit -f $limit && SCRIVEL_DRIVES='C=$work' PATH= $pin'$SCRIVEL_BINARY' big.txt out.txt /OVERWRITE$(quoted "$@")"
  code=$(wait_exit)
  screen_coloured | sed -E "s/$clock_re/hh:mm:ss/g" >"$work/$name.screen"
}

same_screens() {  # WHAT A B
  cmp -s "$work/$2.screen" "$work/$3.screen" ||
    fail "$1: the screens differ: $(diff "$work/$2.screen" "$work/$3.screen" | head -8 | cat -v)"
}

for options in "/Q7 /ZAPNULL" "" "/TO LF /MONO /Q1000" "/Q1"; do
  # shellcheck disable=SC2086 # the options are words
  run_at_terminal old "old" unlimited $options
  [ "$code" = 0 ] || fail "$options, a line at a time: exit $code"
  cp "$work/out.txt" "$work/old.out"
  # shellcheck disable=SC2086
  run_at_terminal ahead "ahead" unlimited $options
  [ "$code" = 0 ] || fail "$options, lines ahead: exit $code"
  same_screens "$options" old ahead
  cmp -s "$work/old.out" "$work/out.txt" || fail "$options: the outputs differ"
  grep -qE "hh:mm:ss: Done +processed +[0-9,]+ +Changed" "$work/ahead.screen" ||
    fail "$options: no Done line with counts: $(grep -v '^$' "$work/ahead.screen" | tail -3)"
done

# Escape typed before the run starts: taken at the first line. The run
# starts once the terminal has echoed the key (^[), which it does as the
# key comes into its input.
for path in old ahead; do
  rm -f "$own/go"
  start_pane "until [ -e '$own/go' ]; do sleep 0.05; done; SCRIVEL_DRIVES='C=$work' PATH= $([ $path = old ] && echo "'$taskset' -c 0,1 ")'$SCRIVEL_BINARY' big.txt esc.txt /OVERWRITE /Q5"
  key Escape
  wait_for "^[" || fail "Escape typed ahead, $path: the key was not echoed"
  touch "$own/go"
  code=$(wait_exit)
  [ "$code" = 254 ] || fail "Escape typed ahead, $path: exit $code"
  screen_coloured | sed -E "s/$clock_re/hh:mm:ss/g" >"$work/esc_$path.screen"
done
same_screens "Escape typed ahead" esc_old esc_ahead
grep -qx "Escape pressed.  Aborting..." "$work/esc_ahead.screen" || fail "Escape: no Escape line"

# 5 MB of the 12 MB output fit. Where the status line stands when the
# write fails depends on the clock, on either path: its counts aside.
for path in old ahead; do
  run_at_terminal "limit_$path" "$path" 5000 /Q7
  [ "$code" = 255 ] || fail "file-size limit, $path: exit $code"
  [ "$(cat "$work/out.txt")" = $'old output\r' ] || fail "file-size limit, $path: old output lost"
  grep -v '^$' "$work/limit_$path.screen" | tail -1 | grep -qF 'Error writing C:\OUT.TXT: File too large' ||
    fail "file-size limit, $path: last line $(grep -v '^$' "$work/limit_$path.screen" | tail -1)"
  sed -i -E 's/processed +[0-9,]+ +Changed lines +[0-9,]+/processed N Changed N/' \
    "$work/limit_$path.screen"
done
same_screens "file-size limit" limit_old limit_ahead

finish "status lines of lines converted ahead: the screens of a line at a time"
