#!/usr/bin/env bash
# Outputs held in memory while work goes behind, whose file is made later
# on the main thread, into a folder where no file can be made: a large
# output (made at its first full buffer), one that is to get its input's
# time (made at once), small ones beside them. The DOS mode ends the run at
# the output's own moment, its error line right after its Output line; the
# Unix mode names each file once, in order, and goes on. Nothing is left in
# the folder either way.
source "$(dirname "$0")/fault_lib.sh"

# Run by a user who may not write the folder: this one, or nobody when
# root (who may write anywhere).
runner=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv > /dev/null || {
    echo "root without setpriv: skipped"
    exit 77
  }
  p="$(dirname "$SCRIVEL_BIN")"
  while [ "$p" != / ]; do
    case "$(stat -c %A "$p" | cut -c10)" in
      x | t) ;;
      *)
        echo "the program is out of another user's reach: skipped"
        exit 77
        ;;
    esac
    p="$(dirname "$p")"
  done
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod a+rx "$WORK"
fi

# The large file is far past one output buffer, with LF line ends that every
# run changes.
make_inputs() {  # FOLDER LARGE-NAME SMALL-NAMES...
  local in="$1" large="$2" name
  shift 2
  mkdir -p "$in"
  yes 'a line of text that the run converts' | head -n 20000 > "$in/$large"
  for name in "$@"; do text_lines 12 "$name" > "$in/$name"; done
}

# case: label | options | the large input | the small ones
cases=(
  "large first||a.txt|b.txt c.txt"
  "large between small ones||b.txt|a.txt c.txt"
  "small, keeping the input's time|/KEEPDATE|c.txt|a.txt b.txt"
)
for row in "${cases[@]}"; do
  IFS='|' read -r label options large small <<< "$row"
  d="$(fresh_dir held)"
  chmod a+rx "$d"
  # shellcheck disable=SC2086
  make_inputs "$d/in" "$large" $small
  mkdir "$d/out"
  chmod a-w "$d/out"
  first="$(ls "$d/in" | head -1)"

  # The DOS mode: the first output's creation ends the run, at its moment.
  # shellcheck disable=SC2086
  (cd "$d" && exec "${runner[@]}" "$SCRIVEL_BIN" "$(dos "$d/in")\\*.txt" "$(dos "$d/out")" $options \
    > "$d/dos.log" 2>&1 < /dev/null)
  rc=$?
  [ "$rc" -eq 255 ] || fail "$label, DOS mode: exit $rc, wanted 255"
  tail -2 "$d/dos.log" | head -1 | grep -qi "^Output file: .*OUT\\\\${first}" ||
    fail "$label, DOS mode: the error does not follow ${first}'s Output line: $(tail -2 "$d/dos.log" | tr '\n' '|')"
  tail -1 "$d/dos.log" | grep -qi "^Error creating .*OUT\\\\${first}: Permission denied$" ||
    fail "$label, DOS mode: last line $(tail -1 "$d/dos.log")"
  [ -z "$(ls -A "$d/out")" ] || fail "$label, DOS mode: left $(ls -A "$d/out" | tr '\n' ' ')"

  # The Unix mode: every file named once, in order; the run goes on.
  unix_options=()
  [ -n "$options" ] && unix_options=(--keep-date)
  (cd "$d" && exec "${runner[@]}" "$SCRIVEL_BIN" --unix "${unix_options[@]}" in/*.txt out/ \
    > "$d/unix.out" 2> "$d/unix.err" < /dev/null)
  rc=$?
  [ "$rc" -eq 1 ] || fail "$label, Unix mode: exit $rc, wanted 1"
  expected="$(for f in $(ls "$d/in"); do echo "scrivel: out/$f: Permission denied"; done)"
  [ "$(cat "$d/unix.err")" = "$expected" ] ||
    fail "$label, Unix mode: standard error $(tr '\n' '|' < "$d/unix.err")"
  [ -s "$d/unix.out" ] && fail "$label, Unix mode: standard output $(head -c 200 "$d/unix.out")"
  [ -z "$(ls -A "$d/out")" ] || fail "$label, Unix mode: left $(ls -A "$d/out" | tr '\n' ' ')"
  chmod u+w "$d/out"
done

finish
