#!/usr/bin/env bash
# scrivel under a full disk (a small tmpfs when this user may mount one,
# otherwise a file-size limit), /dev/full and closed pipes, for every kind
# of output: a named output, the outputs of many files, /REPLACE and the
# change report. Whatever fails, the old output and the input stay as they
# were, no partial file is left, and one line names the file and the error.
source "$(dirname "$0")/fault_lib.sh"

LIMIT_KB=48
if [ "${FAULT_DISK:-}" != ulimit ] && small_disk "$WORK/disk" 128k; then
  MODE=tmpfs
else
  MODE=ulimit
  mkdir -p "$WORK/disk"
fi
note "full disk by $MODE"

# Runs scrivel (the arguments) in the current folder with the disk limit.
run_limited() {
  if [ "$MODE" = tmpfs ]; then
    "$SCRIVEL_BIN" "$@"
  else
    (ulimit -f "$LIMIT_KB"; exec "$SCRIVEL_BIN" "$@")
  fi
}

# An input whose converted form fits neither the tmpfs nor the size limit.
big_input() { text_lines 5000 "$2" > "$1"; }

ERROR_LINE='^Error (writing|creating|closing) .*(No space left on device|File too large)'

check_named_output() {
  local src; src="$(fresh_dir named)"
  local out="$WORK/disk/named"; mkdir -p "$out"
  big_input "$src/big.txt" 1
  printf 'old output\r\n' > "$out/big.txt"; cp "$out/big.txt" "$src/old.ref"
  (cd "$src" && run_limited big.txt "$(dos "$out/big.txt")" /OVERWRITE > log 2>&1); local rc=$?
  [ "$rc" -eq 255 ] || fail "named output on a full disk: exit $rc, expected 255"
  expect_same "$out/big.txt" "$src/old.ref" "named output on a full disk keeps the old output"
  [ -z "$(unexpected_entries "$out" big.txt)" ] || fail "named output on a full disk left $(unexpected_entries "$out" big.txt)"
  expect_line_count "$src/log" "$ERROR_LINE" 1 "named output on a full disk"
  grep -qiE "^Error .*BIG\.TXT" "$src/log" || fail "named output on a full disk: the error line does not name BIG.TXT"
  rm -rf "$out"
}

check_many_outputs() {
  local src; src="$(fresh_dir many)"
  local out="$WORK/disk/many"; mkdir -p "$out"
  local f
  for f in a b c; do
    big_input "$src/$f.txt" "$f"
    printf 'old %s\r\n' "$f" > "$out/$f.txt"
    cp "$out/$f.txt" "$src/$f.ref"
  done
  (cd "$src" && run_limited '*.txt' "$(dos "$out")" /OVERWRITE > log 2>&1); local rc=$?
  [ "$rc" -eq 255 ] || fail "many outputs on a full disk: exit $rc, expected 255"
  for f in a b c; do expect_same "$out/$f.txt" "$src/$f.ref" "many outputs on a full disk keep old $f.txt"; done
  [ -z "$(unexpected_entries "$out" a.txt b.txt c.txt)" ] || fail "many outputs on a full disk left $(unexpected_entries "$out" a.txt b.txt c.txt)"
  expect_line_count "$src/log" "$ERROR_LINE" 1 "many outputs on a full disk"
  rm -rf "$out"
}

check_replace() {
  local dir="$WORK/disk/replace"; mkdir -p "$dir"
  # It fits, but not twice.
  text_lines 2600 r > "$dir/r.txt"
  cp "$dir/r.txt" "$WORK/r.ref"
  (cd "$dir" && run_limited r.txt /REPLACE > "$WORK/replace.log" 2>&1); local rc=$?
  [ "$rc" -eq 255 ] || fail "/REPLACE on a full disk: exit $rc, expected 255"
  expect_same "$dir/r.txt" "$WORK/r.ref" "/REPLACE on a full disk keeps the input"
  [ -z "$(unexpected_entries "$dir" r.txt)" ] || fail "/REPLACE on a full disk left $(unexpected_entries "$dir" r.txt)"
  expect_line_count "$WORK/replace.log" "$ERROR_LINE" 1 "/REPLACE on a full disk"
  rm -rf "$dir"
}

