#!/usr/bin/env bash
# Large outputs written behind the conversion while the console draws on a
# real 80x25 terminal.
#
# The console layer's probe writes 2 MB in pieces of 50,000 bytes, drawing a
# status line in colour after each piece and a line after every third (the
# screen scrolls), once into a staged output (its blocks written behind) and
# once into an output written as it goes. Both screens are the same, cell for
# cell and colour for colour: after a whole run, when a file-size limit stops
# the writes partway (the error line follows the last piece drawn before the
# failing block went out; nothing drawn after that moment shows), and when a
# key is typed after that moment (it is not taken: the failure comes first).
#
# scrivel at the terminal on a 75 MB text: a whole run writes what a
# redirected run writes; a file-size limit, Escape and the ending signals in
# the middle of the file end the run as they do, keep the old output and
# leave no temporary file.
set -u

session=wb
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"
probe=${CONSOLE_PROBE:-}
[ -x "$probe" ] || { echo "CONSOLE_PROBE is not set to the probe program"; exit 1; }

# ------------------------------------------------------------- the probe
# Runs the probe's writes in a fresh folder of the work folder with a
# file-size limit (kilobytes, or unlimited); the screen goes to
# $work/NAME.screen, the exit code to $code. With WAITPIECE a key is typed
# once the first piece is drawn.
probe_writes() {  # NAME KIND LIMIT [WAITPIECE]
  local name=$1 kind=$2 limit=$3 wait=${4:-}
  rm -rf "$work/$name" && mkdir "$work/$name"
  local args="writes $kind 40" after=""
  if [ -n "$wait" ]; then
    args+=" $wait '$work/$name.ready'"
    # A key the probe did not take is there for the shell after it.
    after="; c=\$?; read -r -s -n 1 -t 2 k && echo left >'$work/$name.left'; (exit \$c)"
  fi
  start_pane "cd '$work/$name' && ulimit -f $limit && '$probe' $args$after"
  if [ -n "$wait" ]; then
    poll test -s "$work/$name.ready" || fail "$name: the probe did not wait for the key"
    key Escape
  fi
  code=$(wait_exit)
  screen_coloured >"$work/$name.screen"
}

same_screens() {  # WHAT A B
  cmp -s "$work/$2.screen" "$work/$3.screen" ||
    fail "$1: the screens differ: $(diff "$work/$2.screen" "$work/$3.screen" | head -8 | cat -v)"
}

probe_writes whole_direct direct unlimited
[ "$code" = 0 ] || fail "probe, whole run written as it goes: exit $code"
probe_writes whole_behind staged unlimited
[ "$code" = 0 ] || fail "probe, whole run written behind: exit $code"
same_screens "probe, whole run" whole_direct whole_behind
grep -q "DONE" "$work/whole_behind.screen" || fail "probe, whole run: no DONE line"
cmp -s "$work/whole_direct/out.txt" "$work/whole_behind/out.txt" ||
  fail "probe, whole run: the outputs differ"
[ "$(stat -c %s "$work/whole_behind/out.txt")" = 2000000 ] || fail "probe, whole run: short output"
[ "$(ls -A "$work/whole_behind")" = out.txt ] ||
  fail "probe, whole run: left $(ls -A "$work/whole_behind" | tr '\n' ' ')"

# 977 KB (1,000,448 bytes): the fifth block of writes fails.
probe_writes limit_direct direct 977
[ "$code" = 255 ] || fail "probe, limit, written as it goes: exit $code"
grep -qF "Error writing OUT.TXT: File too large" "$work/limit_direct.screen" ||
  fail "probe, limit: no error line: $(grep -v '^$' "$work/limit_direct.screen" | tail -2)"
probe_writes limit_behind staged 977
[ "$code" = 255 ] || fail "probe, limit, written behind: exit $code"
same_screens "probe, limit" limit_direct limit_behind
[ -z "$(ls -A "$work/limit_behind")" ] ||
  fail "probe, limit: left $(ls -A "$work/limit_behind" | tr '\n' ' ')"

# A key typed early and looked for only at piece 28, after the failing
# block was handed over (piece 26) and before the next hand-over: the
# failure is shown, the key is not taken.
probe_writes key_behind staged 977 28
[ "$code" = 255 ] || fail "probe, key after the failing block: exit $code"
same_screens "probe, key after the failing block" limit_direct key_behind
grep -q "KEY TAKEN" "$work/key_behind.screen" && fail "probe: the key was taken before the failure"
[ -s "$work/key_behind.left" ] || fail "probe: the key typed after the failing block was taken"

