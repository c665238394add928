#!/usr/bin/env bash
# scrivel over many small files into a folder, where the outputs are
# finished behind the conversion of the next files: a failure of one of
# them (a write past the file-size limit, an output that may not be
# written) must look as it does when each file is finished in its turn.
# The error line is the last line, right after that file's own lines, no
# later file is shown or written, every earlier output is whole, and no
# temporary file is left. A run ended by a signal leaves only whole
# outputs and no temporary file.
source "$(dirname "$0")/fault_lib.sh"

FILES=40
SRC="$WORK/src"; mkdir -p "$SRC"
for ((i = 0; i < FILES; i++)); do
  text_lines $((20 + i)) "$i" > "$SRC/$(printf 'f%03d' "$i").txt"
done
# The reference outputs, from a run that nothing disturbs.
REF="$WORK/ref"; mkdir -p "$REF"
"$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$REF")" /Q > "$WORK/ref.log" 2>&1 ||
  fail "the reference run failed: $(tail -2 "$WORK/ref.log" | tr '\n' '|')"
[ "$(ls "$REF" | wc -l)" -eq "$FILES" ] || fail "the reference run made $(ls "$REF" | wc -l) outputs"

# Outputs before file number $2 are whole, that one and later ones absent
# (or as $3 says: "old" when the file was there before and must stay).
check_outputs() {
  local out="$1" first_bad="$2" what="$3" i n
  for ((i = 0; i < FILES; i++)); do
    n="$(printf 'f%03d' "$i").txt"
    if ((i < first_bad)); then
      expect_same "$out/$n" "$REF/$n" "$what: $n"
    elif ((i > first_bad)) && [ -e "$out/$n" ]; then
      fail "$what: $n was written after the failure"
    fi
  done
  local left; left="$(ls -A "$out" | grep -vE '^f[0-9]{3}\.txt$' | head -3)"
  [ -z "$left" ] || fail "$what: left behind $(echo "$left" | tr '\n' ' ')"
}

# The log ends with one error line naming file $2, right after its lines.
check_log() {
  local log="$1" name="$2" what="$3" next="$4"
  local last; last="$(tail -1 "$log")"
  case "$last" in
    "Error "*"$name"*) ;;
    *) fail "$what: the last line is not the error naming $name: $last" ;;
  esac
  expect_line_count "$log" '^Error ' 1 "$what"
  grep -q "$next" "$log" && fail "$what: the log shows $next, after the failing file"
  # The lines before the error are the failing file's own.
  tail -6 "$log" | grep -q "Output file: .*$name" || fail "$what: the error does not follow $name's lines"
}