check_report() {
  local src; src="$(fresh_dir report)"
  local disk="$WORK/disk/report"; mkdir -p "$disk"
  # The report is nearly full already: its appends fail before the output's writes.
  text_lines 1000 4 > "$src/in.txt"
  printf 'old output\r\n' > "$src/out.txt"; cp "$src/out.txt" "$src/out.ref"
  { printf 'earlier report\r\n'; if [ "$MODE" = tmpfs ]; then text_lines 3800 e; else text_lines 1300 e; fi; } > "$WORK/report.ref"
  cp "$WORK/report.ref" "$disk/changes.log"
  local report; report="/F$(dos "$disk/changes.log")"
  (cd "$src" && run_limited in.txt out.txt /OVERWRITE "$report" > log 2>&1); local rc=$?
  [ "$rc" -eq 255 ] || fail "report on a full disk: exit $rc, expected 255"
  expect_same "$src/out.txt" "$src/out.ref" "report on a full disk keeps the old output"
  [ -z "$(unexpected_entries "$src" in.txt out.txt out.ref log)" ] || fail "report on a full disk left $(unexpected_entries "$src" in.txt out.txt out.ref log)"
  cmp -s -n "$(stat -c %s "$WORK/report.ref")" "$disk/changes.log" "$WORK/report.ref" || fail "report on a full disk lost the earlier report"
  expect_line_count "$src/log" "$ERROR_LINE" 1 "report on a full disk"
  grep -qiE "^Error .*CHANGES\.LOG" "$src/log" || fail "report on a full disk: the error line does not name CHANGES.LOG"

  # The same under /REPLACE: the input stays.
  cp "$src/in.txt" "$src/in.ref"
  cp "$WORK/report.ref" "$disk/changes.log"
  (cd "$src" && run_limited in.txt /REPLACE "$report" > log 2>&1); rc=$?
  [ "$rc" -eq 255 ] || fail "report on a full disk under /REPLACE: exit $rc, expected 255"
  expect_same "$src/in.txt" "$src/in.ref" "report on a full disk under /REPLACE keeps the input"
  [ -z "$(unexpected_entries "$src" in.txt in.ref out.txt out.ref log)" ] || fail "report on a full disk under /REPLACE left $(unexpected_entries "$src" in.txt in.ref out.txt out.ref log)"
  rm -rf "$disk"
}

check_dev_full_and_pipes() {
  local src; src="$(fresh_dir streams)"
  text_lines 3000 s > "$src/in.txt"; cp "$src/in.txt" "$src/in.ref"
  printf 'old output\r\n' > "$src/out.txt"; cp "$src/out.txt" "$src/out.ref"
  local rc

  # Messages to /dev/full: the run fails, and says so on standard error.
  (cd "$src" && "$SCRIVEL_BIN" in.txt out.txt /OVERWRITE > /dev/full 2> err); rc=$?
  [ "$rc" -eq 255 ] || fail "messages to /dev/full: exit $rc, expected 255"
  grep -q 'Error writing standard output' "$src/err" || fail "messages to /dev/full: no error line on standard error"
  cmp -s "$src/out.txt" "$src/out.ref" || [ "$(wc -l < "$src/out.txt")" -eq 3000 ] ||
    fail "messages to /dev/full: out.txt is neither the old output nor complete"

  # Devices are no outputs: /dev/full as the named output is refused.
  (cd "$src" && "$SCRIVEL_BIN" in.txt 'C:\DEV\FULL' /OVERWRITE > log 2>&1); rc=$?
  [ "$rc" -eq 255 ] || fail "output /dev/full: exit $rc, expected 255"
  [ -c /dev/full ] || fail "output /dev/full: /dev/full is no longer a device"
  expect_line_count "$src/log" '^Error .*FULL' 1 "output /dev/full"

  # A closed pipe on standard output: the run ends with 255 and says so;
  # the old output stays or the new one is whole, never a part of it.
  cp "$src/out.ref" "$src/out.txt"
  (cd "$src" && with_closed_stdout "$SCRIVEL_BIN" in.txt out.txt /OVERWRITE 2> err); rc=$?
  [ "$rc" -eq 255 ] || fail "closed pipe: exit $rc, expected 255"
  grep -q 'Error writing standard output' "$src/err" || fail "closed pipe: no error line on standard error"
  cmp -s "$src/out.txt" "$src/out.ref" || [ "$(wc -l < "$src/out.txt")" -eq 3000 ] ||
    fail "closed pipe: out.txt is neither the old output nor complete"
  [ -z "$(unexpected_entries "$src" in.txt in.ref out.txt out.ref log err)" ] || fail "closed pipe left $(unexpected_entries "$src" in.txt in.ref out.txt out.ref log err)"

  # The same under /REPLACE: the original is under its name or its backup.
  (cd "$src" && with_closed_stdout "$SCRIVEL_BIN" in.txt /REPLACE 2> err); rc=$?
  [ "$rc" -eq 255 ] || fail "closed pipe under /REPLACE: exit $rc, expected 255"
  cmp -s "$src/in.txt" "$src/in.ref" || cmp -s "$src/in.bak" "$src/in.ref" ||
    fail "closed pipe under /REPLACE: the original is lost"
  [ -z "$(unexpected_entries "$src" in.txt in.bak in.ref out.txt out.ref log err)" ] || fail "closed pipe under /REPLACE left $(unexpected_entries "$src" in.txt in.bak in.ref out.txt out.ref log err)"
}

check_named_output
check_many_outputs
check_replace
check_report
check_dev_full_and_pipes
finish
