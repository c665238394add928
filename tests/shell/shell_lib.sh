# Shared part of the shell tests, sourced by each *_shell.sh script: a work
# folder removed at the end, counting of failed checks, and the programs
# under test (SCRIVEL_BINARY, HEXESC_BINARY, SOURCE_DIR, BUILD_DIR come from
# CTest; run by hand, the build folder of the checkout is used).

set -u
SOURCE_DIR=${SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
BUILD_DIR=${BUILD_DIR:-$SOURCE_DIR/build}
SCRIVEL_BINARY=${SCRIVEL_BINARY:-$BUILD_DIR/scrivel}
HEXESC_BINARY=${HEXESC_BINARY:-$BUILD_DIR/hexesc}
# The tests read what the programs write, not what a terminal would show.
export NO_COLOR=1
unset SCRIVEL QZ SCRIVEL_DRIVES

work=$(mktemp -d)
failures=0
# (only in the script's own shell, not in a subshell ended by a signal)
trap '[ "$BASHPID" = "$$" ] && rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check DESCRIPTION COMMAND...: runs the command, a failure when it fails.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# same_file DESCRIPTION EXPECTED ACTUAL: the two files hold the same bytes.
same_file() {
  if ! cmp -s "$2" "$3"; then
    fail "$1"
    cmp "$2" "$3" | head -3
  fi
}

# expect_status DESCRIPTION WANTED GOT
expect_status() {
  [ "$3" -eq "$2" ] || fail "$1: exit $3, wanted $2"
}

# expect_bytes DESCRIPTION FILE PRINTF-FORMAT: FILE holds exactly those bytes.
expect_bytes() {
  printf "$3" >"$work/expected.bin"
  if ! cmp -s "$work/expected.bin" "$2"; then
    fail "$1"
    echo "--- got:"
    od -c "$2" | head -5
    echo "--- wanted:"
    od -c "$work/expected.bin" | head -5
  fi
}

# expect_lines DESCRIPTION FILE LINE...: FILE holds exactly those lines.
expect_lines() {
  local what=$1 file=$2
  shift 2
  local wanted
  wanted=$(printf '%s\n' "$@")
  if [ "$(cat "$file")" != "$wanted" ]; then
    fail "$what"
    echo "--- got:"
    cat "$file"
    echo "--- wanted:"
    echo "$wanted"
  fi
}

# Ends the script: 1 when a check failed, else 0.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
