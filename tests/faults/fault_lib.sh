# Shared helpers of the fault scripts (sourced, not a test of its own).
# Every script runs the built programs in a fresh temporary directory, as a
# user types them, and counts what went wrong; it exits 1 when anything did,
# 77 when a tool it needs is missing.

set -u
SCRIVEL_BIN="${SCRIVEL_BINARY:?SCRIVEL_BINARY names the scrivel program}"
export NO_COLOR=1 TERM=dumb
unset SCRIVEL QZ

failures=0
WORK="$(mktemp -d "${TMPDIR:-/tmp}/scrivel-faults.XXXXXX")"
mounts=()
cleanup() {
  local m
  # Only the script's own shell: a subshell ended by a signal before it
  # could exec its program runs this trap too, and must not clean up.
  [ "$BASHPID" = "$$" ] || return 0
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  chmod -R u+rwX "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# sanitized BINARY: true for a build with a sanitizer (its runtime is
# linked in statically by clang, or as a library by gcc), which reserves an
# address space far beyond any ulimit -v a test sets.
sanitized() {
  grep -qsE '^SCRIVEL_(SANITIZE|TSAN):BOOL=ON' "${BUILD_DIR:-/nonexistent}/CMakeCache.txt" ||
    grep -qaE '__(asan|tsan|msan)_init|AddressSanitizer|ThreadSanitizer|MemorySanitizer' "$1" 2> /dev/null ||
    ldd "$1" 2> /dev/null | grep -qE 'lib(asan|ubsan|tsan|msan)'
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

note() { echo "$*"; }

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# A fresh empty folder below the work directory; prints its path.
fresh_dir() {
  local d
  # On failure a name that does not exist, so that a `cd` to it fails
  # instead of leaving the caller where it was.
  d="$(mktemp -d "$WORK/$1.XXXX")" || d="$WORK/no-fresh-folder-$1"
  echo "$d"
}

# Text that every default run changes: a tab, trailing blanks, LF line ends.
# text_lines COUNT [SEED]
text_lines() {
  local count="$1" seed="${2:-0}" i
  for ((i = 0; i < count; i++)); do
    printf 'line %d of %s\tafter a tab   \n' "$i" "$seed"
  done
}

# expect_same FILE EXPECTED_FILE WHAT
expect_same() {
  if ! cmp -s "$1" "$2"; then fail "$3: $1 differs from what it should hold"; fi
}

# expect_absent GLOB... : no entry matches
expect_no_match() {
  local what="$1" dir="$2" pattern="$3" found
  found="$(find "$dir" -maxdepth 1 -name "$pattern" -print | head -5)"
  if [ -n "$found" ]; then fail "$what: left behind $(echo "$found" | tr '\n' ' ')"; fi
}

# Entries of a folder other than the names given (one per line).
unexpected_entries() {
  local dir="$1"; shift
  local keep=" $* " e
  for e in $(ls -A "$dir"); do
    case "$keep" in *" $e "*) ;; *) echo "$e" ;; esac
  done
}

# expect_lines_matching LOG REGEX COUNT WHAT
expect_line_count() {
  local n
  n="$(grep -cE "$2" "$1")"
  if [ "$n" -ne "$3" ]; then fail "$4: $n lines match '$2', expected $3 (log: $(tail -3 "$1" | tr '\n' '|'))"; fi
}

# A small file system of SIZE for full-disk cases: a tmpfs when this user
# may mount one, else nothing (the caller falls back to ulimit -f).
# small_disk DIR SIZE -> 0 when mounted
small_disk() {
  [ "$(id -u)" -eq 0 ] || return 1
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
  return 0
}

# The DOS form of a host path on drive C (the host root): C:\TMP\...
dos() { local p="${1//\//\\}"; echo "C:$p"; }

# Runs the command with standard output on a pipe whose reading end is
# closed already: the first write to it fails.
with_closed_stdout() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode)
PY
}

# A run held in the middle: held_stop BYTES COMMAND... runs the command in
# place of the calling subshell with the run-hold library preloaded in its
# stop mode (see tests/run_hold.cpp), so that the program stops itself once
# it has read more than BYTES of its files; wait_stopped PID waits (30 s at
# most) until it has. A signal sent then comes while the run is certainly
# going: signal_held PID SIGNAL sends it, lets the run go on and waits for
# its end, and returns its exit status.
hold_file="$WORK/hold"
held_stop() {
  local bytes="$1"
  shift
  exec env LD_PRELOAD="${RUN_HOLD_LIBRARY:?RUN_HOLD_LIBRARY names the run-hold library}" \
    RUN_HOLD_FILE="$hold_file" RUN_HOLD_MODE=stop RUN_HOLD_AFTER_BYTES="$bytes" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
}
wait_stopped() {
  local deadline=$((SECONDS + 30))
  until [ -s "$hold_file" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = T ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
  rm -f "$hold_file"  # for the next run
}
signal_held() {
  local pid="$1" status
  kill -s "$2" "$pid" 2>/dev/null
  kill -CONT "$pid" 2>/dev/null
  wait -f "$pid" 2>/dev/null
  status=$?
  # (a job's stop may be told after the continue: the wait is for the end)
  while [ "$status" -gt 128 ] && kill -0 "$pid" 2>/dev/null; do
    kill -CONT "$pid" 2>/dev/null
    wait -f "$pid" 2>/dev/null
    status=$?
  done
  return "$status"
}
