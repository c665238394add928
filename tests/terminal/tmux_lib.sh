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
# Files of the helpers themselves, kept out of the work folder that the
# tests look through.
own=$(mktemp -d)
socket_base="$(basename "$0" .sh)-$$-$RANDOM"
socket=$socket_base
servers=0
failures=0

# tmux on this test's own server.
tm() { tmux -L "$socket" "$@"; }

cleanup() {
  # Only the script's own shell: a subshell ended by a signal before it
  # could exec its program runs this trap too, and must not clean up.
  [ "$BASHPID" = "$$" ] || return 0
  tm kill-server >/dev/null 2>&1
  rm -rf "$work" "$own"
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

# A run held at its looks for a key. The words of held_run, put before the
# program in the command of start_pane, preload the run-hold library
# (RUN_HOLD_LIBRARY, see tests/run_hold.cpp): from its first look for a key
# on (or from the first once it has read more than AFTER_BYTES of its
# files), every look of the run waits until a key is typed. So the run is
# still going whenever the test acts, however fast the machine: step types
# a key that the run ignores and waits for the next look, and Escape typed
# while the run is held is taken at that very look.
hold_file=$own/holds
held_run() {  # [AFTER_BYTES]
  : "${RUN_HOLD_LIBRARY:?RUN_HOLD_LIBRARY must name the run-hold library}"
  rm -f "$hold_file"
  # (the sanitizers' runtime would refuse to come after a preloaded library)
  printf "LD_PRELOAD='%s' RUN_HOLD_FILE='%s'%s ASAN_OPTIONS='%s'" "$RUN_HOLD_LIBRARY" "$hold_file" \
    "${1:+ RUN_HOLD_AFTER_BYTES=$1}" "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}
holds() { if [ -f "$hold_file" ]; then grep -c '' "$hold_file"; else echo 0; fi; }
held_at_least() { [ "$(holds)" -ge "$1" ] || program_ended; }
# Waits until the run is held for the nth time (1 by default); false when
# it ended or was not held in time.
wait_held() {
  local n=${1:-1}
  poll held_at_least "$n" && [ "$(holds)" -ge "$n" ] && return 0
  echo "the run was not held (holds: $(holds), ended: $(program_ended && echo yes || echo no))"
  return 1
}
# Lets the held run go on to its next look for a key. Each hold lasts at
# least 60 ms: at the next look everything the run drew before is sent to
# the terminal (its console sends what waits once it is 50 ms old), and a
# status line is due again (drawn at most every 40 ms).
step() {
  local n
  n=$(holds)
  sleep 0.06
  key x
  wait_held $((n + 1))
}
# Steps the held run on until the command succeeds; the run stays held.
# False when it has not succeeded within wait_seconds.
step_until() {
  local deadline=$((SECONDS + ${wait_seconds:-20}))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    step || return 1
  done
}
