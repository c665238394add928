# Shared helpers of the hexesc fault scripts (sourced, not a test of its
# own), on top of fault_lib.sh.

source "$(dirname "${BASH_SOURCE[0]}")/fault_lib.sh"
BIN="${HEXESC_BINARY:-}"
[ -n "$BIN" ] && [ -x "$BIN" ] || { echo "HEXESC_BINARY does not name the hexesc program"; exit 77; }

source "$(dirname "${BASH_SOURCE[0]}")/dos_text.sh"

# no_temp DIR WHAT: no temporary file of hexesc is left in DIR.
no_temp() {
  local left
  left="$(find "$1" -maxdepth 1 -name 'hexesc-*' | head -3)"
  [ -z "$left" ] || fail "$2: left behind $left"
}

# Owner, group, mode, size and checksum of a file, not following a link.
state_of() {
  if [ -L "$1" ]; then echo "link $(stat -c '%u %g' "$1") -> $(readlink "$1")"; return; fi
  echo "$(stat -c '%u %g %a %s %h' "$1" 2> /dev/null) $(cksum "$1" 2> /dev/null | cut -d' ' -f1)"
}

# strace with its arguments. A sanitizer build's leak check cannot run
# under ptrace: it is left out of traced runs (the untraced ones keep it).
traced() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace "$@"
}

# True when strace may trace and inject here.
strace_works() {
  command -v strace > /dev/null && strace -f -o /dev/null -e inject=getpid:retval=1 true 2> /dev/null
}

# True while the process PID runs (a zombie has ended).
alive() { [ -r "/proc/$1/status" ] && ! grep -qE '^State:\s+Z' "/proc/$1/status" 2> /dev/null; }

# run_stopped SYSCALL N COMMAND...: starts COMMAND in the background under
# strace, which stops it with SIGSTOP as the Nth SYSCALL of one of its
# threads returns (strace counts each thread apart), and waits until
# strace has seen every thread of it stopped. Sets TRACER (strace's process) and STOPPED (the program's).
# Returns 1 when the program ended before it got that far, 2 when it was
# not held within 30 s (then it is killed, so that nothing waits on it).
run_stopped() {
  local call="$1" n="$2" i tid
  shift 2
  : > "$WORK/stop.trace"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -o "$WORK/stop.trace" -e trace="$call" -e inject="$call":signal=STOP:when="$n" "$@" &
  TRACER=$!
  STOPPED=""
  for ((i = 0; i < 3000; i++)); do  # 30 s, against a hang only
    # The program is the process of the thread whose stop strace names.
    if [ -z "$STOPPED" ]; then
      tid="$(grep -m1 -- '--- stopped by SIGSTOP ---' "$WORK/stop.trace" | cut -d' ' -f1)"
      [ -n "$tid" ] && STOPPED="$(sed -n 's/^Tgid:[[:space:]]*//p' "/proc/$tid/status" 2> /dev/null)"
    fi
    [ -n "$STOPPED" ] && all_stopped "$STOPPED" && return 0
    alive "$TRACER" || return 1
    sleep 0.01
  done
  fail "run_stopped: $* did not stop at $call $n within 30 s"
  end_traced
  return 2
}

# end_traced: kills the program run by run_stopped and its strace, and waits
# for strace's end (30 s at most: a kill that does not end it is a failure).
end_traced() {
  local i
  [ -n "$STOPPED" ] && kill -9 "$STOPPED" 2> /dev/null
  pkill -9 -P "$TRACER" 2> /dev/null
  for ((i = 0; i < 3000; i++)); do
    alive "$TRACER" || break
    sleep 0.01
  done
  alive "$TRACER" && { fail "strace did not end after the kill"; kill -9 "$TRACER" 2> /dev/null; }
  wait "$TRACER" 2> /dev/null
}

# True when the program PID is held: strace has seen the SIGSTOP stop it
# and every thread of it is stopped (a thread that is ending stops no more).
# Under load strace may not name the stop of each thread, for one started
# or ending as the stop came: the state of each is asked of the kernel.
all_stopped() {
  local task state
  grep -q -- '--- stopped by SIGSTOP ---' "$WORK/stop.trace" || return 1
  for task in /proc/"$1"/task/*; do
    state="$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "$task/status" 2> /dev/null)"
    case "$state" in
      t | T | Z | X | "") ;;
      *) return 1 ;;
    esac
  done
}

# resume: lets the program held by run_stopped go on and waits for its end;
# returns its exit code.
resume() {
  kill -CONT "$STOPPED"
  wait "$TRACER"
}
