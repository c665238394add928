#!/usr/bin/env bash
# The Unix mode at a terminal: no screen is cleared or drawn, a run that has
# taken more than a second shows its progress on one line of standard error,
# and a message takes that line away, so the screen ends with the message
# alone. The run is held (stopped) after its first file until well past a
# second, so the progress is due however fast the machine is.
source "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?}" "${RUN_HOLD_LIBRARY:?}"

mkdir "$work/out"
python3 -c 'import sys; sys.stdout.write("a line of text\r\n" * 8000)' >"$work/f1.txt"
cp "$work/f1.txt" "$work/f2.txt"
cp "$work/f1.txt" "$work/f3.txt"
size=$(stat -c %s "$work/f1.txt")

# f1 is looked at and converted (twice its size read), then the run stops.
start_pane "clear; SCRIVEL=/-I LD_PRELOAD='$RUN_HOLD_LIBRARY' RUN_HOLD_FILE='$own/hold' \
RUN_HOLD_MODE=stop RUN_HOLD_AFTER_BYTES=$((2 * size)) \
ASAN_OPTIONS='${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0' \
'$SCRIVEL_BINARY' --unix f1.txt f2.txt f3.txt missing.txt out"
pane_pid=$(tm display-message -p -t "$session" '#{pane_pid}')
stopped() {
  local pid
  pid=$(ps -o pid= --ppid "$pane_pid" | head -1 | tr -d ' ')
  [ -s "$own/hold" ] && [ -n "$pid" ] && [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ] && echo "$pid"
}
poll stopped >/dev/null || fail "the run was not held"
pid=$(stopped)
tm pipe-pane -t "$session" -o "cat >>'$own/raw'"
# The progress is due once the run has taken a second; held longer than
# that, it is certainly due at the next file.
sleep 1.5
kill -CONT "$pid"
[ "$(wait_exit)" = 1 ] || fail "exit status: the missing file makes it 1"
grep -aq 'scrivel: [1-4] of 4 files' "$own/raw" || fail "no progress line was shown"
[ "$(screen | grep -c .)" = 1 ] && row_is 1 "scrivel: missing.txt: No such file or directory" ||
  fail "the screen ends with the message alone"
[ "$(ls "$work/out" | tr '\n' ' ')" = "f1.txt f2.txt f3.txt " ] || fail "outputs: $(ls "$work/out")"

finish "the Unix mode at a terminal: progress and messages as expected"
