# Shared part of the terminal tests, sourced by each *_tmux.sh script: a tmux
# server of its own, a work folder removed at the end, counting of failed
# checks, and waits that poll the screen (or a file, or the terminal mode)
# until the expected state shows, so a loaded machine makes a test slower
# but never fails it.
#
# Set before sourcing (optional):
#   session       name of the tmux session the helpers act on (default t)
# Set while running (optional):
#   rows          height of the next session started by start_pane (25)
#   columns       width of the next session started by start_pane (80)
#   wait_seconds  how long a poll waits before it gives up (20)
#
# Exits with 77 (the test is skipped) when tmux is missing.

command -v tmux >/dev/null 2>&1 || { echo "tmux is missing"; exit 77; }

session=${session:-t}
work=$(mktemp -d)
socket_base="$(basename "$0" .sh)-$$-$RANDOM"
socket=$socket_base
servers=0
failures=0

# tmux on this test's own server.
tm() { tmux -L "$socket" "$@"; }

cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: 1 with the number of failed checks, else 0 with the text.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1"
  exit 0
}

screen() { tm capture-pane -p -t "$session" 2>/dev/null; }
screen_coloured() { tm capture-pane -p -e -t "$session" 2>/dev/null; }
key() { tm send-keys -t "$session" "$@"; }

# Line n (1-based) of the screen.
row() { screen | sed -n "${1}p"; }

# Number of the first screen line holding the fixed text (0 when none).
row_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1 | grep . || echo 0; }

# Conditions for poll.
screen_has() { screen | grep -qF -- "$1"; }
row_is() { [ "$(row "$1")" = "$2" ]; }
row_has() { row "$1" | grep -qF -- "$2"; }
row_matches() { row "$1" | grep -qE -- "$2"; }
count_is() { [ "$(screen | grep -cF -- "$2")" = "$1" ]; }
# True once the process has ended (a zombie counts as ended).
process_gone() {
  ! kill -0 "$1" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}
# True when the process in the foreground of the pane has the name.
foreground_is() { [ "$(tm display-message -p -t "$session" '#{pane_current_command}' 2>/dev/null)" = "$1" ]; }

# Runs the command again every 0.1 s until it succeeds; false when it has not
# succeeded within wait_seconds. The time limit is on the clock, not a count
# of tries, so slow captures on a loaded machine do not stretch it.
poll() {
  local deadline=$((SECONDS + ${wait_seconds:-20}))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Waits until the screen shows the fixed text; false (with the screen shown)
# when it does not.
wait_for() {
  poll screen_has "$1" && return 0
  echo "timed out waiting for: $1"
  screen
  return 1
}

# The pane title set once the command of start_pane has ended. The terminal
# handles the title change in order with the program's output, so when the
# pane shows it, everything the program wrote is on the screen.
end_title="terminal-test-ended-$$"

# The arguments, each in single quotes, for a shell command line.
quoted() {
  local a out=""
  for a in "$@"; do out+=" '${a//\'/\'\\\'\'}'"; done
  printf '%s' "$out"
}

# Starts a fresh session ($columns or 80 columns, $rows or 25 rows) that runs the shell
# command in the work folder, then keeps the pane open. Each session gets a
# server of its own: a new session started while the last server is still
# shutting down would be lost with it.
start_pane() {
  tm kill-server >/dev/null 2>&1
  servers=$((servers + 1))
  socket="$socket_base-$servers"
  rm -f "$work/rc"
  tm -f /dev/null new-session -d -s "$session" -x "${columns:-80}" -y "${rows:-25}" \
    "cd '$work' && $1; echo \$? > '$work/rc'; printf '\\033]2;%s\\033\\\\' '$end_title'; sleep 600"
}

program_ended() {
  [ -s "$work/rc" ] &&
    [ "$(tm display-message -p -t "$session" '#{pane_title}' 2>/dev/null)" = "$end_title" ]
}

# Waits until the command of start_pane has ended and its output is all on
# the screen, and prints its exit code ("timeout" when it does not end).
wait_exit() {
  if wait_seconds=${exit_wait_seconds:-30} poll program_ended; then
    cat "$work/rc"
  else
    echo timeout
  fi
}