# A write that goes past the file-size limit: f025's output is larger than
# the limit, every other one smaller.
OUT="$(fresh_dir limit)"
text_lines 700 big > "$WORK/f025.big"
cp "$SRC/f025.txt" "$WORK/f025.keep"
cp "$WORK/f025.big" "$SRC/f025.txt"
(ulimit -f 16; exec "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q) > "$WORK/limit.log" 2>&1
rc=$?
cp "$WORK/f025.keep" "$SRC/f025.txt"
[ "$rc" -eq 255 ] || fail "file-size limit: exit $rc, expected 255"
check_outputs "$OUT" 25 "file-size limit"
check_log "$WORK/limit.log" 'F025.TXT' "file-size limit" 'F026.TXT'
grep -q '^Error writing .*F025.TXT: File too large$' "$WORK/limit.log" ||
  fail "file-size limit: not the error line of a write: $(tail -1 "$WORK/limit.log")"

# The same for an output so large that its blocks are written behind the
# conversion: the write that fails is reported right after the Reading line.
OUT="$(fresh_dir limitbig)"
text_lines 60000 huge > "$SRC/f025.txt"
(ulimit -f 1024; exec "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q) > "$WORK/limitbig.log" 2>&1
rc=$?
cp "$WORK/f025.keep" "$SRC/f025.txt"
[ "$rc" -eq 255 ] || fail "file-size limit, large output: exit $rc, expected 255"
check_outputs "$OUT" 25 "file-size limit, large output"
check_log "$WORK/limitbig.log" 'F025.TXT' "file-size limit, large output" 'F026.TXT'
tail -2 "$WORK/limitbig.log" | head -1 | grep -qE '^[0-9:]{8}: Reading .*F025\.TXT\.\.\. *$' ||
  fail "file-size limit, large output: the error does not follow the Reading line"

# Outputs too large to be held in memory are written as they go, between
# small ones held: all whole, nothing else left.
OUT="$(fresh_dir large)"
BIGSRC="$(fresh_dir largesrc)"
cp "$SRC"/f00[0-4].txt "$BIGSRC/"
text_lines 12000 large > "$BIGSRC/f002.txt"
text_lines 9000 larger > "$BIGSRC/f004.txt"
"$SCRIVEL_BIN" "$(dos "$BIGSRC")\\*.txt" "$(dos "$OUT")" /Q > "$WORK/large.log" 2>&1 ||
  fail "large outputs: exit $?"
"$SCRIVEL_BIN" "$(dos "$BIGSRC")\\*.txt" "$(dos "$REF")" /Q /OVERWRITE > "$WORK/large-ref.log" 2>&1
for f in "$BIGSRC"/*.txt; do expect_same "$OUT/$(basename "$f")" "$REF/$(basename "$f")" "large outputs"; done
left="$(ls -A "$OUT" | grep -vE '^f00[0-4]\.txt$' | head -3)"
[ -z "$left" ] || fail "large outputs: left behind $(echo "$left" | tr '\n' ' ')"
"$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$REF")" /Q /OVERWRITE > "$WORK/ref2.log" 2>&1

# An output that may not be written, found while earlier outputs wait.
OUT="$(fresh_dir readonly)"
echo "old" > "$OUT/f030.txt"
chmod a-w "$OUT/f030.txt"
"$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q /OVERWRITE > "$WORK/readonly.log" 2>&1
rc=$?
[ "$rc" -eq 255 ] || fail "read-only output: exit $rc, expected 255"
[ "$(cat "$OUT/f030.txt")" = old ] || fail "read-only output: f030.txt was changed"
check_outputs "$OUT" 30 "read-only output"
check_log "$WORK/readonly.log" 'F030.TXT' "read-only output" 'F031.TXT'

# The same while each output is asked for, the answers read from standard
# input: the questions and answers of the later files come while earlier
# outputs are still being finished, and none of them shows after the error.
OUT="$(fresh_dir asked)"
for ((i = 0; i < FILES; i++)); do echo "old" > "$OUT/$(printf 'f%03d' "$i").txt"; done
chmod a-w "$OUT/f030.txt"
printf 'O%.0s' $(seq "$FILES") |
  "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q > "$WORK/asked.log" 2>&1
rc=$?
[ "$rc" -eq 255 ] || fail "outputs asked for: exit $rc, expected 255"
[ "$(cat "$OUT/f030.txt")" = old ] || fail "outputs asked for: f030.txt was changed"
for ((i = 0; i < FILES; i++)); do
  n="$(printf 'f%03d' "$i").txt"
  if ((i < 30)); then
    expect_same "$OUT/$n" "$REF/$n" "outputs asked for: $n"
  elif [ "$(cat "$OUT/$n")" != old ]; then
    fail "outputs asked for: $n was written after the failure"
  fi
done
left="$(ls -A "$OUT" | grep -vE '^f[0-9]{3}\.txt$' | head -3)"
[ -z "$left" ] || fail "outputs asked for: left behind $(echo "$left" | tr '\n' ' ')"
check_log "$WORK/asked.log" 'F030.TXT' "outputs asked for" 'F031.TXT'
expect_line_count "$WORK/asked.log" 'Overwrite or Quit' 31 "outputs asked for"

# A folder where no file can be made: the first output's creation fails,
# and its error follows that file's Output line at once.
if [ "$(id -u)" -ne 0 ]; then
  OUT="$(fresh_dir nowrite)"
  chmod a-w "$OUT"
  "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q > "$WORK/nowrite.log" 2>&1
  rc=$?
  chmod u+w "$OUT"
  [ "$rc" -eq 255 ] || fail "folder without write permission: exit $rc, expected 255"
  [ -z "$(ls -A "$OUT")" ] || fail "folder without write permission: $(ls -A "$OUT" | head -3 | tr '\n' ' ') made"
  tail -2 "$WORK/nowrite.log" | head -1 | grep -q '^Output file: .*F000.TXT' ||
    fail "folder without write permission: the error does not follow F000.TXT's Output line"
  tail -1 "$WORK/nowrite.log" | grep -q '^Error creating .*F000.TXT: Permission denied$' ||
    fail "folder without write permission: last line $(tail -1 "$WORK/nowrite.log")"
else
  note "run as root: the folder without write permission is not tried"
fi

# A low limit on open files: inputs read ahead and outputs made ahead of
# their naming hold descriptors, and must never make an open of the run
# fail where opening each file at its turn succeeds. How far ahead the
# threads are when the limit bites depends on timing: a few runs each.
for files in 16 24 32 48 96; do
  for trial in 1 2 3; do
    OUT="$(fresh_dir "nofile$files")"
    (ulimit -n "$files"; exec "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q) > "$WORK/nofile.log" 2>&1 ||
      fail "at most $files open files ($trial): exit $?: $(tail -1 "$WORK/nofile.log")"
    check_outputs "$OUT" "$FILES" "at most $files open files ($trial)"
  done
done

# Ended by a signal at a random moment: only whole outputs, no temporary file.
# Each run is held once it has read a random part of the files (held_stop)
# and gets the signal while held.
set -m
total=$(cat "$SRC"/*.txt | wc -c)
for signal in TERM INT HUP; do
  for trial in 1 2 3; do
    OUT="$(fresh_dir "kill$signal")"
    part=$(((RANDOM * 32768 + RANDOM) % total))
    (held_stop "$part" "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" /Q > "$WORK/kill.log" 2>&1) &
    pid=$!
    wait_stopped "$pid" || fail "ended by SIG$signal ($trial): the run was not held after $part bytes"
    signal_held "$pid" "$signal"
    for f in "$OUT"/*; do
      [ -e "$f" ] || continue
      expect_same "$f" "$REF/$(basename "$f")" "ended by SIG$signal ($trial)"
    done
    left="$(ls -A "$OUT" | grep -vE '^f[0-9]{3}\.txt$' | head -3)"
    [ -z "$left" ] || fail "ended by SIG$signal ($trial): left behind $(echo "$left" | tr '\n' ' ')"
  done
done
set +m

finish
