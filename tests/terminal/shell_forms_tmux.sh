#!/usr/bin/env bash
# scrivel from a Unix shell in a real terminal: NO_COLOR leaves the colours
# out; on a terminal smaller than 80x25 the usage help and the code table
# page by the terminal's height and lose no line; with "-" as the input the
# keys come from the terminal, and with "-" as the output the messages are
# plain lines on standard error.
set -u

session=shell
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

run_in_pane() { start_pane "export SCRIVEL_DRIVES='C=$work'; $1"; }
prompt="-- press any key"

# ---------------------------------------------------------------- NO_COLOR
printf 'one\ttab\n' >"$work/in.txt"
for setting in "NO_COLOR=1" "NO_COLOR=" ""; do
  rm -f "$work/out.txt"
  run_in_pane "$setting '$SCRIVEL_BINARY' in.txt out.txt /-L"
  code=$(wait_exit)
  [ "$code" = 0 ] || fail "$setting: exit code $code"
  if screen_coloured | grep -qE $'\x1b\\[[0-9;]*(9[0-7]|3[0-7]|1)m'; then coloured=yes; else coloured=no; fi
  case "$setting" in
    NO_COLOR=1) [ "$coloured" = no ] || fail "NO_COLOR=1 still shows colours" ;;
    *) [ "$coloured" = yes ] || fail "'$setting' shows no colours" ;;
  esac
done
# /COLOR on the command line wins over NO_COLOR.
run_in_pane "NO_COLOR=1 '$SCRIVEL_BINARY' in.txt out.txt /OVERWRITE /COLOR /-L"
[ "$(wait_exit)" = 0 ] || fail "NO_COLOR with /COLOR did not run"
screen_coloured | grep -qE $'\x1b\\[[0-9;]*(9[0-7]|3[0-7]|1)m' || fail "/COLOR after NO_COLOR shows no colours"

# ---------------------------------------------------------------- small terminal
# Every line that the redirected run prints shows on some page, in order,
# and every page holds at most the terminal's height.
pages_of() {
  local request=$1 previous="" page lines
  : >"$work/pages.txt"
  columns=60 rows=15 run_in_pane "'$SCRIVEL_BINARY' '$request'"
  for _ in $(seq 1 40); do
    poll eval 'screen_has "$prompt" || program_ended' || break
    page=$(tm capture-pane -p -t "$session")
    if ! grep -qF -- "$prompt" <<<"$page"; then
      # The last page: the program has ended.
      sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' <<<"$page" >>"$work/pages.txt"
      return 0
    fi
    lines=$(grep -nF -- "$prompt" <<<"$page" | head -1 | cut -d: -f1)
    [ "$lines" -le 15 ] || fail "$request: prompt below the bottom row"
    head -n $((lines - 1)) <<<"$page" >>"$work/pages.txt"
    previous=$(tm capture-pane -p -t "$session" | head -1)
    key Space
    poll eval '[ "$(tm capture-pane -p -t "$session" | head -1)" != "$previous" ] || program_ended' ||
      fail "$request: the page did not change"
  done
  fail "$request: did not come to an end"
}
for request in "/?" "/?HEX"; do
  pages_of "$request"
  (cd "$work" && SCRIVEL_DRIVES="C=$work" "$SCRIVEL_BINARY" "$request" </dev/null >"$work/plain.txt")
  # Lines wider than the terminal take two rows: compared without blanks
  # and line ends, the pages hold every character, in order.
  [ "$(tr -d ' \n' <"$work/plain.txt")" = "$(tr -d ' \n' <"$work/pages.txt")" ] ||
    fail "$request at 60x15 does not show every line"
  [ "$(grep -c '' "$work/pages.txt")" -gt "$(grep -c '' "$work/plain.txt")" ] ||
    fail "$request at 60x15: no line took two rows"
done
[ "$(wait_exit)" = 255 ] || fail "/?HEX at 60x15 did not end with 255"

# ---------------------------------------------------------------- standard streams
# The data come from the pipe, the answer to the prompt from the terminal.
printf 'old\n' >"$work/out.txt"
run_in_pane "printf 'from pipe\\n' | '$SCRIVEL_BINARY' - out.txt /-L"
wait_for "Overwrite or Quit (O,Q)?" || fail "- input: no overwrite prompt"
key O
code=$(wait_exit)
[ "$code" = 0 ] || fail "- input: exit code $code after O"
[ "$(cat "$work/out.txt")" = $'from pipe\r\n\x1a' ] || fail "- input: out.txt is not the converted pipe"

# Typed at the terminal, the text ends with Ctrl-D as for any program.
rm -f "$work/out.txt"
run_in_pane "'$SCRIVEL_BINARY' - out.txt /-L"
key "typed line" Enter C-d
code=$(wait_exit)
[ "$code" = 0 ] || fail "- typed: exit code $code"
[ "$(cat "$work/out.txt")" = $'typed line\r\n\x1a' ] || fail "- typed: out.txt is not the typed line"

# With the output on standard output the terminal keeps what it showed: the
# messages come as plain lines on standard error.
run_in_pane "echo before-the-run; printf 'a\\r\\n' | '$SCRIVEL_BINARY' - - /TO LF /-EOF >'$work/stream.out'"
code=$(wait_exit)
[ "$code" = 0 ] || fail "- -: exit code $code"
screen_has "before-the-run" || fail "- -: the screen was cleared"
screen_has "Input file:  -" || fail "- -: no messages on the terminal"
screen_coloured | grep -q $'\x1b\\[[0-9;]*[HJ]' && fail "- -: messages drawn as a screen"
[ "$(od -An -c "$work/stream.out" | tr -d ' ')" = 'a\n' ] || fail "- -: standard output is not a LF"

finish "shell forms in a terminal: all checks passed"
