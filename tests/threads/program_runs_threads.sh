#!/usr/bin/env bash
# The program runs that start threads, for the ThreadSanitizer lane (and as
# plain tests in every other build): a big input into a new named output and over an existing one
# (its blocks written behind, their writeback started on a thread of its
# own); many small files into a folder, the big one among them (inputs
# opened ahead, outputs committed behind); hexesc's big file both ways (its
# stretch pipeline, in every form of the command line). Every output is checked against the same conversion on
# one processor, where no worker thread is started.
source "$(dirname "$0")/../faults/fault_lib.sh"
: "${SOURCE_DIR:?SOURCE_DIR names the source tree}"
HEXESC_BIN="${HEXESC_BINARY:?HEXESC_BINARY names the hexesc program}"
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
command -v taskset > /dev/null || { echo "taskset is missing"; exit 77; }

SRC="$WORK/src"; mkdir -p "$SRC"
for ((i = 0; i < 120; i++)); do
  text_lines $((5 + i % 40)) "$i" > "$SRC/$(printf 'f%03d' "$i").txt"
done
# 9 MB: many windows of the conversion loop.
python3 "$SOURCE_DIR/bench/make_data.py" text "$SRC/f060.txt" 9 > /dev/null ||
  { echo "cannot make the big input"; exit 77; }
BIG="$SRC/f060.txt"

# The references, on one processor: the line-by-line path alone.
one() { taskset -c "$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')" "$@"; }
REF="$WORK/ref"; mkdir -p "$REF"
one "$SCRIVEL_BIN" "$BIG" "$REF/big.txt" /Q > "$WORK/ref.log" 2>&1 ||
  fail "the reference run failed: $(tail -2 "$WORK/ref.log" | tr '\n' '|')"
one "$SCRIVEL_BIN" "$BIG" "$REF/big-status.txt" /Q100 > "$WORK/ref-status.log" 2>&1 ||
  fail "the reference run with status lines failed"

# run LABEL COMMAND...: exit 0, no error line.
run() {
  local label="$1"; shift
  "$@" > "$WORK/run.log" 2>&1
  local code=$?
  [ "$code" -eq 0 ] || fail "$label: exit $code: $(tail -3 "$WORK/run.log" | tr '\n' '|')"
  if grep -q 'ThreadSanitizer' "$WORK/run.log"; then fail "$label: a ThreadSanitizer report"; fi
}

out="$(fresh_dir named)"
run "big, named" "$SCRIVEL_BIN" "$BIG" "$out/big.txt" /Q
expect_same "$out/big.txt" "$REF/big.txt" "big, named"
run "big, status lines" "$SCRIVEL_BIN" "$BIG" "$out/status.txt" /Q100
expect_same "$out/status.txt" "$REF/big-status.txt" "big, status lines"
printf 'an old output\r\n' > "$out/old.txt"
run "big, over an old output" "$SCRIVEL_BIN" "$BIG" "$out/old.txt" /OVERWRITE /Q
expect_same "$out/old.txt" "$REF/big.txt" "big, over an old output"

# Many files, twice: into an empty folder, then over the outputs.
folder="$(fresh_dir many)"
for pass in new over; do
  run "many files ($pass)" "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$folder")" /OVERWRITE /Q
  expect_same "$folder/f060.txt" "$REF/big.txt" "many files ($pass), the big one"
  for f in "$SRC"/f00?.txt "$SRC"/f11?.txt; do
    n="$(basename "$f")"
    one "$SCRIVEL_BIN" "$f" "$WORK/one.txt" /OVERWRITE /Q > /dev/null 2>&1
    expect_same "$folder/$n" "$WORK/one.txt" "many files ($pass), $n"
  done
  [ "$(ls -A "$folder" | wc -l)" -eq 120 ] || fail "many files ($pass): $(ls -A "$folder" | wc -l) entries"
done

# hexesc: 3 MB, past the 2 MB of its stretch pipeline, there and back.
head -c 3000000 "$BIG" > "$WORK/hex.txt"
run "hexesc encode" "$HEXESC_BIN" "$WORK/hex.txt" "$WORK/hex.q" -e
one "$HEXESC_BIN" "$WORK/hex.txt" "$WORK/hex-one.q" -e > /dev/null 2>&1
expect_same "$WORK/hex.q" "$WORK/hex-one.q" "hexesc encode"
run "hexesc decode" "$HEXESC_BIN" "$WORK/hex.q" "$WORK/hex-back.txt"
expect_same "$WORK/hex-back.txt" "$WORK/hex.txt" "hexesc decode"

# The other forms the file handling hands to the pipeline, each against the
# same run on one processor: its result, its messages and its exit code.
# A mark with data after it, past the first stretches, refuses the result;
# malformed lines past them are reported (-u, -b) with their numbers.
{ head -c 2500000 "$BIG"; printf '\032data\r\n'; tail -c 600000 "$BIG"; } > "$WORK/hex-mark.txt"
{ head -c 1500000 "$WORK/hex.q"; printf '=G1\r\n'; tail -c +1500001 "$WORK/hex.q" | head -c 1000000
  printf '=4\r\n'; tail -c +2500001 "$WORK/hex.q"; } > "$WORK/hex-bad.q"
# hex_form DIR COMMAND...: runs COMMAND in DIR (its input is in.txt there),
# leaving what it printed in out.log, its exit code in rc.
hex_form() {
  local dir="$1"; shift
  (cd "$dir" && "$@" > out.log 2> err.log; echo $? > rc)
}
for input in hex.txt hex.q hex-mark.txt hex-bad.q; do
  for form in "in.txt" "in.txt -" "- -" "- res.txt"; do
    for dir in -e "" "-u -e" -u "-b -e" -b; do
      label="hexesc $input '$form' ${dir:-decode}"
      for side in many one; do
        rm -rf "$WORK/$side"; mkdir "$WORK/$side"; cp "$WORK/$input" "$WORK/$side/in.txt"
        # shellcheck disable=SC2086  # the form is words
        if [ $side = many ]; then
          hex_form "$WORK/$side" "$HEXESC_BIN" $form $dir < "$WORK/$input"
        else
          hex_form "$WORK/$side" one "$HEXESC_BIN" $form $dir < "$WORK/$input"
        fi
      done
      if grep -q 'ThreadSanitizer' "$WORK/many/err.log"; then fail "$label: a ThreadSanitizer report"; fi
      for f in rc out.log err.log in.txt res.txt; do
        [ -e "$WORK/one/$f" ] || [ ! -e "$WORK/many/$f" ] || fail "$label: $f only on several processors"
        [ -e "$WORK/one/$f" ] && expect_same "$WORK/many/$f" "$WORK/one/$f" "$label, $f"
      done
    done
  done
done
finish