# ------------------------------------------------------------- scrivel
run=$work/s
mkdir "$run"
python3 - "$run/big.txt" <<'EOF' 2>/dev/null || awk 'BEGIN { for (i = 0; i < 3000000; i++) printf "line %d with\ta tab   \r\n", i }' >"$run/big.txt"
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b"".join(b"line %d with\ta tab   \r\n" % i for i in range(3000000)))
EOF
"$SCRIVEL_BINARY" "$run/big.txt" "$run/ref.txt" /TO LF /Q >/dev/null 2>&1 ||
  fail "the redirected reference run failed"
# The ordinary lines of big.txt are converted on several threads: each line
# of slow.txt holds a backspace, which is resolved a line at a time.
sed 's/tab /tab_\x08/' "$run/big.txt" >"$run/slow.txt"

start() {  # LIMIT ARGS...: scrivel in a fresh session, drive C its folder
  local limit=$1
  shift
  start_pane "cd '$run' && ulimit -f $limit && ${hold:-}SCRIVEL_DRIVES='C=$run' PATH= '$SCRIVEL_BINARY'$(quoted "$@")"
}
# The same, the run held at its looks for a key (see held_run) until a
# status line shows: it is in the middle of the file, and stays there
# until the key or the signal comes.
start_held_in_middle() {  # ARGS...
  hold="$(held_run) " start unlimited "$@"
  wait_held || fail "the run of $* was not held"
  step_until screen_has "Lines processed" || fail "no status line in the run of $*: $(screen)"
}
# Only the input, the reference and the output are left.
only_expected_entries() {
  local left
  left=$(ls -A "$run" | grep -vxE 'big\.txt|slow\.txt|ref\.txt|out\.txt')
  [ -z "$left" ] || fail "$1: left $(echo "$left" | tr '\n' ' ')"
}
old_output() { printf 'old output\r\n' >"$run/out.txt"; }
old_output_kept() {
  [ "$(cat "$run/out.txt")" = $'old output\r' ] || fail "$1: the old output was not kept"
}
# The program's last line on the screen.
last_line() { screen | grep -v '^$' | tail -1; }

start unlimited big.txt out.txt /TO LF
code=$(wait_exit)
[ "$code" = 0 ] || fail "scrivel, whole run: exit $code"
cmp -s "$run/out.txt" "$run/ref.txt" || fail "scrivel, whole run: not the redirected run's output"
screen | grep -qE ': Done  processed +3,000,000 ' || fail "scrivel, whole run: no Done line"
only_expected_entries "scrivel, whole run"

# 20 MB of the 66 MB output fit.
old_output
start 20000 big.txt out.txt /TO LF /OVERWRITE
code=$(wait_exit)
[ "$code" = 255 ] || fail "scrivel, file-size limit: exit $code"
[ "$(last_line)" = 'Error writing C:\OUT.TXT: File too large' ] ||
  fail "scrivel, file-size limit: last line $(last_line)"
[ "$(screen | grep -c '^Error')" = 1 ] || fail "scrivel, file-size limit: not one error line"
screen | grep -v '^$' | tail -2 | head -1 | grep -qE ': (Lines processed|Reading) ' ||
  fail "scrivel, file-size limit: no status line above the error"
old_output_kept "scrivel, file-size limit"
only_expected_entries "scrivel, file-size limit"

# Escape in the middle of the file.
old_output
start_held_in_middle slow.txt out.txt /TO LF /OVERWRITE /Q1
key Escape
code=$(wait_exit)
[ "$code" = 254 ] || fail "scrivel, Escape: exit $code"
screen | grep -qx "Escape pressed.  Aborting..." || fail "scrivel, Escape: no Escape line"
old_output_kept "scrivel, Escape"
only_expected_entries "scrivel, Escape"

# The ending signals in the middle of the file.
for signal in TERM INT HUP; do
  old_output
  start_held_in_middle slow.txt out.txt /TO LF /OVERWRITE /Q1
  pane=$(tm display-message -p -t "$session" '#{pane_pid}')
  pid=$(pgrep -P "$pane" -x scrivel | head -1)
  [ -n "$pid" ] && kill -"$signal" "$pid"
  code=$(wait_exit)
  case $signal in TERM) want=143 ;; INT) want=130 ;; HUP) want=129 ;; esac
  [ "$code" = "$want" ] || fail "scrivel, SIG$signal: exit $code, expected $want"
  old_output_kept "scrivel, SIG$signal"
  only_expected_entries "scrivel, SIG$signal"
done

finish "large outputs written behind at a terminal: as written on the main thread"
